// How the page shows each parameter: unit, decimals, value curve, bipolar centre, wheel steps,
// entry mode and switch labels. Lower parameters use the row of their upper counterpart; a
// parameter without a row is linear with 2 decimals.
import type { CurveName } from './curve-tables.generated';
import * as L from './enum-labels';
import { P, ToUpperIndex } from './param-ids';

/** A table curve sampled from the native side, or one of the formula curves. */
export type Curve = CurveName | 'log' | 'cube' | 'square' | 'lfo2Rate';

export interface DisplayRow {
  unit?: string;
  decimals?: number;
  /** Maps normalized values to real ones over the schema range; linear when absent. */
  curve?: Curve;
  /** Drawn from the centre (0.5). */
  bipolar?: boolean;
  /** Wheel steps in real units: one notch, and one notch with Ctrl, Meta or Shift. */
  wheelStep?: number;
  fineStep?: number;
  /** Typed values are always real values, never the 0-100 panel form. */
  rawEntryOnly?: boolean;
  /** The read-out shows the normalized value itself. */
  shownNormalized?: boolean;
  labels?: readonly string[];
  /**
   * The read-out and typed values go through this curve and range instead: the ENV-1 times
   * the voices use come from the ENV-2 tables, whatever the parameter's own shape says.
   */
  displayCurve?: { curve: Curve; min: number; max: number };
}

export const kDefaultDecimals = 2;

const kRows: Readonly<Record<number, DisplayRow>> = {
  [P.MasterVolume]: { unit: 'dB', decimals: 1, wheelStep: 1, fineStep: 0.1 },
  [P.PatchVolume]: { unit: 'dB', decimals: 1, bipolar: true, wheelStep: 1, fineStep: 0.1, rawEntryOnly: true },
  [P.MasterTune]: { unit: 'cents', decimals: 1, bipolar: true, wheelStep: 1, fineStep: 0.1 },
  [P.MasterDynamicsSens]: { decimals: 2 },
  [P.SplitPoint]: { decimals: 0, rawEntryOnly: true },
  [P.Balance]: { decimals: 2, curve: 'balance', bipolar: true },
  [P.UnisonDetune]: { decimals: 2 },
  [P.PortamentoTime]: { unit: 'ms', decimals: 0, curve: 'glide' },
  [P.BendRange]: { unit: 'st', decimals: 1 },
  [P.AftertouchSensitivity]: { decimals: 2 },
  [P.LFO2Rate]: { unit: 'Hz', decimals: 2, curve: 'lfo2Rate' },
  [P.VCOKeyFollow]: { decimals: 2 },
  [P.VCO2FineTune]: { unit: 'cents', decimals: 1, curve: 'vco2Fine', bipolar: true, wheelStep: 1, fineStep: 0.1 },
  [P.VCOMix]: { decimals: 2, bipolar: true },
  [P.HPFCutoff]: { unit: 'Hz', decimals: 0, curve: 'hpfCutoff' },
  [P.VCFCutoff]: { unit: 'Hz', decimals: 0, curve: 'vcfCutoff' },
  [P.VCFResonance]: { decimals: 2 },
  [P.VCFEnvAmount]: { decimals: 2, curve: 'vcfEnvAmount', shownNormalized: true },
  [P.VCFLFOAmount]: { decimals: 2, curve: 'vcfLfoAmount', shownNormalized: true },
  [P.VCFKeyFollow]: { decimals: 2 },
  [P.VCALevel]: { decimals: 2, curve: 'vcaLevel' },
  [P.VCALFOAmount]: { decimals: 2, curve: 'vcaLfoAmount' },
  [P.Env1Attack]: { unit: 'ms', decimals: 1, curve: 'env1Attack' },
  [P.Env1Decay]: {
    unit: 'ms',
    decimals: 1,
    curve: 'env1Decay',
    displayCurve: { curve: 'env2Decay', min: 0.1, max: 20000 },
  },
  [P.Env1Sustain]: { decimals: 2, curve: 'envSustain' },
  [P.Env1Release]: {
    unit: 'ms',
    decimals: 1,
    curve: 'env1Release',
    displayCurve: { curve: 'env2Release', min: 0.1, max: 20000 },
  },
  [P.Env1KeyFollow]: { decimals: 2 },
  [P.Env2Attack]: { unit: 'ms', decimals: 1, curve: 'env2Attack' },
  [P.Env2Decay]: { unit: 'ms', decimals: 1, curve: 'env2Decay' },
  [P.Env2Sustain]: { decimals: 2, curve: 'envSustain' },
  [P.Env2Release]: { unit: 'ms', decimals: 1, curve: 'env2Release' },
  [P.Env2KeyFollow]: { decimals: 2 },
  [P.LFO1Rate]: { unit: 'Hz', decimals: 2, curve: 'lfo1Rate' },
  [P.LFO1Delay]: { unit: 'ms', decimals: 0, curve: 'lfo1Delay' },
  [P.VCOModLFOAmount]: { unit: 'st', decimals: 2, curve: 'vcoModLfo' },
  [P.VCOModEnv1Amount]: { unit: 'st', decimals: 2, curve: 'vcoModEnv' },
  [P.PulseWidth]: { unit: '%', decimals: 1, curve: 'pulseWidth' },
  [P.PWMAmount]: { decimals: 2, curve: 'pwmAmount' },
  [P.XModManual]: { decimals: 2 },
  [P.XModEnv1Amount]: { decimals: 2 },
  [P.DynamicsTime]: { decimals: 2, curve: 'dynamicsTime' },
  [P.DynamicsLevel]: { decimals: 2 },

  [P.LFO1SyncDiv]: { labels: L.kSyncDivisionLabels, wheelStep: 1, fineStep: 1 },
  [P.LFO2SyncDiv]: { labels: L.kSyncDivisionLabels, wheelStep: 1, fineStep: 1 },
  [P.VCO1RangeSemi]: { labels: L.kRangeNoteLabels, wheelStep: 1, fineStep: 1 },
  [P.VCO2RangeSemi]: { labels: L.kRangeNoteLabels, wheelStep: 1, fineStep: 1 },

  [P.KeyMode]: { labels: L.kKeyModeLabels },
  [P.OctaveShift]: { labels: L.kOctaveShiftLabels },
  [P.AssignMode]: { labels: L.kAssignModeLabels },
  [P.HoldMode]: { labels: L.kHoldModeLabels },
  [P.VCO1BendMode]: { labels: L.kBendModeLabels },
  [P.VCO2BendMode]: { labels: L.kBendModeLabels },
  [P.LFO2Mode]: { labels: L.kLfo2ModeLabels },
  [P.VCOKeyFollowSel]: { labels: L.kKeyFollowSelLabels },
  [P.VCO1ModMode]: { labels: L.kVcoModModeLabels },
  [P.VCO2ModMode]: { labels: L.kVcoModModeLabels },
  [P.VCO1Range]: { labels: L.kVco1RangeLabels },
  [P.VCO2Range]: { labels: L.kVco2RangeLabels },
  [P.VCO1Wave]: { labels: L.kVco1WaveLabels },
  [P.VCO2Wave]: { labels: L.kVco2WaveLabels },
  [P.LFO1Wave]: { labels: L.kLfo1WaveLabels },
  [P.VCFEnvSelect]: { labels: L.kEnvSelectLabels },
  [P.VCFEnvPolarity]: { labels: L.kPolarityLabels },
  [P.PWMPolarity]: { labels: L.kPolarityLabels },
  [P.XModPolarity]: { labels: L.kPolarityLabels },
  [P.PWMSource]: { labels: L.kPwmSourceLabels },
  [P.VCOSync]: { labels: L.kVcoSyncLabels },
  [P.Env1DynamicsOn]: { labels: L.kOnFirstLabels },
  [P.Env2DynamicsOn]: { labels: L.kOnFirstLabels },
  [P.EGReset]: { labels: L.kOnFirstLabels },
  [P.GlobalOversampling]: { labels: L.kOversamplingLabels },
  [P.GlobalPolyphony]: { labels: L.kPolyphonyLabels },
  [P.StereoMode]: { labels: L.kStereoModeLabels },
  [P.LFO1SyncOn]: { labels: L.kOnOffLabels },
  [P.LFO2SyncOn]: { labels: L.kOnOffLabels },
  [P.VCO1RangeKnob]: { labels: L.kOnOffLabels },
  [P.VCO2RangeKnob]: { labels: L.kOnOffLabels },
  [P.EffectChainLock]: { labels: L.kOnOffLabels },
  [P.Slot1Bypass]: { labels: L.kOnOffLabels },
  [P.Slot2Bypass]: { labels: L.kOnOffLabels },
  [P.Slot3Bypass]: { labels: L.kOnOffLabels },
  [P.Slot4Bypass]: { labels: L.kOnOffLabels },
  [P.Slot5Bypass]: { labels: L.kOnOffLabels },
  [P.EffectsMasterBypass]: { labels: L.kOnOffLabels },
};

const kNoRow: DisplayRow = {};

/** The display row of an index (its upper counterpart's for the Lower side). */
export function DisplayRowOf(index: number): DisplayRow {
  return kRows[ToUpperIndex(index)] ?? kNoRow;
}

/** Indices with a row of their own (upper side only). */
export function IndicesWithDisplayRow(): number[] {
  return Object.keys(kRows).map(Number);
}
