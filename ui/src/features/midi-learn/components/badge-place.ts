// Where a learn box's badge goes: the first of a few spots on the box's edge (or its middle) that
// covers no text of the panels (caption, read-out, choice, effect name) and no other badge, so a
// badge never hides what the control is or what it is set to. The spots are tried in one order,
// so a box's badge stays put while the user works.

export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

/** The room a badge needs: three digits of a CC and its frame. */
export const kBadgeW = 24;
export const kBadgeH = 16;

/** Centres to try, as fractions of the box (0 left/top, 1 right/bottom), in order of preference. */
const kSpots: readonly (readonly [number, number])[] = [
  [1, 0.5], // right edge, over the track or dial
  [0.5, 1], // bottom edge
  [0.5, 0], // top edge
  [0, 0.5], // left edge
  [1, 1], // bottom right corner
  [0, 1], // bottom left corner
  [0.5, 0.5], // the middle
];

/** The area two rectangles share. */
function Shared(a: Rect, b: Rect): number {
  const w = Math.min(a.x + a.w, b.x + b.w) - Math.max(a.x, b.x);
  const h = Math.min(a.y + a.h, b.y + b.h) - Math.max(a.y, b.y);
  return w > 0 && h > 0 ? w * h : 0;
}

const BadgeAt = (c: { x: number; y: number }): Rect => ({ x: c.x - kBadgeW / 2, y: c.y - kBadgeH / 2, w: kBadgeW, h: kBadgeH });

/**
 * The centre of `box`'s badge: the first spot inside `bounds` that covers none of `texts` and
 * none of `badges`; where every spot covers something, the one covering the least text, then the
 * least of other badges.
 */
export function BadgeCentre(box: Rect, texts: readonly Rect[], badges: readonly Rect[], bounds: Rect): { x: number; y: number } {
  let best = { x: box.x + box.w, y: box.y + box.h / 2 };
  let bestCost = Infinity;
  for (const [fx, fy] of kSpots) {
    const c = { x: box.x + fx * box.w, y: box.y + fy * box.h };
    const badge = BadgeAt(c);
    const inside = badge.x >= bounds.x && badge.y >= bounds.y && badge.x + badge.w <= bounds.x + bounds.w && badge.y + badge.h <= bounds.y + bounds.h;
    if (!inside) continue;
    // Text hidden weighs far more than badges touching.
    const cost = 1000 * texts.reduce((sum, t) => sum + Shared(badge, t), 0) + badges.reduce((sum, b) => sum + Shared(badge, b), 0);
    if (cost === 0) return c;
    if (cost < bestCost) {
      best = c;
      bestCost = cost;
    }
  }
  return best;
}

/** Places every box's badge in turn, clear of `texts` and of the badges placed before it. */
export function PlaceBadges(boxes: readonly Rect[], texts: readonly Rect[], bounds: Rect): { x: number; y: number }[] {
  const badges: Rect[] = [];
  return boxes.map((box) => {
    const c = BadgeCentre(box, texts, badges, bounds);
    badges.push(BadgeAt(c));
    return c;
  });
}
