// Parameter indices of the page (the same numbers as the native side), the Upper/Lower
// mappings, the performance and tone sets used for dirty tracking, and the effect-type and
// MIDI-learn action numbers.

/** The Upper tone block's 49 parameters, in index order from 17. */
const kToneNames = [
  'RevSelect', 'VCOKeyFollow', 'VCOKeyFollowSel', 'VCO1ModMode', 'VCO1Range', 'VCO1Wave',
  'VCO2ModMode', 'VCO2Range', 'VCO2Wave', 'VCO2FineTune', 'VCOMix', 'HPFCutoff', 'VCFCutoff',
  'VCFResonance', 'VCFEnvSelect', 'VCFEnvPolarity', 'VCFEnvAmount', 'VCFLFOAmount', 'VCFKeyFollow',
  'VCALevel', 'VCALFOAmount', 'Env1Attack', 'Env1Decay', 'Env1Sustain', 'Env1Release',
  'Env1KeyFollow', 'Env1DynamicsOn', 'Env2Attack', 'Env2Decay', 'Env2Sustain', 'Env2Release',
  'Env2KeyFollow', 'Env2DynamicsOn', 'LFO1Rate', 'LFO1Wave', 'LFO1Delay', 'VCOModLFOAmount',
  'VCOModEnv1Amount', 'PulseWidth', 'PWMAmount', 'PWMSource', 'PWMPolarity', 'XModManual',
  'XModEnv1Amount', 'XModPolarity', 'VCOSync', 'DynamicsTime', 'DynamicsLevel', 'EGReset',
] as const;

export const P = {
  MasterVolume: 0,
  MasterTune: 1,
  MasterDynamicsSens: 2,
  KeyMode: 3,
  SplitPoint: 4,
  Balance: 5,
  OctaveShift: 6,
  AssignMode: 7,
  UnisonDetune: 8,
  HoldMode: 9,
  PortamentoTime: 10,
  BendRange: 11,
  VCO1BendMode: 12,
  VCO2BendMode: 13,
  AftertouchSensitivity: 14,
  LFO2Rate: 15,
  LFO2Mode: 16,
  RevSelect: 17, VCOKeyFollow: 18, VCOKeyFollowSel: 19, VCO1ModMode: 20, VCO1Range: 21,
  VCO1Wave: 22, VCO2ModMode: 23, VCO2Range: 24, VCO2Wave: 25, VCO2FineTune: 26, VCOMix: 27,
  HPFCutoff: 28, VCFCutoff: 29, VCFResonance: 30, VCFEnvSelect: 31, VCFEnvPolarity: 32,
  VCFEnvAmount: 33, VCFLFOAmount: 34, VCFKeyFollow: 35, VCALevel: 36, VCALFOAmount: 37,
  Env1Attack: 38, Env1Decay: 39, Env1Sustain: 40, Env1Release: 41, Env1KeyFollow: 42,
  Env1DynamicsOn: 43, Env2Attack: 44, Env2Decay: 45, Env2Sustain: 46, Env2Release: 47,
  Env2KeyFollow: 48, Env2DynamicsOn: 49, LFO1Rate: 50, LFO1Wave: 51, LFO1Delay: 52,
  VCOModLFOAmount: 53, VCOModEnv1Amount: 54, PulseWidth: 55, PWMAmount: 56, PWMSource: 57,
  PWMPolarity: 58, XModManual: 59, XModEnv1Amount: 60, XModPolarity: 61, VCOSync: 62,
  DynamicsTime: 63, DynamicsLevel: 64, EGReset: 65,
  GlobalOversampling: 115,
  GlobalPolyphony: 116,
  Slot1Type: 117,
  Slot2Type: 126,
  Slot3Type: 135,
  Slot4Type: 144,
  Slot5Type: 153,
  EffectChainLock: 162,
  Slot1Bypass: 163,
  Slot2Bypass: 164,
  Slot3Bypass: 165,
  Slot4Bypass: 166,
  Slot5Bypass: 167,
  PatchVolume: 168,
  StereoMode: 169,
  LowerOctaveShift: 170,
  LowerAssignMode: 171,
  LowerUnisonDetune: 172,
  LowerHoldMode: 173,
  LowerPortamentoTime: 174,
  LowerBendRange: 175,
  LowerVCO1BendMode: 176,
  LowerVCO2BendMode: 177,
  LowerAftertouchSensitivity: 178,
  LowerLFO2Rate: 179,
  LowerLFO2Mode: 180,
  LFO1SyncOn: 181,
  LFO1SyncDiv: 182,
  LowerLFO1SyncOn: 183,
  LowerLFO1SyncDiv: 184,
  LFO2SyncOn: 185,
  LFO2SyncDiv: 186,
  LowerLFO2SyncOn: 187,
  LowerLFO2SyncDiv: 188,
  VCO1RangeKnob: 189,
  VCO1RangeSemi: 190,
  VCO2RangeKnob: 191,
  VCO2RangeSemi: 192,
  LowerVCO1RangeKnob: 193,
  LowerVCO1RangeSemi: 194,
  LowerVCO2RangeKnob: 195,
  LowerVCO2RangeSemi: 196,
  EffectsMasterBypass: 197,
} as const;
export type ParamName = keyof typeof P;

/** Parameters the page shows; 198..395 hold learned CCs and are never shown. */
export const kNumPageParams = 198;
/** Every parameter of the native side, the learned CCs included. */
export const kNumParams = 396;

export const kUpperToneBase = 17;
export const kLowerToneBase = 66;
export const kToneParamCount = 49;
const kToneOffset = kLowerToneBase - kUpperToneBase; // 49
const kCommonFirst = P.OctaveShift; // 6..16, lower 170..180
const kCommonLast = P.LFO2Mode;
const kCommonOffset = P.LowerOctaveShift - P.OctaveShift; // 164
const kSyncOffset = 2; // 181/182 -> 183/184, 185/186 -> 187/188
const kRangeOffset = 4; // 189..192 -> 193..196

export const kFxSlotCount = 5;
export const kFxSlotParamCount = 8;
export const kFxSlotStride = 9;
export const kFxTypeCount = 16; // ids 0..15; 13..15 reserved

/** MIDI-learn action targets (not parameters). */
export const kActionPatchPrev = 10000;
export const kActionPatchNext = 10001;

export type ToneSide = 'upper' | 'lower';

if (kToneNames.length !== kToneParamCount) throw new Error('tone block must hold 49 names');

/** The page's name of an index (upper names for the Lower tone), or '' outside the table. */
export function ParamNameOf(index: number): string {
  for (const [name, value] of Object.entries(P)) if (value === index) return name;
  if (index >= kLowerToneBase && index < kLowerToneBase + kToneParamCount) {
    return `Lower${kToneNames[index - kLowerToneBase]}`;
  }
  return '';
}

function InRange(i: number, lo: number, hi: number) {
  return Number.isInteger(i) && i >= lo && i <= hi;
}

export function IsUpperToneIndex(i: number): boolean {
  return InRange(i, kUpperToneBase, kUpperToneBase + kToneParamCount - 1);
}
export function IsLowerToneIndex(i: number): boolean {
  return InRange(i, kLowerToneBase, kLowerToneBase + kToneParamCount - 1);
}
export function IsUpperCommonIndex(i: number): boolean {
  return InRange(i, kCommonFirst, kCommonLast);
}
export function IsLowerCommonIndex(i: number): boolean {
  return InRange(i, kCommonFirst + kCommonOffset, kCommonLast + kCommonOffset);
}
function IsUpperSyncIndex(i: number) {
  return InRange(i, P.LFO1SyncOn, P.LFO1SyncDiv) || InRange(i, P.LFO2SyncOn, P.LFO2SyncDiv);
}
function IsLowerSyncIndex(i: number) {
  return InRange(i, P.LowerLFO1SyncOn, P.LowerLFO1SyncDiv) || InRange(i, P.LowerLFO2SyncOn, P.LowerLFO2SyncDiv);
}
function IsUpperRangeIndex(i: number) {
  return InRange(i, P.VCO1RangeKnob, P.VCO2RangeSemi);
}
function IsLowerRangeIndex(i: number) {
  return InRange(i, P.LowerVCO1RangeKnob, P.LowerVCO2RangeSemi);
}
/** The LFO-2 sync pair of either side (patch-level, mirrored like the common block). */
export function IsLfo2SyncIndex(i: number): boolean {
  return InRange(i, P.LFO2SyncOn, P.LowerLFO2SyncDiv);
}

/** True for every index that has a counterpart on the other side. */
export function HasCounterpart(i: number): boolean {
  return Counterpart(i) !== null;
}

/** The same control on the other side (upper <-> lower), or null for a patch-wide index. */
export function Counterpart(i: number): number | null {
  if (IsUpperToneIndex(i)) return i + kToneOffset;
  if (IsLowerToneIndex(i)) return i - kToneOffset;
  if (IsUpperCommonIndex(i)) return i + kCommonOffset;
  if (IsLowerCommonIndex(i)) return i - kCommonOffset;
  if (IsUpperSyncIndex(i)) return i + kSyncOffset;
  if (IsLowerSyncIndex(i)) return i - kSyncOffset;
  if (IsUpperRangeIndex(i)) return i + kRangeOffset;
  if (IsLowerRangeIndex(i)) return i - kRangeOffset;
  return null;
}

export function IsLowerIndex(i: number): boolean {
  return IsLowerToneIndex(i) || IsLowerCommonIndex(i) || IsLowerSyncIndex(i) || IsLowerRangeIndex(i);
}

/** The upper index of a lower one; every other index is returned as it is. */
export function ToUpperIndex(i: number): number {
  return IsLowerIndex(i) ? (Counterpart(i) as number) : i;
}

/** The index of an upper-written control on the given side. */
export function ForSide(upperIndex: number, side: ToneSide): number {
  if (side === 'upper' || IsLowerIndex(upperIndex)) return upperIndex;
  return Counterpart(upperIndex) ?? upperIndex;
}

/** Upper tone block, LFO-1 sync pair and the four VCO range parameters (one side's tone). */
export const kUpperToneSet: readonly number[] = [
  ...Array.from({ length: kToneParamCount }, (_, k) => kUpperToneBase + k),
  P.LFO1SyncOn,
  P.LFO1SyncDiv,
  P.VCO1RangeKnob,
  P.VCO1RangeSemi,
  P.VCO2RangeKnob,
  P.VCO2RangeSemi,
];
export const kLowerToneSet: readonly number[] = kUpperToneSet.map((i) => Counterpart(i) as number);

export function ToneSet(side: ToneSide): readonly number[] {
  return side === 'upper' ? kUpperToneSet : kLowerToneSet;
}

/** The values that make up a patch's performance part, beside its two tones. */
export const kPerformanceSet: readonly number[] = [
  P.KeyMode,
  P.SplitPoint,
  P.Balance,
  ...Array.from({ length: kCommonLast - kCommonFirst + 1 }, (_, k) => kCommonFirst + k),
  P.MasterTune,
  P.MasterDynamicsSens,
  P.PatchVolume,
  P.StereoMode,
  ...Array.from({ length: kCommonLast - kCommonFirst + 1 }, (_, k) => kCommonFirst + kCommonOffset + k),
  P.LFO2SyncOn,
  P.LFO2SyncDiv,
  P.LowerLFO2SyncOn,
  P.LowerLFO2SyncDiv,
  ...Array.from({ length: kFxSlotCount * kFxSlotStride }, (_, k) => P.Slot1Type + k),
];

/** Upper common block and the upper LFO-2 sync pair: what Whole mode copies to the lower side. */
export const kUpperCommonAndLfo2Sync: readonly number[] = [
  ...Array.from({ length: kCommonLast - kCommonFirst + 1 }, (_, k) => kCommonFirst + k),
  P.LFO2SyncOn,
  P.LFO2SyncDiv,
];

/** Effect slot s (0..4): its type index, its knob P (0..7) and its bypass. */
export function FxTypeIndex(slot: number): number {
  return P.Slot1Type + kFxSlotStride * slot;
}
export function FxParamIndex(slot: number, offset: number): number {
  return P.Slot1Type + kFxSlotStride * slot + 1 + offset;
}
export function FxBypassIndex(slot: number): number {
  return P.Slot1Bypass + slot;
}

/** Type id of an effect type's normalized value: round(v x 15), clamped to 0..15. */
export function FxTypeFromNormalized(v: number): number {
  const t = RoundHalfAwayFromZero((Number.isFinite(v) ? v : 0) * (kFxTypeCount - 1));
  return Math.min(kFxTypeCount - 1, Math.max(0, t));
}
export function FxTypeToNormalized(typeId: number): number {
  return typeId / (kFxTypeCount - 1);
}

/** round(x), halves away from zero, as the native side rounds (Math.round rounds -0.5 up). */
export function RoundHalfAwayFromZero(x: number): number {
  return Math.sign(x) * Math.round(Math.abs(x));
}

/** Key mode value: 0 Whole, 1 Split-2, 2 Split-1, 3 Dual. */
export function KeyModeFromNormalized(v: number): number {
  return Math.min(3, Math.max(0, RoundHalfAwayFromZero(v * 3)));
}
export const kKeyModeWhole = 0;
