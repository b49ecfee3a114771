import { describe, expect, it } from 'vitest';
import { FxBypassIndex, FxParamIndex, FxTypeIndex } from '../../params/param-ids';
import { ChainClipboardText, kChainPasteMaxBytes, ParseChainClipboard, ReorderWrites, SelectionAfterMove, SlotWrites, TypeChangeWrites, type ChainSlot } from './effect-chain';

// Five distinct slots: type 1+s, bypass on odd slots, params s/10 + p/100.
function Chain(): Record<number, number> {
  const values: Record<number, number> = {};
  for (let s = 0; s < 5; s++) {
    values[FxTypeIndex(s)] = (s + 1) / 15;
    values[FxBypassIndex(s)] = s % 2;
    for (let p = 0; p < 8; p++) values[FxParamIndex(s, p)] = s / 10 + p / 100;
  }
  return values;
}

describe('effect chain writes', () => {
  it('a type change writes the type first, then the defaults of the chosen type', () => {
    expect(TypeChangeWrites(0, 10)).toEqual([
      [117, 10 / 15],
      ...[0.5, 0.175, 0.6266, 0.35, 0.5, 0.5, 0.5, 0.15].map((v, p) => [118 + p, v]),
    ]);
    // Digital Chorus: P7 is not one of its knobs and is left alone.
    const writes = TypeChangeWrites(2, 3);
    expect(writes[0]).toEqual([FxTypeIndex(2), 3 / 15]);
    expect(writes.map(([i]) => i)).not.toContain(FxParamIndex(2, 7));
    expect(TypeChangeWrites(1, 0)).toEqual([[FxTypeIndex(1), 0]]);
  });

  it('moving slot 1 to 4 writes only positions 1-4, shifted left', () => {
    const values = Chain();
    const writes = ReorderWrites(values, 0, 3);
    const written = new Set(writes.map(([i]) => i));
    for (let s = 0; s < 5; s++) expect(written.has(FxTypeIndex(s)), `slot ${s}`).toBe(s < 4);
    const types = new Map(writes.filter(([i]) => [117, 126, 135, 144].includes(i)));
    expect([...types.values()].map((v) => Math.round(v * 15))).toEqual([2, 3, 4, 1]);
    expect(writes).toContainEqual([FxParamIndex(3, 2), 0.02]);
    expect(writes).toContainEqual([FxBypassIndex(0), 1]);
  });

  it('skips positions whose content stays the same', () => {
    const values = Chain();
    for (const k of [0, 1]) {
      values[FxTypeIndex(k)] = 4 / 15;
      values[FxBypassIndex(k)] = 0;
      for (let p = 0; p < 8; p++) values[FxParamIndex(k, p)] = 0.3;
    }
    expect(ReorderWrites(values, 0, 1)).toEqual([]);
    expect(ReorderWrites(values, 2, 2)).toEqual([]);
  });

  it.each([
    [0, 0, 3, 3],
    [2, 0, 3, 1],
    [4, 0, 3, 4],
    [1, 3, 1, 2],
    [3, 3, 1, 1],
    [0, 3, 1, 0],
  ])('selection %i follows a move %i -> %i to %i', (selected, from, to, expected) => {
    expect(SelectionAfterMove(selected, from, to)).toBe(expected);
  });
});

describe('chain clipboard', () => {
  it('writes the two-space document of all five slots', () => {
    const text = ChainClipboardText(Chain());
    expect(text.startsWith('{\n  "format": "halvora-effect-chain",\n  "version": 1,\n  "slots": [\n    {\n      "type": 1,\n      "bypass": false,\n      "params": [\n        0,\n')).toBe(true);
    const slots = ParseChainClipboard(text)!;
    expect(slots).toHaveLength(5);
    expect(slots[3]).toEqual({ type: 4, bypass: true, params: Array.from({ length: 8 }, (_, p) => 0.3 + p / 100) });
  });

  it('reads lenient slots: bad params as 0, clamps, rounds, only the first five', () => {
    const doc = {
      format: 'halvora-effect-chain',
      version: 'x',
      slots: [
        { type: 9.6, bypass: 1, params: [2, -1, 'a', null, 0.5] },
        ...Array.from({ length: 6 }, () => ({ type: 99, bypass: true, params: [] })),
      ],
    };
    const slots = ParseChainClipboard(JSON.stringify(doc))!;
    expect(slots).toHaveLength(5);
    expect(slots[0]).toEqual<ChainSlot>({ type: 10, bypass: false, params: [1, 0, 0, 0, 0.5, 0, 0, 0] });
    expect(slots[1]).toEqual<ChainSlot>({ type: 15, bypass: true, params: [0, 0, 0, 0, 0, 0, 0, 0] });
  });

  it.each([
    ['not JSON', 'Brass 1'],
    ['another format', JSON.stringify({ format: 'halvora-module', slots: [{ type: 1, params: [] }] })],
    ['no slots', JSON.stringify({ format: 'halvora-effect-chain', slots: [] })],
    ['slots not an array', JSON.stringify({ format: 'halvora-effect-chain', slots: {} })],
    ['a type that is not finite', '{"format":"halvora-effect-chain","slots":[{"type":"3","params":[]}]}'],
    ['a slot without params', JSON.stringify({ format: 'halvora-effect-chain', slots: [{ type: 1 }] })],
    ['an array document', '[]'],
    ['text over 64 KiB', JSON.stringify({ format: 'halvora-effect-chain', slots: [{ type: 1, params: [] }], pad: 'x'.repeat(kChainPasteMaxBytes) })],
  ])('refuses %s', (_name, text) => {
    expect(ParseChainClipboard(text)).toBeNull();
  });

  it('puts a slot at a position as type, eight values, bypass', () => {
    expect(SlotWrites(4, { type: 5, bypass: true, params: [0, 0, 0, 0, 0, 0, 0, 1] })).toEqual([
      [FxTypeIndex(4), 5 / 15],
      ...Array.from({ length: 8 }, (_, p) => [FxParamIndex(4, p), p === 7 ? 1 : 0]),
      [FxBypassIndex(4), 1],
    ]);
  });
});
