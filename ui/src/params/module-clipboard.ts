// The module clipboard text: {"format": "halvora-module", "version": 1, "kind", "params":
// [{"id": upper index, "value": normalized}]} written with two-blank indentation, and the
// paste of such a text into a module of the same kind. Values between different parameters
// go through the real values their read-outs show, so a paste reads the same as the copy.
import { kModuleSpecs, type ModuleName } from './module-kinds';
import type { ParamMeta } from './param-meta';
import { ForSide, type ToneSide } from './param-ids';
import { NormalizedForReadout, ReadoutRealValue } from './value-format';

export const kModuleClipboardFormat = 'halvora-module';
export const kModuleClipboardVersion = 1;
/** Longer clipboard texts are refused without parsing them. */
export const kMaxModuleClipboardText = 64 * 1024;

export interface ModuleClipboard {
  kind: string;
  params: { id: number; value: number }[];
}

/** The text a copy writes: the module's parameters on `side`, keyed by upper index. */
export function ModuleClipboardText(name: ModuleName, side: ToneSide, values: Readonly<Record<number, number>>): string {
  const spec = kModuleSpecs[name];
  return JSON.stringify(
    {
      format: kModuleClipboardFormat,
      version: kModuleClipboardVersion,
      kind: spec.kind,
      params: spec.params.map((id) => ({ id, value: values[ForSide(id, side)] ?? 0 })),
    },
    null,
    2,
  );
}

/** The JSON object a clipboard text holds, or null when it holds something else or no JSON. */
export function ParseJsonObject(text: string): Record<string, unknown> | null {
  let doc: unknown;
  try {
    doc = JSON.parse(text);
  } catch {
    return null;
  }
  return typeof doc === 'object' && doc !== null && !Array.isArray(doc) ? (doc as Record<string, unknown>) : null;
}

/** A module clipboard text, or null when it is not one (or longer than 64 KiB). */
export function ParseModuleClipboard(text: string): ModuleClipboard | null {
  if (text.length > kMaxModuleClipboardText) return null;
  const d = ParseJsonObject(text);
  if (!d) return null;
  if (d.format !== kModuleClipboardFormat) return null;
  if (typeof d.kind !== 'string' || d.kind === '' || !Array.isArray(d.params)) return null;
  const params: ModuleClipboard['params'] = [];
  for (const p of d.params) {
    if (typeof p !== 'object' || p === null || Array.isArray(p)) return null;
    const { id, value } = p as Record<string, unknown>;
    if (typeof id !== 'number' || !Number.isFinite(id)) return null;
    params.push({ id, value: typeof value === 'number' && Number.isFinite(value) ? value : 0 });
  }
  return { kind: d.kind, params };
}

/**
 * What pasting `clip` into module `name` on `side` sets: [index, normalized] in order, or null
 * when the kind or the number of parameters differs, or a parameter is unknown.
 */
export function ModulePasteValues(
  clip: ModuleClipboard,
  name: ModuleName,
  side: ToneSide,
  metas: Readonly<Record<number, ParamMeta>>,
): [number, number][] | null {
  const spec = kModuleSpecs[name];
  if (clip.kind !== spec.kind || clip.params.length !== spec.params.length) return null;
  const out: [number, number][] = [];
  for (let k = 0; k < spec.params.length; k++) {
    const upper = spec.params[k];
    const target = ForSide(upper, side);
    const source = clip.params[k];
    const v = Math.min(1, Math.max(0, source.value));
    if (source.id === upper) {
      out.push([target, v]);
      continue;
    }
    const sourceMeta = metas[source.id];
    const targetMeta = metas[target];
    if (!sourceMeta || !targetMeta) return null;
    out.push([target, NormalizedForReadout(target, ReadoutRealValue(source.id, v, sourceMeta), targetMeta)]);
  }
  return out;
}
