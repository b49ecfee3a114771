// The page's own knowledge of the effects: per type, the knobs the panel shows (in display
// order), their display ranges, curves, options, visibility rules, defaults and hint keys. The
// native side only sees normalized values; the knob order and visibility rules must agree with
// its layout table (checked against the layout dump by the tests).
export type EffectCurve = 'log' | 'square' | 'cube';

export interface EffectKnob {
  /** The slot parameter P (0..7) this knob writes. */
  paramOffset: number;
  label: string;
  unit?: string;
  min?: number;
  max?: number;
  curve?: EffectCurve;
  /** Decimals of the read-out; 2 when absent. */
  precision?: number;
  bipolarCenter?: number;
  enumOptions?: readonly string[];
  visibleWhen?: { paramOffset: number; enumIdx: number };
  defaultValue: number;
  hintKey: string;
}

export interface EffectType {
  id: number;
  name: string;
  knobs: readonly EffectKnob[];
}

export const kNoteDivisions = ['1/64', '1/32', '1/16T', '1/16', '1/8T', '1/16.', '1/8', '1/4T', '1/8.', '1/4', '1/4.', '1/2'] as const;

type KnobRow = Omit<EffectKnob, 'hintKey'>;

function Type(id: number, name: string, hintPrefix: string, rows: [string, KnobRow][]): EffectType {
  return { id, name, knobs: rows.map(([key, row]) => ({ ...row, hintKey: `fx.${hintPrefix}.${key}` })) };
}

const pct = (p: number, label: string, defaultValue: number, max = 100): KnobRow => ({
  paramOffset: p,
  label,
  unit: '%',
  min: 0,
  max,
  precision: 0,
  defaultValue,
});
const width = (p: number): KnobRow => ({ ...pct(p, 'Width', 0.5, 200), bipolarCenter: 100 });
const choice = (p: number, label: string, enumOptions: readonly string[], defaultValue: number): KnobRow => ({
  paramOffset: p,
  label,
  enumOptions,
  defaultValue,
});
const ranged = (p: number, label: string, unit: string | undefined, min: number, max: number, precision: number, defaultValue: number, curve?: EffectCurve): KnobRow => ({
  paramOffset: p,
  label,
  ...(unit !== undefined ? { unit } : {}),
  min,
  max,
  precision,
  defaultValue,
  ...(curve ? { curve } : {}),
});
const gain = (p: number, label: string): KnobRow => ({ ...ranged(p, label, 'dB', -36, 12, 1, 0.5), bipolarCenter: 0 });

export const kEffectCatalog: readonly EffectType[] = [
  { id: 0, name: 'Off', knobs: [] },
  Type(1, 'Synth Chorus', 'synthChorus', [
    ['model', choice(0, 'Model', ['60', '106'], 0)],
    ['mode', choice(1, 'Mode', ['I', 'II', 'I+II'], 0)],
    ['width', width(2)],
    ['amount', pct(3, 'Amount', 1)],
  ]),
  Type(2, 'Studio Chorus', 'studioChorus', [
    ['mode', choice(0, 'Mode', ['1', '2', '3', '4'], 0.3333)],
    ['width', width(1)],
  ]),
  Type(11, 'Pitch Chorus', 'pitchChorus', [
    ['pitchA', { ...ranged(0, 'Pitch A', 'cent', -50, 50, 1, 0.59), bipolarCenter: 0 }],
    ['pitchB', { ...ranged(1, 'Pitch B', 'cent', -50, 50, 1, 0.41), bipolarCenter: 0 }],
    ['delayA', ranged(2, 'Delay A', 'ms', 0, 500, 1, 0)],
    ['delayB', ranged(3, 'Delay B', 'ms', 0, 500, 1, 0.05)],
    ['modDepth', pct(4, 'Mod Depth', 0.1)],
    ['modRate', ranged(5, 'Mod Rate', 'Hz', 0.05, 6, 2, 0.481, 'log')],
    ['feedback', pct(6, 'Feedback', 0)],
    ['mix', pct(7, 'Mix', 0.5)],
  ]),
  Type(3, 'Digital Chorus', 'digitalChorus', [
    ['rate', ranged(0, 'Rate', 'Hz', 0.05, 6, 2, 0.7132, 'log')],
    ['depth', pct(1, 'Depth', 0.05)],
    ['voices', choice(5, 'Voices', ['1', '2', '3', '4'], 0.3333)],
    ['detune', pct(6, 'Detune', 0.3)],
    ['width', width(2)],
    ['feedback', pct(3, 'Feedback', 0.5)],
    ['mix', pct(4, 'Mix', 0.5)],
  ]),
  Type(4, 'Delay', 'delay', [
    ['mode', choice(0, 'Mode', ['Sync', 'Free'], 0)],
    ['timeSync', { ...choice(1, 'Time', kNoteDivisions, 0.5455), visibleWhen: { paramOffset: 0, enumIdx: 0 } }],
    ['timeFree', { ...ranged(2, 'Time', 'ms', 1, 2000, 0, 0.7707, 'log'), visibleWhen: { paramOffset: 0, enumIdx: 1 } }],
    ['stereo', choice(3, 'Stereo', ['Mono', 'Ping-Pong'], 0)],
    ['feedback', pct(4, 'Feedback', 0.4, 95)],
    ['tone', ranged(5, 'Tone', 'Hz', 500, 18000, 0, 0.7738, 'log')],
    ['width', width(6)],
    ['mix', pct(7, 'Mix', 0.3)],
  ]),
  Type(5, 'Phaser', 'phaser', [
    ['rate', ranged(0, 'Rate', 'Hz', 0.05, 10, 2, 0.1803, 'log')],
    ['depth', pct(1, 'Depth', 0.85)],
    ['feedback', pct(2, 'Feedback', 0.7216, 97)],
    ['stages', choice(3, 'Stages', ['4', '6', '8', '12'], 0.6667)],
    ['center', ranged(4, 'Center', 'Hz', 200, 4000, 0, 0.5981, 'log')],
    ['stereo', choice(5, 'Stereo', ['Mono', 'Stereo'], 1)],
    ['mix', pct(6, 'Mix', 1)],
    ['sharp', ranged(7, 'Sharp', undefined, 0.5, 4, 2, 0.4, 'log')],
  ]),
  Type(6, 'Flanger', 'flanger', [
    ['rate', ranged(0, 'Rate', 'Hz', 0.05, 8, 2, 0.3531, 'log')],
    ['depth', pct(1, 'Depth', 0.6)],
    ['feedback', pct(2, 'Feedback', 0.8247, 97)],
    ['manual', ranged(3, 'Manual', 'ms', 0.5, 12, 2, 0.4362, 'log')],
    ['stereo', choice(4, 'Stereo', ['Mono', 'Stereo'], 1)],
    ['mix', pct(5, 'Mix', 1)],
    ['color', choice(6, 'Color', ['Normal', 'Inv'], 0)],
    ['tzf', choice(7, 'TZF', ['Off', 'On'], 0)],
  ]),
  Type(7, 'EQ', 'eq3band', [
    ['lowGain', gain(0, 'Low\nGain')],
    ['lowFreq', ranged(1, 'Low\nFreq', 'Hz', 50, 500, 0, 0.602, 'log')],
    ['midGain', gain(2, 'Mid\nGain')],
    ['midFreq', ranged(3, 'Mid\nFreq', 'Hz', 200, 5000, 0, 0.5, 'log')],
    ['highGain', gain(4, 'High\nGain')],
    ['highFreq', ranged(5, 'High\nFreq', 'Hz', 2000, 12000, 0, 0.5114, 'log')],
  ]),
  Type(8, 'Compressor', 'compressor', [
    ['mode', choice(5, 'Mode', ['Clean', 'Opto', 'FET', 'Vari-Mu'], 0)],
    ['thresh', ranged(0, 'Thresh', 'dB', -60, 0, 1, 0.8)],
    ['ratio', ranged(1, 'Ratio', ':1', 1, 20, 1, 0.397, 'square')],
    ['knee', ranged(6, 'Knee', 'dB', 0, 24, 0, 0.25)],
    ['attack', ranged(2, 'Attack', 'ms', 0.1, 200, 1, 0.6062, 'log')],
    ['release', ranged(3, 'Release', 'ms', 5, 1000, 0, 0.5654, 'log')],
    ['mix', pct(4, 'Mix', 1)],
  ]),
  Type(9, 'Distortion', 'distortion', [
    ['algo', choice(0, 'Algo', ['Clip', 'Overdrive', 'Waveshaper', 'Tube', 'Tape'], 0.25)],
    ['drive', ranged(1, 'Drive', 'dB', 0, 36, 1, 0.1667)],
    ['output', { ...ranged(2, 'Output', 'dB', -24, 12, 1, 0.5), bipolarCenter: 0 }],
    ['mix', pct(3, 'Mix', 1)],
  ]),
  Type(10, 'Reverb', 'reverb', [
    ['mode', choice(0, 'Mode', ['Hall', 'Plate', 'Room'], 0.5)],
    ['preDelay', ranged(1, 'Pre-\nDelay', 'ms', 0, 200, 0, 0.175)],
    ['decay', ranged(2, 'Decay', 's', 0.3, 10, 1, 0.6266, 'log')],
    ['damping', pct(3, 'Damping', 0.35)],
    ['diffusion', pct(4, 'Diffusion', 0.5)],
    ['tone', pct(5, 'Tone', 0.5)],
    ['width', width(6)],
    ['mix', pct(7, 'Mix', 0.15)],
  ]),
  Type(12, 'Arpeggiator', 'arp', [
    ['mode', choice(0, 'Mode', ['Up', 'Down', 'Up-Down', 'Random', 'Played', 'Chord'], 0)],
    ['range', choice(1, 'Range', ['1 Oct', '2 Oct', '3 Oct', '4 Oct'], 0)],
    ['rate', choice(2, 'Rate', kNoteDivisions, 0.2727)],
    ['gate', ranged(3, 'Gate', '%', 5, 100, 0, 0.4737)],
    ['swing', ranged(4, 'Swing', '%', 50, 75, 0, 0)],
    ['hold', choice(5, 'Hold', ['Off', 'On'], 0)],
  ]),
];

const kOff = kEffectCatalog[0]!;
const kById = new Map(kEffectCatalog.map((type) => [type.id, type]));

/** The catalog entry of a type id; ids outside the catalog (13-15) read as "Off". */
export function EffectTypeOf(id: number): EffectType {
  return kById.get(id) ?? kOff;
}

const Clamp01 = (v: number) => (Number.isFinite(v) ? Math.min(1, Math.max(0, v)) : 0);

/** The option index of an enumerated knob at v: clamp(round(v x (n - 1)), 0, n - 1). */
export function OptionIndex(knob: EffectKnob, normalized: number): number {
  const n = knob.enumOptions?.length ?? 0;
  if (n <= 1) return 0;
  return Math.min(n - 1, Math.max(0, Math.round(Clamp01(normalized) * (n - 1))));
}

/** The value a knob shows for a normalized v (an option index for enumerated knobs). */
export function DisplayValue(knob: EffectKnob, normalized: number): number {
  const v = Clamp01(normalized);
  if (knob.enumOptions) return OptionIndex(knob, v);
  const min = knob.min ?? 0;
  const max = knob.max ?? 1;
  const c = knob.bipolarCenter;
  if (c !== undefined) return v < 0.5 ? min + (c - min) * 2 * v : c + (max - c) * (v - 0.5) * 2;
  if (knob.curve === 'log' && min > 0 && max > min) return min * Math.pow(max / min, v);
  if (knob.curve === 'cube') return min + (max - min) * v * v * v;
  if (knob.curve === 'square') return min + (max - min) * v * v;
  return min + (max - min) * v;
}

/** The normalized value of a display value x (the inverse of DisplayValue). */
export function NormalizedValue(knob: EffectKnob, x: number): number {
  if (!Number.isFinite(x)) return 0;
  if (knob.enumOptions) {
    const n = knob.enumOptions.length;
    if (n <= 1) return 0;
    return Math.min(n - 1, Math.max(0, Math.round(x))) / (n - 1);
  }
  const min = knob.min ?? 0;
  const max = knob.max ?? 1;
  if (!(max > min)) return 0;
  const c = knob.bipolarCenter;
  if (c !== undefined) {
    if (x <= c) return Math.min(0.5, Math.max(0, ((x - min) / (c - min)) * 0.5));
    return Math.min(1, Math.max(0.5, 0.5 + ((x - c) / (max - c)) * 0.5));
  }
  if (knob.curve === 'log' && min > 0 && x > 0) return Clamp01(Math.log(x / min) / Math.log(max / min));
  const linear = Clamp01((x - min) / (max - min));
  if (knob.curve === 'cube') return Math.cbrt(linear);
  if (knob.curve === 'square') return Math.sqrt(linear);
  return linear;
}

/** The read-out: the option text, or the value with the knob's decimals and its unit. */
export function ReadoutOf(knob: EffectKnob, normalized: number): string {
  if (knob.enumOptions) return knob.enumOptions[OptionIndex(knob, normalized)] ?? '';
  const text = DisplayValue(knob, normalized).toFixed(knob.precision ?? 2);
  return knob.unit ? `${text} ${knob.unit}` : text;
}

/** The value entry's label: the unit, or the range "min-max" when there is none. */
export function EntryLabel(knob: EffectKnob): string {
  return knob.unit ?? `${knob.min ?? 0}-${knob.max ?? 1}`;
}

/** A typed value ("350", "1.2k") as normalized, or null when it cannot be read. */
export function ParseEntry(knob: EffectKnob, text: string): number | null {
  const m = /^\s*([-+]?(?:\d+\.?\d*|\.\d+)(?:e[-+]?\d+)?)\s*([kK])?\s*$/.exec(text);
  if (!m) return null;
  const x = Number(m[1]) * (m[2] ? 1000 : 1);
  if (!Number.isFinite(x)) return null;
  return Clamp01(NormalizedValue(knob, x));
}

/**
 * The knobs shown for a type given its slot's eight values, in display order. A rule naming
 * a knob that is missing or has no options shows the knob.
 */
export function VisibleKnobs(type: EffectType, params: readonly number[]): EffectKnob[] {
  return type.knobs.filter((knob) => {
    const rule = knob.visibleWhen;
    if (!rule) return true;
    const control = type.knobs.find((k) => k.paramOffset === rule.paramOffset);
    if (!control?.enumOptions) return true;
    return OptionIndex(control, params[rule.paramOffset] ?? 0) === rule.enumIdx;
  });
}
