// The native side's schema entry of one parameter (tag -1): range, default and kinds, and the
// conversions that combine it with the page's display row.
import { DisplayRowOf } from './display-rows';
import { kNumParams } from './param-ids';
import { NormalizedToReal, RealToNormalized } from './value-curves';

export interface ParamMeta {
  id: number;
  name: string;
  type: string; // "bool", "int", "enum" or "float"
  min: number;
  max: number;
  default: number;
  /** The native side's own normalized default; a table curve's inverse may not land on it. */
  defaultNormalized?: number;
  /** The native display kind (0 plain, 1 cutoff and rate, 6 envelope time). */
  displayType?: number | string;
  rate?: string;
}

function FiniteNumber(v: unknown): number | null {
  return typeof v === 'number' && Number.isFinite(v) ? v : null;
}

/** A schema entry as sent by the host, or null when it cannot describe a parameter. */
export function ParseParamMeta(entry: unknown): ParamMeta | null {
  if (typeof entry !== 'object' || entry === null) return null;
  const e = entry as Record<string, unknown>;
  const id = FiniteNumber(e.id);
  const min = FiniteNumber(e.min);
  const max = FiniteNumber(e.max);
  const def = FiniteNumber(e.default);
  if (id === null || !Number.isInteger(id) || id < 0 || id >= kNumParams) return null;
  if (min === null || max === null || def === null) return null;
  const defNorm = FiniteNumber(e.default_normalized);
  const display = typeof e.display_type === 'string' ? e.display_type : FiniteNumber(e.display_type);
  return {
    id,
    name: typeof e.name === 'string' ? e.name : '',
    type: typeof e.type === 'string' ? e.type : 'float',
    min,
    max,
    default: def,
    defaultNormalized: defNorm !== null && defNorm >= 0 && defNorm <= 1 ? defNorm : undefined,
    displayType: display ?? undefined,
    rate: typeof e.rate === 'string' ? e.rate : undefined,
  };
}

/** Real value of a normalized one, through the parameter's curve and schema range. */
export function ParamToReal(meta: ParamMeta, normalized: number): number {
  return NormalizedToReal(normalized, meta.min, meta.max, DisplayRowOf(meta.id).curve);
}

/** Normalized value of a real one, through the parameter's curve and schema range. */
export function ParamToNormalized(meta: ParamMeta, real: number): number {
  return RealToNormalized(real, meta.min, meta.max, DisplayRowOf(meta.id).curve);
}

/** Where a reset lands: the native side's normalized default when it sent one. */
export function DefaultNormalized(meta: ParamMeta): number {
  return meta.defaultNormalized ?? ParamToNormalized(meta, meta.default);
}

/** Number of choices of a switch parameter (its plain range counts whole steps). */
export function ChoiceCount(meta: ParamMeta): number {
  return Math.round(meta.max - meta.min) + 1;
}
