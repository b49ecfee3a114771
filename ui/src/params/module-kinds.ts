// The modules a copy and paste moves as one: each panel's clipboard kind and its parameters
// (upper indices, in the order the clipboard text lists them). ENV-1 and ENV-2 share a kind.
import { P } from './param-ids';

export interface ModuleSpec {
  /** The "kind" of the clipboard text; pastes go only between modules of one kind. */
  kind: string;
  /** Upper indices in clipboard order. */
  params: readonly number[];
}

export const kModuleSpecs = {
  'lfo-1': { kind: 'lfo-1', params: [P.LFO1Rate, P.LFO1Delay, P.LFO1Wave, P.LFO1SyncOn, P.LFO1SyncDiv] },
  'vco-mod': { kind: 'vco-mod', params: [P.VCOModLFOAmount, P.VCOModEnv1Amount] },
  pwm: { kind: 'pwm', params: [P.PulseWidth, P.PWMAmount, P.PWMSource, P.PWMPolarity] },
  'key-follow': { kind: 'key-follow', params: [P.VCOKeyFollow, P.VCOKeyFollowSel] },
  'vco-1': {
    kind: 'vco-1',
    params: [
      P.XModManual, P.XModEnv1Amount, P.XModPolarity, P.VCO1ModMode, P.VCO1Range, P.VCO1RangeKnob,
      P.VCO1RangeSemi, P.VCO1Wave,
    ],
  },
  'vco-2': {
    kind: 'vco-2',
    params: [P.VCO2ModMode, P.VCO2Range, P.VCO2RangeKnob, P.VCO2RangeSemi, P.VCO2FineTune, P.VCO2Wave],
  },
  mixer: { kind: 'mixer', params: [P.VCOMix] },
  hpf: { kind: 'hpf', params: [P.HPFCutoff] },
  vcf: {
    kind: 'vcf',
    params: [
      P.VCFCutoff, P.VCFResonance, P.VCFEnvSelect, P.VCFEnvPolarity, P.VCFEnvAmount, P.VCFLFOAmount,
      P.VCFKeyFollow,
    ],
  },
  vca: { kind: 'vca', params: [P.VCALevel, P.VCALFOAmount] },
  dynamics: { kind: 'dynamics', params: [P.DynamicsTime, P.DynamicsLevel, P.EGReset] },
  'env-1': {
    kind: 'env',
    params: [P.Env1Attack, P.Env1Decay, P.Env1Sustain, P.Env1Release, P.Env1KeyFollow, P.Env1DynamicsOn],
  },
  'env-2': {
    kind: 'env',
    params: [P.Env2Attack, P.Env2Decay, P.Env2Sustain, P.Env2Release, P.Env2KeyFollow, P.Env2DynamicsOn],
  },
  master: { kind: 'master', params: [P.MasterTune, P.MasterDynamicsSens, P.StereoMode] },
  'key-mode': { kind: 'key-mode', params: [P.KeyMode, P.SplitPoint] },
  balance: { kind: 'balance', params: [P.Balance] },
  'oct-shift': { kind: 'oct-shift', params: [P.OctaveShift] },
  'assign-mode': { kind: 'assign-mode', params: [P.AssignMode, P.UnisonDetune, P.HoldMode] },
  glide: { kind: 'glide', params: [P.PortamentoTime] },
  'pitch-bend': { kind: 'pitch-bend', params: [P.BendRange, P.VCO1BendMode, P.VCO2BendMode] },
  'after-touch': {
    kind: 'after-touch',
    params: [P.AftertouchSensitivity, P.LFO2Mode, P.LFO2Rate, P.LFO2SyncOn, P.LFO2SyncDiv],
  },
} as const satisfies Record<string, ModuleSpec>;

export type ModuleName = keyof typeof kModuleSpecs;
