// The instrument's signal flow, per side: which module feeds which, as audio, modulation or
// sync, and the switch settings under which each connection is active. Switch positions are
// the normalized value times (positions - 1), rounded.
import { ForSide, P, type ToneSide } from '../../params/param-ids';

export type FlowType = 'audio' | 'mod' | 'sync';
export type PanelSide = 'left' | 'right' | 'top' | 'bottom';

/** The first effect slot, one for both sides. */
export const kEffectsSlot1 = 'effects-slot-1';

/** The switch values the conditions read (normalized; undefined when missing). */
export interface FlowSwitches {
  lfo2Mode?: number;
  pwmSource?: number;
  env1Dynamics?: number;
  env2Dynamics?: number;
  vcoSync?: number;
  vcfEnvSelect?: number;
  keyFollowSel?: number;
  vco1ModMode?: number;
  vco2ModMode?: number;
}

/** Upper indices of those switches (LFO-2 mode is a common parameter). */
export const kFlowSwitchParams: Readonly<Record<keyof FlowSwitches, number>> = {
  lfo2Mode: P.LFO2Mode,
  pwmSource: P.PWMSource,
  env1Dynamics: P.Env1DynamicsOn,
  env2Dynamics: P.Env2DynamicsOn,
  vcoSync: P.VCOSync,
  vcfEnvSelect: P.VCFEnvSelect,
  keyFollowSel: P.VCOKeyFollowSel,
  vco1ModMode: P.VCO1ModMode,
  vco2ModMode: P.VCO2ModMode,
};

/** The indices of the switches of one side. */
export function FlowSwitchIndices(side: ToneSide): Record<keyof FlowSwitches, number> {
  const out = {} as Record<keyof FlowSwitches, number>;
  for (const [key, upper] of Object.entries(kFlowSwitchParams)) out[key as keyof FlowSwitches] = ForSide(upper, side);
  return out;
}

function Position(v: number | undefined, positions: number, missing: number): number {
  if (v === undefined || !Number.isFinite(v)) return missing;
  return Math.min(positions - 1, Math.max(0, Math.round(Math.min(1, Math.max(0, v)) * (positions - 1))));
}

export interface FlowConnection {
  from: string;
  to: string;
  type: FlowType;
  /** A fixed side the line leaves its source from. */
  fromSide?: PanelSide;
  /** Moves the straight line between adjacent panels (pixels). */
  offset?: number;
}

interface Row {
  from: string;
  to: readonly string[];
  type: FlowType;
  when(s: FlowSwitches): boolean;
  fromSide?: PanelSide;
  offset?: number;
}

const Always = () => true;
const kSyncOffset = -20;

const kRows: readonly Row[] = [
  { from: 'vco-1', to: ['mixer'], type: 'audio', when: Always },
  { from: 'vco-2', to: ['mixer'], type: 'audio', when: Always },
  { from: 'mixer', to: ['hpf'], type: 'audio', when: Always },
  { from: 'hpf', to: ['vcf'], type: 'audio', when: Always },
  { from: 'vcf', to: ['vca'], type: 'audio', when: Always },
  { from: 'lfo-1', to: ['vco-mod'], type: 'mod', when: Always },
  { from: 'lfo-1', to: ['pwm'], type: 'mod', when: (s) => Position(s.pwmSource, 3, 1) === 1 },
  { from: 'lfo-1', to: ['vcf'], type: 'mod', when: Always },
  { from: 'lfo-1', to: ['vca'], type: 'mod', when: Always },
  { from: 'env-1', to: ['vco-mod'], type: 'mod', when: Always },
  { from: 'env-1', to: ['pwm'], type: 'mod', when: (s) => Position(s.pwmSource, 3, 1) === 0 },
  { from: 'env-1', to: ['vcf'], type: 'mod', when: (s) => Position(s.vcfEnvSelect, 2, 0) === 0 },
  { from: 'env-1', to: ['vco-1'], type: 'mod', when: Always },
  { from: 'env-2', to: ['vcf'], type: 'mod', when: (s) => Position(s.vcfEnvSelect, 2, 0) === 1 },
  { from: 'env-2', to: ['vca'], type: 'mod', when: Always },
  { from: 'vco-mod', to: ['vco-1'], type: 'mod', when: (s) => Position(s.vco1ModMode, 3, 0) !== 1 },
  { from: 'vco-mod', to: ['vco-2'], type: 'mod', when: (s) => Position(s.vco2ModMode, 3, 0) !== 1 },
  { from: 'pwm', to: ['vco-1'], type: 'mod', when: Always },
  { from: 'pwm', to: ['vco-2'], type: 'mod', when: Always },
  { from: 'key-follow', to: ['vco-1'], type: 'mod', when: (s) => Position(s.keyFollowSel, 3, 1) !== 2 },
  { from: 'key-follow', to: ['vco-2'], type: 'mod', when: (s) => Position(s.keyFollowSel, 3, 1) !== 0 },
  { from: 'key-follow', to: ['pwm'], type: 'mod', when: (s) => Position(s.pwmSource, 3, 1) === 2 },
  { from: 'vco-2', to: ['vco-1'], type: 'mod', when: Always },
  { from: 'vco-1', to: ['vco-2'], type: 'sync', when: (s) => Position(s.vcoSync, 3, 0) === 1, offset: kSyncOffset },
  { from: 'vco-2', to: ['vco-1'], type: 'sync', when: (s) => Position(s.vcoSync, 3, 0) === 2, offset: kSyncOffset },
  { from: 'dynamics', to: ['env-1'], type: 'mod', when: (s) => Position(s.env1Dynamics, 2, 1) === 0 },
  { from: 'dynamics', to: ['env-2'], type: 'mod', when: (s) => Position(s.env2Dynamics, 2, 1) === 0 },
  { from: 'glide', to: ['vco-1', 'vco-2'], type: 'mod', when: Always },
  { from: 'glide', to: ['vcf'], type: 'mod', when: Always },
  { from: 'pitch-bend', to: ['vco-1', 'vco-2'], type: 'mod', when: Always },
  { from: 'after-touch', to: ['vco-1', 'vco-2'], type: 'mod', when: (s) => (s.lfo2Mode ?? 0) < 0.5 },
  { from: 'after-touch', to: ['vcf'], type: 'mod', when: (s) => (s.lfo2Mode ?? 0) >= 0.5 },
  { from: 'vca', to: [kEffectsSlot1], type: 'audio', when: Always, fromSide: 'bottom' },
];

/** The connections of one side under its switch settings, module names without the side. */
export function ActiveConnections(switches: FlowSwitches): FlowConnection[] {
  const out: FlowConnection[] = [];
  for (const row of kRows) {
    if (!row.when(switches)) continue;
    for (const to of row.to) {
      out.push({ from: row.from, to, type: row.type, ...(row.fromSide ? { fromSide: row.fromSide } : {}), ...(row.offset ? { offset: row.offset } : {}) });
    }
  }
  return out;
}

/** The panel identifier of a module on a side ("upper:vcf"; the effect slot has no side). */
export function FlowPanelId(module: string, side: ToneSide): string {
  return module === kEffectsSlot1 ? module : `${side}:${module}`;
}

/** Splits "upper:vcf" into its side and module; the effect slot keeps no side. */
export function ParseFlowPanelId(id: string): { side: ToneSide | null; module: string } {
  const m = /^(upper|lower):(.+)$/.exec(id);
  return m ? { side: m[1] as ToneSide, module: m[2] } : { side: null, module: id };
}

/** The active connections that touch a panel, as panel identifiers. */
export function ConnectionsOf(panelId: string, switchesOf: (side: ToneSide) => FlowSwitches): FlowConnection[] {
  const { side, module } = ParseFlowPanelId(panelId);
  const sides: ToneSide[] = side ? [side] : ['upper', 'lower'];
  const out: FlowConnection[] = [];
  for (const s of sides) {
    for (const c of ActiveConnections(switchesOf(s))) {
      if (c.from !== module && c.to !== module) continue;
      out.push({ ...c, from: FlowPanelId(c.from, s), to: FlowPanelId(c.to, s) });
    }
  }
  return out;
}
