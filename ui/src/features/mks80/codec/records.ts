// The MKS-80 memory records: a 39-byte tone record and a 23-byte patch record per 62-byte set,
// their conversion to and from the patch document's normalized values (0..1, keyed by the
// document's parameter keys), and the copy of APR bytes into records. Byte layout:
// docs/mks80-sysex.md; every clamp agrees with the native decoder in midi/mks80-param-map.cpp.

export type Mks80Values = Readonly<Record<string, number>>;

export const kToneRecordLength = 39;
export const kPatchRecordLength = 23;
export const kRecordSetLength = kToneRecordLength + kPatchRecordLength; // 62
export const kToneAprValues = 48;
export const kPatchAprValues = 15;

/** Tone keys in parameter order from index 17 (the Upper tone block); index 17 + i. */
export const kToneKeys = [
  'rev.select', 'keyFollow.vco', 'keyFollow.vcoTarget', 'vco1.modMode', 'vco1.range', 'vco1.wave',
  'vco2.modMode', 'vco2.range', 'vco2.wave', 'vco2.fineTune', 'vco.mix', 'hpf.cutoff', 'vcf.cutoff',
  'vcf.resonance', 'vcf.envSelect', 'vcf.envPolarity', 'vcf.envAmount', 'vcf.lfoAmount', 'vcf.keyFollow',
  'vca.level', 'vca.lfoAmount', 'env1.attack', 'env1.decay', 'env1.sustain', 'env1.release',
  'env1.keyFollow', 'env1.dynamics', 'env2.attack', 'env2.decay', 'env2.sustain', 'env2.release',
  'env2.keyFollow', 'env2.dynamics', 'lfo1.rate', 'lfo1.wave', 'lfo1.delay', 'vcoMod.lfoAmount',
  'vcoMod.env1Amount', 'pwm.pulseWidth', 'pwm.amount', 'pwm.source', 'pwm.polarity', 'xmod.manual',
  'xmod.env1Amount', 'xmod.polarity', 'sync.mode', 'dynamics.time', 'dynamics.level', 'eg.reset',
] as const;
/** The range knob and semitone keys (Upper indices 189..192, Lower 193..196). */
export const kToneRangeKeys = ['vco1.rangeKnob', 'vco1.rangeSemi', 'vco2.rangeKnob', 'vco2.rangeSemi'] as const;

/** The settings each half of a patch record carries (Upper indices 6..16, Lower 170..180). */
const kHalfKeys = [
  'octaveShift', 'assignMode', 'unisonDetune', 'holdMode', 'portamentoTime', 'bendRange',
  'vco1BendMode', 'vco2BendMode', 'aftertouchSensitivity', 'lfo2Rate', 'lfo2Mode',
] as const;
export const kPatchRecordKeys = [
  'patch.keyMode', 'patch.splitPoint', 'patch.balance',
  ...kHalfKeys.map((k) => `patch.${k}`),
  ...kHalfKeys.map((k) => `patch.lower.${k}`),
];

/** The document key of a native parameter index that the records carry, or null. */
export function recordKeyOfIndex(index: number): string | null {
  if (index >= 17 && index <= 65) return kToneKeys[index - 17];
  if (index >= 66 && index <= 114) return kToneKeys[index - 66];
  if (index >= 189 && index <= 192) return kToneRangeKeys[index - 189];
  if (index >= 193 && index <= 196) return kToneRangeKeys[index - 193];
  if (index >= 3 && index <= 5) return kPatchRecordKeys[index - 3];
  if (index >= 6 && index <= 16) return `patch.${kHalfKeys[index - 6]}`;
  if (index >= 170 && index <= 180) return `patch.lower.${kHalfKeys[index - 170]}`;
  return null;
}

// ---- conversions (x normalized, b a byte); round is half up, as the native step is --------

function unit(x: number): number {
  return Number.isNaN(x) ? 0 : Math.min(1, Math.max(0, x));
}
/** round(x (n - 1)) of x limited to 0..1, limited to 0..n - 1. */
function toChoice(x: number, n: number): number {
  const v = unit(x);
  if (v <= 0) return 0;
  if (v >= 1) return n - 1;
  return Math.min(n - 1, Math.max(0, Math.trunc((n - 1) * v + 0.5)));
}
function toLevel(x: number): number {
  return toChoice(x, 101);
}
function level(b: number): number {
  return Math.min(1, b / 100);
}
function choice(v: number, n: number): number {
  return n <= 1 ? 0 : Math.min(1, Math.max(0, v / (n - 1)));
}
/** A two-way switch stored inverted: bit 0 clear means on (1). */
function switchInverted(bit: number): number {
  return (bit & 1) === 0 ? 1 : 0;
}
function toSwitchInverted(x: number): number {
  return toChoice(x, 2) === 0 ? 1 : 0;
}
/** Three-way choice stored as 2 - item: 0 -> 1, 1 -> 0.5, 2 or 3 -> 0. */
function choice3Inverted(v: number): number {
  return choice(2 - (v & 3), 3);
}
function toChoice3Inverted(x: number): number {
  return 2 - toChoice(x, 3);
}
const kLfoWaveDecode = [1, 0.75, 0.25, 0];
const kLfoWaveEncode = [3, 2, 2, 1, 0]; // both saws send the unit's saw
const kSyncDecode = [1, 0, 0.5, 0];
const kSyncEncode = [1, 2, 0];

function get(values: Mks80Values, key: string, fallback = 0): number {
  const v = values[key];
  return typeof v === 'number' && Number.isFinite(v) ? v : fallback;
}

// ---- the tone record -------------------------------------------------------------------

/** Record bytes 0..8 and 11..32: a level from tone APR row `row`, decoded into `key`. */
const kToneLevels: ReadonlyArray<readonly [number, number, string]> = [
  [0, 0, 'lfo1.rate'], [1, 1, 'lfo1.delay'], [2, 3, 'vcoMod.lfoAmount'], [3, 4, 'vcoMod.env1Amount'],
  [4, 5, 'pwm.pulseWidth'], [5, 6, 'pwm.amount'], [6, 9, 'keyFollow.vco'], [7, 11, 'xmod.manual'],
  [8, 12, 'xmod.env1Amount'], [11, 20, 'vco2.fineTune'], [12, 22, 'vco.mix'], [13, 23, 'hpf.cutoff'],
  [14, 24, 'vcf.cutoff'], [15, 25, 'vcf.resonance'], [16, 28, 'vcf.envAmount'], [17, 29, 'vcf.lfoAmount'],
  [18, 30, 'vcf.keyFollow'], [19, 31, 'vca.level'], [20, 32, 'vca.lfoAmount'], [21, 33, 'dynamics.time'],
  [22, 34, 'dynamics.level'], [23, 37, 'env1.attack'], [24, 38, 'env1.decay'], [25, 39, 'env1.sustain'],
  [26, 40, 'env1.release'], [27, 41, 'env1.keyFollow'], [28, 43, 'env2.attack'], [29, 44, 'env2.decay'],
  [30, 45, 'env2.sustain'], [31, 46, 'env2.release'], [32, 47, 'env2.keyFollow'],
];

/** VCO1 range record byte (0..48 semitones above 32') from the tone APR's combined byte. */
function vco1RangeFromApr(b: number): number {
  return Math.min(48, Math.max(0, b - 36));
}
/** VCO2 range record byte: 0 LOW, 1..49 the 32'..2' semitones, 50 HIGH. */
function vco2RangeFromApr(b: number): number {
  if (b === 0) return 0;
  if (b >= 100) return 50;
  return Math.min(49, Math.max(1, b - 35));
}

/** The tone record of a tone APR's 48 values (the bytes after F0 41 35 u 20 20 g). */
export function toneAprToRecord(apr: Uint8Array): Uint8Array {
  const a = (row: number) => apr[row] ?? 0;
  const r = new Uint8Array(kToneRecordLength);
  for (const [byte, row] of kToneLevels) r[byte] = a(row);
  r[9] = vco1RangeFromApr(a(15));
  r[10] = vco2RangeFromApr(a(19));
  r[33] = (a(2) & 3) | ((a(7) & 3) << 2);
  r[34] = (a(8) & 1) | ((a(13) & 1) << 1) | ((a(10) & 3) << 2);
  r[35] = (a(14) & 3) | ((a(18) & 3) << 2);
  r[36] = (a(26) & 1) | ((a(27) & 1) << 1) | ((a(36) & 1) << 2) | ((a(42) & 1) << 3);
  r[37] = (a(16) & 3) | ((a(21) & 3) << 2);
  r[38] = (a(17) & 3) | ((a(35) & 1) << 2);
  return r;
}

/** The tone record of a tone's normalized values (tone keys; range, knob, semi included). */
export function encodeToneRecord(tone: Mks80Values): Uint8Array {
  const r = new Uint8Array(kToneRecordLength);
  for (const [byte, , key] of kToneLevels) r[byte] = toLevel(get(tone, key));
  r[9] = encodeRange1(get(tone, 'vco1.range'), get(tone, 'vco1.rangeKnob'), get(tone, 'vco1.rangeSemi', 0.5));
  r[10] = encodeRange2(get(tone, 'vco2.range'), get(tone, 'vco2.rangeKnob'), get(tone, 'vco2.rangeSemi', 0.5));
  r[33] = kLfoWaveEncode[toChoice(get(tone, 'lfo1.wave'), 5)] | (toChoice3Inverted(get(tone, 'pwm.source')) << 2);
  r[34] =
    toSwitchInverted(get(tone, 'pwm.polarity')) |
    (toSwitchInverted(get(tone, 'xmod.polarity')) << 1) |
    (toChoice3Inverted(get(tone, 'keyFollow.vcoTarget')) << 2);
  r[35] = toChoice3Inverted(get(tone, 'vco1.modMode')) | (toChoice3Inverted(get(tone, 'vco2.modMode')) << 2);
  r[36] =
    toSwitchInverted(get(tone, 'vcf.envSelect')) |
    (toSwitchInverted(get(tone, 'vcf.envPolarity')) << 1) |
    (toSwitchInverted(get(tone, 'env1.dynamics')) << 2) |
    (toSwitchInverted(get(tone, 'env2.dynamics')) << 3);
  r[37] = 3 - toChoice(get(tone, 'vco1.wave'), 4) + ((3 - toChoice(get(tone, 'vco2.wave'), 4)) << 2);
  r[38] = kSyncEncode[toChoice(get(tone, 'sync.mode'), 3)] | (toSwitchInverted(get(tone, 'eg.reset')) << 2);
  return r;
}

function encodeRange1(range: number, knob: number, semi: number): number {
  if (knob >= 0.5) return toChoice(semi, 49);
  return toChoice(range, 5) * 12;
}
function encodeRange2(range: number, knob: number, semi: number): number {
  if (knob >= 0.5) return toChoice(semi, 49) + 1;
  const t = toChoice(range, 7);
  if (t === 0) return 0;
  if (t === 6) return 50;
  return (t - 1) * 12 + 1;
}

/** The normalized tone values of a tone record (the 49 tone keys and the four range keys). */
export function decodeToneRecord(r: Uint8Array): Record<string, number> {
  const out: Record<string, number> = { 'rev.select': 0 };
  for (const [byte, , key] of kToneLevels) out[key] = level(r[byte]);
  const n1 = Math.min(48, r[9]);
  out['vco1.range'] = Math.min(4, Math.trunc(n1 / 12)) / 4;
  out['vco1.rangeKnob'] = n1 % 12 !== 0 ? 1 : 0;
  out['vco1.rangeSemi'] = n1 / 48;
  const b2 = r[10];
  if (b2 === 0) {
    Object.assign(out, { 'vco2.range': 0, 'vco2.rangeKnob': 0, 'vco2.rangeSemi': 0 });
  } else if (b2 >= 50) {
    Object.assign(out, { 'vco2.range': 1, 'vco2.rangeKnob': 0, 'vco2.rangeSemi': 1 });
  } else {
    const n2 = Math.min(48, Math.max(0, b2 - 1));
    out['vco2.range'] = (Math.min(4, Math.trunc(n2 / 12)) + 1) / 6;
    out['vco2.rangeKnob'] = n2 % 12 !== 0 ? 1 : 0;
    out['vco2.rangeSemi'] = n2 / 48;
  }
  out['lfo1.wave'] = kLfoWaveDecode[r[33] & 3];
  out['pwm.source'] = choice3Inverted(r[33] >> 2);
  out['pwm.polarity'] = switchInverted(r[34]);
  out['xmod.polarity'] = switchInverted(r[34] >> 1);
  out['keyFollow.vcoTarget'] = choice3Inverted(r[34] >> 2);
  out['vco1.modMode'] = choice3Inverted(r[35]);
  out['vco2.modMode'] = choice3Inverted(r[35] >> 2);
  out['vcf.envSelect'] = switchInverted(r[36]);
  out['vcf.envPolarity'] = switchInverted(r[36] >> 1);
  out['env1.dynamics'] = switchInverted(r[36] >> 2);
  out['env2.dynamics'] = switchInverted(r[36] >> 3);
  out['vco1.wave'] = (3 - (r[37] & 3)) / 3;
  out['vco2.wave'] = (3 - ((r[37] >> 2) & 3)) / 3;
  out['sync.mode'] = kSyncDecode[r[38] & 3];
  out['eg.reset'] = switchInverted(r[38] >> 2);
  return out;
}

// ---- the patch record ------------------------------------------------------------------

/** One half's bytes 4..12 (Upper) or 14..22 (Lower) from its patch APR's 15 values. */
function halfFromApr(a: (row: number) => number, r: Uint8Array, at: number): void {
  // Assign mode and octave shift are 5-way choices: the unit's byte is limited to 0..4
  // before packing, as the native decoder limits it, so both sides read the same value.
  r[at] = Math.min(4, a(5));
  r[at + 1] = a(7) & 3;
  r[at + 2] = (a(10) & 3) | ((a(11) & 3) << 2);
  r[at + 3] = (Math.min(4, a(4)) << 1) | (a(13) & 1);
  r[at + 4] = a(6);
  r[at + 5] = a(8);
  r[at + 6] = a(9);
  r[at + 7] = a(12);
  r[at + 8] = a(14);
}

/** The patch record of the Upper and Lower patch APRs' 15 values each. */
export function patchAprsToRecord(upper: Uint8Array, lower: Uint8Array): Uint8Array {
  const u = (row: number) => upper[row] ?? 0;
  const l = (row: number) => lower[row] ?? 0;
  const r = new Uint8Array(kPatchRecordLength);
  r[0] = u(0) & 3;
  r[1] = u(1);
  r[2] = u(2);
  r[3] = u(3) & 63;
  halfFromApr(u, r, 4);
  r[13] = l(3) & 63;
  halfFromApr(l, r, 14);
  return r;
}

function encodeHalf(values: Mks80Values, prefix: string, r: Uint8Array, at: number): void {
  const v = (k: string) => get(values, prefix + k);
  r[at] = toChoice(v('assignMode'), 5);
  r[at + 1] = toChoice3Inverted(v('holdMode'));
  r[at + 2] = toChoice3Inverted(v('vco1BendMode')) | (toChoice3Inverted(v('vco2BendMode')) << 2);
  r[at + 3] = (toChoice(v('octaveShift'), 5) << 1) | toSwitchInverted(v('lfo2Mode'));
  r[at + 4] = toLevel(v('unisonDetune'));
  r[at + 5] = toLevel(v('portamentoTime'));
  r[at + 6] = toLevel(v('bendRange'));
  r[at + 7] = toLevel(v('aftertouchSensitivity'));
  r[at + 8] = toLevel(v('lfo2Rate'));
}

/** The patch record of a performance's normalized values and its two tone numbers. */
export function encodePatchRecord(performance: Mks80Values, upperTone: number, lowerTone: number): Uint8Array {
  const r = new Uint8Array(kPatchRecordLength);
  r[0] = 3 - toChoice(get(performance, 'patch.keyMode'), 4);
  const split = unit(get(performance, 'patch.splitPoint'));
  r[1] = split <= 0 ? 21 : split >= 1 ? 108 : Math.min(108, Math.max(21, Math.trunc(87 * split + 21 + 0.5)));
  r[2] = toLevel(get(performance, 'patch.balance'));
  r[3] = upperTone & 63;
  encodeHalf(performance, 'patch.', r, 4);
  r[13] = lowerTone & 63;
  encodeHalf(performance, 'patch.lower.', r, 14);
  return r;
}

function decodeHalf(r: Uint8Array, at: number, prefix: string, out: Record<string, number>): void {
  out[prefix + 'assignMode'] = choice(Math.min(4, r[at] & 7), 5);
  out[prefix + 'holdMode'] = choice3Inverted(r[at + 1]);
  out[prefix + 'vco1BendMode'] = choice3Inverted(r[at + 2]);
  out[prefix + 'vco2BendMode'] = choice3Inverted(r[at + 2] >> 2);
  out[prefix + 'octaveShift'] = choice(Math.min(4, (r[at + 3] >> 1) & 7), 5);
  out[prefix + 'lfo2Mode'] = switchInverted(r[at + 3]);
  out[prefix + 'unisonDetune'] = level(r[at + 4]);
  out[prefix + 'portamentoTime'] = level(r[at + 5]);
  out[prefix + 'bendRange'] = level(r[at + 6]);
  out[prefix + 'aftertouchSensitivity'] = level(r[at + 7]);
  out[prefix + 'lfo2Rate'] = level(r[at + 8]);
}

export interface DecodedPatchRecord {
  params: Record<string, number>; // the 25 performance keys the record carries
  upperTone: number;
  lowerTone: number;
}

export function decodePatchRecord(r: Uint8Array): DecodedPatchRecord {
  const params: Record<string, number> = {
    'patch.keyMode': (3 - (r[0] & 3)) / 3,
    'patch.splitPoint': (Math.min(108, Math.max(21, r[1])) - 21) / 87,
    'patch.balance': level(r[2]),
  };
  decodeHalf(r, 4, 'patch.', params);
  decodeHalf(r, 14, 'patch.lower.', params);
  return { params, upperTone: r[3] & 63, lowerTone: r[13] & 63 };
}

// ---- plausibility ----------------------------------------------------------------------

/** Largest plausible value of each byte of a set (tone record then patch record). */
const kSetLimits: readonly number[] = (() => {
  const tone = new Array<number>(kToneRecordLength).fill(100);
  tone[9] = 48;
  tone[10] = 50;
  for (let i = 33; i <= 38; i++) tone[i] = 255;
  const patch = [3, 108, 100, 63, 255, 255, 255, 255, 100, 100, 100, 100, 100, 63, 255, 255, 255, 255, 100, 100, 100, 100, 100];
  return [...tone, ...patch];
})();

/** Bytes of a tone and patch record pair over their limits. */
export function implausibleBytes(tone: Uint8Array, patch: Uint8Array): number {
  let over = 0;
  for (let i = 0; i < kToneRecordLength; i++) if (tone[i] > kSetLimits[i]) over++;
  for (let i = 0; i < kPatchRecordLength; i++) if (patch[i] > kSetLimits[kToneRecordLength + i]) over++;
  return over;
}

/** A record set (62 bytes: tone, then patch) is plausible with at most 2 bytes over limits. */
export function isPlausibleRecord(set: Uint8Array): boolean {
  return implausibleBytes(set.subarray(0, kToneRecordLength), set.subarray(kToneRecordLength, kRecordSetLength)) <= 2;
}
