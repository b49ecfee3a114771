// Module identifiers: the names of controls for MIDI learn and the signal-flow overlay, built
// from a parameter index (or an effect slot, or an action) and parsed back.
import {
  Counterpart,
  FxBypassIndex,
  FxParamIndex,
  FxTypeIndex,
  kActionPatchNext,
  kActionPatchPrev,
  kFxSlotCount,
  kFxSlotParamCount,
  kFxSlotStride,
  kNumPageParams,
  P,
  ToUpperIndex,
  type ToneSide,
} from './param-ids';

/** Tone parameters: "param:upper:<id>" or "param:lower:<id>". */
const kToneIds: Readonly<Record<number, string>> = {
  [P.VCOKeyFollow]: 'key-follow.amount',
  [P.VCOKeyFollowSel]: 'key-follow.sel',
  [P.RevSelect]: 'vco-1.rev',
  [P.VCOModLFOAmount]: 'vco-mod.lfo-amount',
  [P.VCOModEnv1Amount]: 'vco-mod.env-amount',
  [P.VCO1ModMode]: 'vco-mod.vco1-mode',
  [P.VCO2ModMode]: 'vco-mod.vco2-mode',
  [P.XModManual]: 'vco-mod.xmod-manual',
  [P.XModEnv1Amount]: 'vco-mod.xmod-env',
  [P.XModPolarity]: 'vco-mod.xmod-polarity',
  [P.VCO1Range]: 'vco-1.range',
  [P.VCO1RangeKnob]: 'vco-1.range-knob',
  [P.VCO1RangeSemi]: 'vco-1.range-semi',
  [P.VCO1Wave]: 'vco-1.wave',
  [P.VCOSync]: 'vco-1.sync',
  [P.VCO2Range]: 'vco-2.range',
  [P.VCO2RangeKnob]: 'vco-2.range-knob',
  [P.VCO2RangeSemi]: 'vco-2.range-semi',
  [P.VCO2Wave]: 'vco-2.wave',
  [P.VCO2FineTune]: 'vco-2.fine-tune',
  [P.PulseWidth]: 'pwm.width',
  [P.PWMAmount]: 'pwm.amount',
  [P.PWMSource]: 'pwm.source',
  [P.PWMPolarity]: 'pwm.polarity',
  [P.VCOMix]: 'mixer.balance',
  [P.HPFCutoff]: 'hpf.cutoff',
  [P.VCFCutoff]: 'vcf.cutoff',
  [P.VCFResonance]: 'vcf.resonance',
  [P.VCFEnvSelect]: 'vcf.env-sel',
  [P.VCFEnvPolarity]: 'vcf.env-polarity',
  [P.VCFEnvAmount]: 'vcf.env-amount',
  [P.VCFLFOAmount]: 'vcf.lfo-amount',
  [P.VCFKeyFollow]: 'vcf.key-follow',
  [P.VCALevel]: 'vca.level',
  [P.VCALFOAmount]: 'vca.lfo-amount',
  [P.DynamicsTime]: 'dynamics.time',
  [P.DynamicsLevel]: 'dynamics.level',
  [P.EGReset]: 'dynamics.eg-reset',
  [P.Env1Attack]: 'env-1.attack',
  [P.Env1Decay]: 'env-1.decay',
  [P.Env1Sustain]: 'env-1.sustain',
  [P.Env1Release]: 'env-1.release',
  [P.Env1KeyFollow]: 'env-1.key-follow',
  [P.Env1DynamicsOn]: 'env-1.dynamics',
  [P.Env2Attack]: 'env-2.attack',
  [P.Env2Decay]: 'env-2.decay',
  [P.Env2Sustain]: 'env-2.sustain',
  [P.Env2Release]: 'env-2.release',
  [P.Env2KeyFollow]: 'env-2.key-follow',
  [P.Env2DynamicsOn]: 'env-2.dynamics',
  [P.LFO1Rate]: 'lfo-1.rate',
  [P.LFO1Wave]: 'lfo-1.wave',
  [P.LFO1Delay]: 'lfo-1.delay',
  [P.LFO1SyncOn]: 'lfo-1.sync',
  [P.LFO1SyncDiv]: 'lfo-1.sync-div',
};

/** Patch-wide and common parameters: "param:<id>"; the Lower common block shares these. */
const kPlainIds: Readonly<Record<number, string>> = {
  [P.MasterVolume]: 'master-volume',
  [P.MasterTune]: 'master-tune',
  [P.MasterDynamicsSens]: 'master-dynamics-sens',
  [P.KeyMode]: 'key-mode',
  [P.SplitPoint]: 'split-point',
  [P.Balance]: 'balance',
  [P.OctaveShift]: 'oct-shift',
  [P.AssignMode]: 'assign-mode',
  [P.UnisonDetune]: 'unison-detune',
  [P.HoldMode]: 'hold-mode',
  [P.PortamentoTime]: 'glide',
  [P.BendRange]: 'bend-range',
  [P.VCO1BendMode]: 'vco1-bend-mode',
  [P.VCO2BendMode]: 'vco2-bend-mode',
  [P.AftertouchSensitivity]: 'after-touch-sens',
  [P.LFO2Rate]: 'lfo-2-rate',
  [P.LFO2Mode]: 'lfo-2-mode',
  [P.LFO2SyncOn]: 'lfo-2-sync',
  [P.LFO2SyncDiv]: 'lfo-2-sync-div',
  [P.PatchVolume]: 'patch-volume',
  [P.StereoMode]: 'stereo-mode',
  [P.GlobalOversampling]: 'oversampling',
  [P.GlobalPolyphony]: 'polyphony',
  [P.EffectChainLock]: 'effect-chain-lock',
  [P.EffectsMasterBypass]: 'effects-master-bypass',
};

const kActionIds: Readonly<Record<number, string>> = {
  [kActionPatchPrev]: 'action:patch-prev',
  [kActionPatchNext]: 'action:patch-next',
};

function Invert(table: Readonly<Record<number, string>>): Map<string, number> {
  return new Map(Object.entries(table).map(([index, id]) => [id, Number(index)]));
}
const kToneByName = Invert(kToneIds);
const kPlainByName = Invert(kPlainIds);
const kActionByName = Invert(kActionIds);

function IsToneContext(upper: number): boolean {
  return kToneIds[upper] !== undefined;
}

/**
 * The identifier of a parameter control. `index` may be written for either side; `side`
 * places an upper-written tone control on the Lower tone. Throws for an index outside the
 * tables (a programming error).
 */
export function BuildParamModuleId(index: number, side: ToneSide = 'upper'): string {
  if (!Number.isInteger(index) || index < 0 || index >= kNumPageParams) {
    throw new Error(`BuildParamModuleId: index ${index} outside 0..${kNumPageParams - 1}`);
  }
  const lowerWritten = ToUpperIndex(index) !== index;
  const upper = ToUpperIndex(index);
  if (IsToneContext(upper)) return `param:${lowerWritten ? 'lower' : side}:${kToneIds[upper]}`;
  const plain = kPlainIds[upper];
  if (plain !== undefined) return `param:${plain}`;
  const fx = index - P.Slot1Type;
  if (fx >= 0 && fx < kFxSlotCount * kFxSlotStride) {
    const slot = Math.floor(fx / kFxSlotStride);
    const within = fx % kFxSlotStride;
    return within === 0 ? BuildFxModuleId(slot, 'type') : BuildFxModuleId(slot, within - 1);
  }
  if (index >= P.Slot1Bypass && index < P.Slot1Bypass + kFxSlotCount) {
    return BuildFxModuleId(index - P.Slot1Bypass, 'bypass');
  }
  throw new Error(`BuildParamModuleId: index ${index} has no module identifier`);
}

/** "effect:slot<k>:type", ":bypass" or ":p<offset>"; slot 0..4, offset 0..7. */
export function BuildFxModuleId(slot: number, part: 'type' | 'bypass' | number): string {
  if (!Number.isInteger(slot) || slot < 0 || slot >= kFxSlotCount) {
    throw new Error(`BuildFxModuleId: slot ${slot} outside 0..${kFxSlotCount - 1}`);
  }
  if (typeof part === 'number' && (!Number.isInteger(part) || part < 0 || part >= kFxSlotParamCount)) {
    throw new Error(`BuildFxModuleId: position ${part} outside 0..${kFxSlotParamCount - 1}`);
  }
  return `effect:slot${slot}:${typeof part === 'number' ? `p${part}` : part}`;
}

export function BuildActionModuleId(target: number): string {
  const id = kActionIds[target];
  if (id === undefined) {
    throw new Error(`BuildActionModuleId: target ${target} outside ${kActionPatchPrev}..${kActionPatchNext}`);
  }
  return id;
}

export type ModuleTarget = { kind: 'param'; index: number } | { kind: 'action'; target: number };

/** The parameter index or action an identifier names; null for an unrecognised text. */
export function ParseModuleId(text: string): ModuleTarget | null {
  const action = kActionByName.get(text);
  if (action !== undefined) return { kind: 'action', target: action };
  const tone = /^param:(upper|lower):(.+)$/.exec(text);
  if (tone) {
    const upper = kToneByName.get(tone[2]);
    if (upper === undefined) return null;
    return { kind: 'param', index: tone[1] === 'lower' ? (Counterpart(upper) as number) : upper };
  }
  const plain = /^param:(.+)$/.exec(text);
  if (plain) {
    const index = kPlainByName.get(plain[1]);
    return index === undefined ? null : { kind: 'param', index };
  }
  const fx = /^effect:slot([0-4]):(type|bypass|p([0-7]))$/.exec(text);
  if (fx) {
    const slot = Number(fx[1]);
    if (fx[2] === 'type') return { kind: 'param', index: FxTypeIndex(slot) };
    if (fx[2] === 'bypass') return { kind: 'param', index: FxBypassIndex(slot) };
    return { kind: 'param', index: FxParamIndex(slot, Number(fx[3])) };
  }
  return null;
}

