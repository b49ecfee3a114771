// Normalized (0..1) <-> real values through a parameter's curve and range: the 23 sampled
// tables (21 points at x = 0, 5, ..., 100), and the formula curves log, cube, square and
// lfo2Rate. A parameter without a curve is linear.
import { kCurveTables, type CurveName } from './curve-tables.generated';
import type { Curve } from './display-rows';

/** Tables interpolated geometrically between rising positive points (cutoffs and LFO rate). */
const kGeometricCurves: ReadonlySet<CurveName> = new Set(['hpfCutoff', 'lfo1Rate', 'vcfCutoff']);
const kTableStep = 5; // x distance between points
const kLfo2RateExponent = 0.33;

function Clamp(v: number, lo: number, hi: number): number {
  return v < lo ? lo : v > hi ? hi : v;
}

function IsTable(curve: Curve): curve is CurveName {
  return Object.prototype.hasOwnProperty.call(kCurveTables, curve);
}

function TableToReal(name: CurveName, n: number, min: number, max: number): number {
  const ys: readonly number[] = kCurveTables[name];
  const a = 100 * Clamp(n, 0, 1);
  // The first point whose x >= a closes the segment. At a = 0 that is the first point, which
  // has no previous one: its own y is the value.
  for (let k = 0; k < ys.length; k++) {
    if (k * kTableStep >= a) {
      if (k === 0) return Clamp(ys[0], min, max);
      const y0 = ys[k - 1];
      const y1 = ys[k];
      const u = (a - (k - 1) * kTableStep) / kTableStep;
      const y = kGeometricCurves.has(name) && y1 > y0 && y0 > 0 ? y0 * Math.pow(y1 / y0, u) : y0 + u * (y1 - y0);
      return Clamp(y, min, max);
    }
  }
  return Clamp(ys[ys.length - 1], min, max); // only for a value that is not a number
}

function TableToNormalized(name: CurveName, value: number, min: number, max: number): number {
  const ys: readonly number[] = kCurveTables[name];
  const v = Clamp(value, min, max);
  const rising = ys.every((y, k) => k === 0 || y >= ys[k - 1]);
  if (rising) {
    if (v <= ys[0]) return 0;
    if (v >= ys[ys.length - 1]) return 1;
  }
  for (let k = 1; k < ys.length; k++) {
    const y0 = ys[k - 1];
    const y1 = ys[k];
    if (y0 === y1 || v < Math.min(y0, y1) || v > Math.max(y0, y1)) continue;
    const f =
      kGeometricCurves.has(name) && y1 > y0 && y0 > 0 && v > 0
        ? Math.log(v / y0) / Math.log(y1 / y0)
        : (v - y0) / (y1 - y0);
    return Clamp(((k - 1) * kTableStep + f * kTableStep) / 100, 0, 1);
  }
  // Outside every segment: the point nearest in y (the earliest on a tie).
  let best = 0;
  for (let k = 1; k < ys.length; k++) if (Math.abs(ys[k] - v) < Math.abs(ys[best] - v)) best = k;
  return (best * kTableStep) / 100;
}

/** The real value of normalized n (clamped to 0..1) through the curve over min..max. */
export function NormalizedToReal(n: number, min: number, max: number, curve?: Curve): number {
  const c = Clamp(n, 0, 1);
  if (curve && IsTable(curve)) return TableToReal(curve, n, min, max);
  const logFits = min > 0 && max > min;
  switch (curve) {
    case 'log':
      if (logFits) return min * Math.pow(max / min, c);
      break;
    case 'lfo2Rate':
      if (logFits) return min * Math.pow(max / min, Math.pow(c, kLfo2RateExponent));
      break;
    case 'cube':
      return min + (max - min) * c * c * c;
    case 'square':
      return min + (max - min) * c * c;
  }
  return min + (max - min) * c;
}

/** The normalized value (0..1) of real value v through the curve over min..max. */
export function RealToNormalized(v: number, min: number, max: number, curve?: Curve): number {
  if (curve && IsTable(curve)) return TableToNormalized(curve, v, min, max);
  if (!(max - min > 0)) return 0;
  const linear = Clamp((v - min) / (max - min), 0, 1);
  const logFits = min > 0 && max > min && v > 0;
  switch (curve) {
    case 'log':
      if (logFits) return Clamp(Math.log(v / min) / Math.log(max / min), 0, 1);
      break;
    case 'lfo2Rate':
      if (logFits) return Math.pow(Clamp(Math.log(v / min) / Math.log(max / min), 0, 1), 1 / kLfo2RateExponent);
      break;
    case 'cube':
      return Math.cbrt(linear);
    case 'square':
      return Math.sqrt(linear);
  }
  return Number.isNaN(linear) ? 0 : linear;
}
