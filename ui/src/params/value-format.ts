// Read-outs of parameter values, typed values (the 0-100 panel form and real values) and the
// hint beside a raw entry.
import { DisplayRowOf, kDefaultDecimals, type DisplayRow } from './display-rows';
import { ParamToNormalized, ParamToReal, type ParamMeta } from './param-meta';
import { NormalizedToReal, RealToNormalized } from './value-curves';

export type EntryMode = 'panel' | 'raw';

/** A read-out: the number (with a "k" for kilohertz) and the unit, which may be empty. */
export interface Readout {
  value: string;
  unit: string;
}

function Clamp01(n: number): number {
  return Number.isNaN(n) ? 0 : Math.min(1, Math.max(0, n));
}

function Fixed(v: number, decimals: number): string {
  const text = v.toFixed(decimals);
  // A tiny negative value must not read as "-0.0".
  return /^-0(\.0*)?$/.test(text) ? text.slice(1) : text;
}

/** Label position of normalized n among `count` choices. */
export function ChoiceIndex(n: number, count: number): number {
  return Math.min(count - 1, Math.max(0, Math.round(Clamp01(n) * (count - 1))));
}

/**
 * The read-out of parameter `index` at normalized n. `hostReal` is the real value the native
 * side reported, when it did; without one the page converts n itself.
 */
export function FormatReadout(index: number, n: number, meta?: ParamMeta, hostReal?: number): Readout {
  const spec = DisplayRowOf(index);
  const d = spec.decimals ?? kDefaultDecimals;
  if (spec.labels) return { value: spec.labels[ChoiceIndex(n, spec.labels.length)], unit: '' };
  if (spec.shownNormalized) return { value: Fixed(Clamp01(n), d), unit: '' };
  let value: number;
  if (spec.displayCurve) {
    const c = spec.displayCurve;
    value = NormalizedToReal(n, c.min, c.max, c.curve);
  } else if (hostReal !== undefined && Number.isFinite(hostReal)) {
    value = hostReal;
  } else if (meta) {
    value = ParamToReal(meta, n);
  } else {
    value = Clamp01(n);
  }
  const unit = spec.unit ?? '';
  if (unit === 'Hz' && value >= 1000) return { value: `${Fixed(value / 1000, d === 0 ? 1 : d)}k`, unit };
  return { value: Fixed(value, Math.abs(value) >= 10000 ? 0 : d), unit };
}

/** "30.0 kHz", "6 Hz", "0.50": the read-out as one text. */
export function ReadoutText(r: Readout): string {
  if (!r.unit) return r.value;
  return r.value.endsWith('k') ? `${r.value.slice(0, -1)} k${r.unit}` : `${r.value} ${r.unit}`;
}

/** The entry mode a parameter opens in: the user's choice unless it takes real values only. */
export function EntryModeFor(index: number, preferred: EntryMode): EntryMode {
  return DisplayRowOf(index).rawEntryOnly ? 'raw' : preferred;
}

const kPanelPattern = /^-?\d+$/;
const kNumberPattern = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/;
const kKiloPattern = /^[+-]?(\d+\.?\d*|\.\d+)[kK]$/;

function ParseRealNumber(text: string): number | null {
  if (kNumberPattern.test(text)) return Number(text);
  if (kKiloPattern.test(text)) return Number(text.slice(0, -1)) * 1000;
  return null;
}

export interface TypedValueTarget {
  index: number;
  meta: ParamMeta;
  /** Drawn as 1 - value; typed values are mirrored too. */
  inverted?: boolean;
}

/** The normalized value of a typed text, or null when it is rejected. */
export function ParseTypedValue(text: string, mode: EntryMode, target: TypedValueTarget): number | null {
  const t = text.trim();
  if (t === '') return null;
  const spec: DisplayRow = DisplayRowOf(target.index);
  if (EntryModeFor(target.index, mode) === 'panel') {
    if (!kPanelPattern.test(t)) return null;
    const number = Number(t);
    if (number < 0 || number > 100) return null;
    return target.inverted ? 1 - number / 100 : number / 100;
  }
  const number = ParseRealNumber(t);
  if (number === null || !Number.isFinite(number)) return null;
  if (spec.shownNormalized) return Clamp01(number);
  if (spec.displayCurve) {
    const c = spec.displayCurve;
    return Clamp01(RealToNormalized(number, c.min, c.max, c.curve));
  }
  const { min, max } = target.meta;
  return Clamp01(ParamToNormalized(target.meta, target.inverted ? min + max - number : number));
}

function RangeNumber(v: number): string {
  return Number.isInteger(v) ? String(v) : String(Math.round(v * 100) / 100);
}

/** The hint beside a raw entry: "0-1", the unit, or the range. */
export function RawEntryHint(index: number, meta: ParamMeta): string {
  const spec = DisplayRowOf(index);
  if (spec.shownNormalized) return '0-1';
  if (spec.unit) return spec.unit;
  return `${RangeNumber(meta.min)}-${RangeNumber(meta.max)}`;
}

/** The text an entry starts with: the panel value (0-100) or the read-out's number. */
export function EntryInitialText(index: number, n: number, mode: EntryMode, meta: ParamMeta, hostReal?: number): string {
  if (EntryModeFor(index, mode) === 'panel') return String(Math.round(Clamp01(n) * 100));
  const r = FormatReadout(index, n, meta, hostReal);
  return r.value;
}

const kDefaultWheelStep = 0.02;
const kDefaultFineWheelStep = 0.004;

/** One wheel notch in normalized units: the row's real step over the range, else 0.02 (fine 0.004). */
export function WheelStep(index: number, meta: ParamMeta, fine: boolean): number {
  const spec = DisplayRowOf(index);
  const step = fine ? spec.fineStep : spec.wheelStep;
  const range = meta.max - meta.min;
  if (step === undefined || !(range > 0)) return fine ? kDefaultFineWheelStep : kDefaultWheelStep;
  return step / range;
}

/**
 * The real value a read-out shows for normalized n: through the display curve when the row
 * has one (the ENV-1 times), else through the parameter's curve and range.
 */
export function ReadoutRealValue(index: number, n: number, meta: ParamMeta): number {
  const c = DisplayRowOf(index).displayCurve;
  return c ? NormalizedToReal(n, c.min, c.max, c.curve) : ParamToReal(meta, n);
}

/** The normalized value whose read-out shows `real` (the inverse of ReadoutRealValue). */
export function NormalizedForReadout(index: number, real: number, meta: ParamMeta): number {
  const c = DisplayRowOf(index).displayCurve;
  return Clamp01(c ? RealToNormalized(real, c.min, c.max, c.curve) : ParamToNormalized(meta, real));
}
