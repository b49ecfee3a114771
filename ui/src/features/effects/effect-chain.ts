// The chain as the panel reads and writes it: slot parameter indices, the chain clipboard
// document, the writes of a type change and of a reorder. Pure functions over value arrays.
import {
  FxBypassIndex,
  FxParamIndex,
  FxTypeFromNormalized,
  FxTypeIndex,
  FxTypeToNormalized,
  kFxSlotCount,
  kFxSlotParamCount,
} from '../../params/param-ids';
import { ParseJsonObject } from '../../params/module-clipboard';
import { EffectTypeOf } from './effect-catalog';

export const kChainFormat = 'halvora-effect-chain';
/** Pasted text longer than this is refused unparsed. */
export const kChainPasteMaxBytes = 64 * 1024;

export interface ChainSlot {
  type: number;
  bypass: boolean;
  params: number[];
}

type Values = Readonly<Record<number, number>>;
const Clamp01 = (v: number) => (Number.isFinite(v) ? Math.min(1, Math.max(0, v)) : 0);

export function ReadSlot(values: Values, slot: number): ChainSlot {
  return {
    type: FxTypeFromNormalized(values[FxTypeIndex(slot)] ?? 0),
    bypass: Math.round(values[FxBypassIndex(slot)] ?? 0) >= 1,
    params: Array.from({ length: kFxSlotParamCount }, (_, p) => Clamp01(values[FxParamIndex(slot, p)] ?? 0)),
  };
}

export function ReadChain(values: Values): ChainSlot[] {
  return Array.from({ length: kFxSlotCount }, (_, s) => ReadSlot(values, s));
}

export function ChainClipboardText(values: Values): string {
  return JSON.stringify({ format: kChainFormat, version: 1, slots: ReadChain(values) }, null, 2);
}

/** The slots of a pasted text (at most five), or null when it is refused. */
export function ParseChainClipboard(text: string): ChainSlot[] | null {
  if (new TextEncoder().encode(text).length > kChainPasteMaxBytes) return null;
  const doc = ParseJsonObject(text);
  if (!doc) return null;
  const { format, slots } = doc;
  if (format !== kChainFormat || !Array.isArray(slots) || slots.length === 0) return null;
  const out: ChainSlot[] = [];
  for (const raw of slots) {
    if (typeof raw !== 'object' || raw === null) return null;
    const { type, params, bypass } = raw as { type?: unknown; params?: unknown; bypass?: unknown };
    if (typeof type !== 'number' || !Number.isFinite(type) || !Array.isArray(params)) return null;
    if (out.length >= kFxSlotCount) continue;
    out.push({
      type: Math.min(15, Math.max(0, Math.round(type))),
      bypass: bypass === true,
      params: Array.from({ length: kFxSlotParamCount }, (_, p) => {
        const v: unknown = params[p];
        return typeof v === 'number' ? Clamp01(v) : 0;
      }),
    });
  }
  return out;
}

/** The writes that put a slot's content at a position: type, the eight values, bypass. */
export function SlotWrites(position: number, content: ChainSlot): [number, number][] {
  return [
    [FxTypeIndex(position), FxTypeToNormalized(content.type)],
    ...content.params.map((v, p): [number, number] => [FxParamIndex(position, p), v]),
    [FxBypassIndex(position), content.bypass ? 1 : 0],
  ];
}

/** A type change: the type first, then every knob of the new type to its default. */
export function TypeChangeWrites(slot: number, id: number): [number, number][] {
  return [[FxTypeIndex(slot), FxTypeToNormalized(id)], ...EffectTypeOf(id).knobs.map((k): [number, number] => [FxParamIndex(slot, k.paramOffset), k.defaultValue])];
}

function SameSlot(a: ChainSlot, b: ChainSlot): boolean {
  return a.type === b.type && a.bypass === b.bypass && a.params.every((v, p) => v === b.params[p]);
}

/** Moving slot `from` to `to`: the writes of the positions whose content changes. */
export function ReorderWrites(values: Values, from: number, to: number): [number, number][] {
  const before = ReadChain(values);
  const after = [...before];
  const [moved] = after.splice(from, 1);
  if (!moved) return [];
  after.splice(to, 0, moved);
  return after.flatMap((content, position) => (SameSlot(content, before[position]!) ? [] : SlotWrites(position, content)));
}

/** Where the selection goes when slot `from` moves to `to`. */
export function SelectionAfterMove(selected: number, from: number, to: number): number {
  if (selected === from) return to;
  if (from < selected && selected <= to) return selected - 1;
  if (to <= selected && selected < from) return selected + 1;
  return selected;
}

/** The learn target of the knob shown at 0-based position q of slot s: 118 + 9s + q. */
export function ShownKnobLearnTarget(slot: number, position: number): number {
  return FxParamIndex(slot, position);
}
