import { describe, expect, it } from 'vitest';
import { ActiveConnections, ConnectionsOf, kEffectsSlot1, type FlowSwitches } from './flow-connections';

const Pairs = (s: FlowSwitches) => ActiveConnections(s).map((c) => `${c.from}>${c.to}:${c.type}`);

describe('signal flow connections', () => {
  it('follows the switches', () => {
    // [switches, present, absent]
    const cases: [FlowSwitches, string[], string[]][] = [
      [{ pwmSource: 0 }, ['env-1>pwm:mod'], ['lfo-1>pwm:mod', 'key-follow>pwm:mod']],
      [{ pwmSource: 0.5 }, ['lfo-1>pwm:mod'], ['env-1>pwm:mod', 'key-follow>pwm:mod']],
      [{ pwmSource: 1 }, ['key-follow>pwm:mod'], ['env-1>pwm:mod', 'lfo-1>pwm:mod']],
      [{ vcfEnvSelect: 1 }, ['env-2>vcf:mod'], ['env-1>vcf:mod']],
      [{ vcoSync: 0.5 }, ['vco-1>vco-2:sync'], ['vco-2>vco-1:sync']],
      [{ vcoSync: 0 }, [], ['vco-1>vco-2:sync', 'vco-2>vco-1:sync']],
      [{ env1Dynamics: 0, env2Dynamics: 1 }, ['dynamics>env-1:mod'], ['dynamics>env-2:mod']],
      [{ vco1ModMode: 0.5 }, ['vco-mod>vco-2:mod'], ['vco-mod>vco-1:mod']],
      [{ keyFollowSel: 0 }, ['key-follow>vco-1:mod'], ['key-follow>vco-2:mod']],
      [{ lfo2Mode: 1 }, ['after-touch>vcf:mod'], ['after-touch>vco-1:mod']],
      [{}, ['vca>effects-slot-1:audio', 'mixer>hpf:audio', 'lfo-1>pwm:mod'], []],
    ];
    for (const [switches, present, absent] of cases) {
      const pairs = Pairs(switches);
      for (const p of present) expect(pairs, `${JSON.stringify(switches)} ${p}`).toContain(p);
      for (const p of absent) expect(pairs, `${JSON.stringify(switches)} ${p}`).not.toContain(p);
    }
  });

  it('lists a panel\'s connections with sides, and the effect slot\'s from both tones', () => {
    const hpf = ConnectionsOf('lower:hpf', () => ({}));
    expect(hpf.map((c) => `${c.from}>${c.to}`).sort()).toEqual(['lower:hpf>lower:vcf', 'lower:mixer>lower:hpf']);
    const fx = ConnectionsOf(kEffectsSlot1, () => ({}));
    expect(fx.map((c) => `${c.from}>${c.to}`)).toEqual([`upper:vca>${kEffectsSlot1}`, `lower:vca>${kEffectsSlot1}`]);
    expect(fx.every((c) => c.fromSide === 'bottom')).toBe(true);
  });
});
