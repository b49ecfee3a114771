import { describe, expect, it } from 'vitest';
import schema from './fixtures/param-schema.json';
import { kMaxModuleClipboardText, ModuleClipboardText, ModulePasteValues, ParseModuleClipboard } from './module-clipboard';
import { ForSide, P } from './param-ids';
import { ParseParamMeta, type ParamMeta } from './param-meta';
import { FormatReadout, ReadoutText } from './value-format';

const metas: Record<number, ParamMeta> = {};
for (const e of schema as unknown[]) {
  const m = ParseParamMeta(e);
  if (m) metas[m.id] = m;
}
const readout = (index: number, n: number) => ReadoutText(FormatReadout(index, n, metas[index]));

describe('module clipboard', () => {
  it('pastes ENV-1 into ENV-2 so every read-out shows what the copy showed', () => {
    const values: Record<number, number> = {
      [P.Env1Attack]: 0.31, [P.Env1Decay]: 0.57, [P.Env1Sustain]: 0.7, [P.Env1Release]: 0.83,
      [P.Env1KeyFollow]: 0.25, [P.Env1DynamicsOn]: 1,
    };
    const clip = ParseModuleClipboard(ModuleClipboardText('env-1', 'upper', values));
    expect(clip?.kind).toBe('env');
    const pasted = ModulePasteValues(clip!, 'env-2', 'lower', metas);
    expect(pasted).not.toBeNull();
    const sources = [P.Env1Attack, P.Env1Decay, P.Env1Sustain, P.Env1Release, P.Env1KeyFollow, P.Env1DynamicsOn];
    const targets = [P.Env2Attack, P.Env2Decay, P.Env2Sustain, P.Env2Release, P.Env2KeyFollow, P.Env2DynamicsOn];
    expect(pasted!.map(([i]) => i)).toEqual(targets.map((t) => ForSide(t, 'lower')));
    pasted!.forEach(([index, n], k) => {
      expect(readout(index, n), `${metas[index]?.name}`).toBe(readout(sources[k], values[sources[k]]));
    });
  });

  it('pastes into the same module on the other side unchanged', () => {
    const values = { [P.VCALevel]: 0.42, [P.VCALFOAmount]: 0.1 };
    const pasted = ModulePasteValues(ParseModuleClipboard(ModuleClipboardText('vca', 'upper', values))!, 'vca', 'lower', metas);
    expect(pasted).toEqual([[ForSide(P.VCALevel, 'lower'), 0.42], [ForSide(P.VCALFOAmount, 'lower'), 0.1]]);
  });

  it('refuses another kind of module', () => {
    const clip = ParseModuleClipboard(ModuleClipboardText('lfo-1', 'upper', {}))!;
    expect(ModulePasteValues(clip, 'env-1', 'upper', metas)).toBeNull();
  });

  it('refuses texts that are no module clipboard, and long ones unparsed', () => {
    const good = ModuleClipboardText('vca', 'upper', {});
    const cases: [string, string][] = [
      ['not JSON', 'hello'],
      ['another format', good.replace('halvora-module', 'other')],
      ['an array', '[]'],
      ['no kind', JSON.stringify({ format: 'halvora-module', params: [] })],
      ['a bad id', JSON.stringify({ format: 'halvora-module', kind: 'vca', params: [{ id: 'x', value: 0 }] })],
      ['over 64 KiB', good + ' '.repeat(kMaxModuleClipboardText)],
    ];
    for (const [name, text] of cases) expect(ParseModuleClipboard(text), name).toBeNull();
    expect(ParseModuleClipboard(good + ' '.repeat(kMaxModuleClipboardText - good.length))).not.toBeNull();
  });
});
