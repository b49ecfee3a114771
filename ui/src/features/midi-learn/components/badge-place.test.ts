import { describe, expect, it } from 'vitest';
import { BadgeCentre, kBadgeH, kBadgeW, PlaceBadges, type Rect } from './badge-place';

describe('learn badge placement', () => {
  const bounds: Rect = { x: 0, y: 0, w: 400, h: 300 };
  const box: Rect = { x: 100, y: 100, w: 40, h: 80 };

  it('takes the first free spot on the box edge, inside the view', () => {
    const cases: [string, Rect, Rect[], { x: number; y: number }][] = [
      ['nothing in the way: right edge, mid-height', box, [], { x: 140, y: 140 }],
      ['a choice reaching the right edge: bottom edge', box, [{ x: 110, y: 135, w: 32, h: 10 }], { x: 120, y: 180 }],
      ['right and bottom taken (read-out): top edge', box, [{ x: 110, y: 135, w: 32, h: 10 }, { x: 105, y: 172, w: 30, h: 10 }], { x: 120, y: 100 }],
      ['at the view right edge: the badge stays inside', { x: 360, y: 100, w: 40, h: 80 }, [], { x: 380, y: 180 }],
      ['text all round, the middle free: the middle', box, [{ x: 60, y: 80, w: 120, h: 35 }, { x: 60, y: 165, w: 120, h: 35 }, { x: 60, y: 80, w: 48, h: 120 }, { x: 132, y: 80, w: 48, h: 120 }], { x: 120, y: 140 }],
      ['nowhere free: the spot covering the least text', { x: 100, y: 100, w: 10, h: 10 }, [{ x: 0, y: 0, w: 400, h: 104 }], { x: 105, y: 110 }],
    ];
    for (const [name, b, texts, centre] of cases) expect(BadgeCentre(b, texts, [], bounds), name).toEqual(centre);
  });

  it('keeps two neighbouring badges apart', () => {
    // Two boxes side by side: the first's right-edge badge lies on the second's left edge.
    const left: Rect = { x: 100, y: 100, w: 30, h: 60 };
    const right: Rect = { x: 130, y: 100, w: 30, h: 60 };
    const [a, b] = PlaceBadges([left, right], [], bounds);
    const apart = Math.abs(a.x - b.x) >= kBadgeW || Math.abs(a.y - b.y) >= kBadgeH;
    expect(apart, JSON.stringify([a, b])).toBe(true);
    expect(a).toEqual({ x: 130, y: 130 });
  });
});
