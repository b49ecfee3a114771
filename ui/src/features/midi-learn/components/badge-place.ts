// Where a learn box's badge (its CC, "?" or "—") goes: on or beside its own control, inside its
// panel, over no fader thumb's travel, no text, no switch or dial and no other badge, so a player
// sees at once which control a badge belongs to and what the control is. A control with a
// read-out shows its badge in the read-out's place; any other takes the free spot nearest under
// its content (a selector's list, a switch's button), within its own column where there is one.
// Badges are placed in turn, each clear of those before it, and the same controls always give
// the same places.

export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface BadgeRequest {
  /** The control's own rectangle. */
  control: Rect;
  /** What the control shows (caption, list, button): the badge goes as close under it as it can. */
  content: Rect;
  /** The badge stays inside this (the control's panel). */
  panel: Rect;
  /** The control's read-out, which its badge takes the place of; null when it has none. */
  readout: Rect | null;
  /**
   * The cell the control sits in, when the badge must go out of it (an effect slot's tile, whose
   * name and dot fill it): the badge may stand just beside the cell as beside the control.
   */
  cell?: Rect;
}

/** Something a badge must not cover; `owner` (a request's index) may cover its own. */
export interface Blocked {
  rect: Rect;
  owner?: number;
  /** The gap to keep from it (kClearance unless given); 0: the badge may touch it. */
  gap?: number;
}

export interface BadgeSize {
  w: number;
  h: number;
}

// Cost of a spot: its centre's distance from where the badge would best be, plus this much per
// pixel the badge reaches out of its control (beside it rather than on it only where it must).
const kOutsideCost = 4;
/** The gap a badge keeps from what it must not cover. */
const kClearance = 1;

function Shared(a: Rect, b: Rect): number {
  const w = Math.min(a.x + a.w, b.x + b.w) - Math.max(a.x, b.x);
  const h = Math.min(a.y + a.h, b.y + b.h) - Math.max(a.y, b.y);
  return w > 0 && h > 0 ? w * h : 0;
}

/** How far `r` reaches out of `outer`, summed over its four sides. */
function Outside(r: Rect, outer: Rect): number {
  return (
    Math.max(0, outer.x - r.x) + Math.max(0, r.x + r.w - (outer.x + outer.w)) + Math.max(0, outer.y - r.y) + Math.max(0, r.y + r.h - (outer.y + outer.h))
  );
}

/** The badge of one control: a rectangle inside its panel, clear of `blocked` where possible. */
export function PlaceBadge(request: BadgeRequest, index: number, blocked: readonly Blocked[], size: BadgeSize): Rect {
  const { control, content, panel, readout, cell = control } = request;
  // In a read-out's place it takes the read-out's height and at least its width; wider, up to its
  // column's width, where the badge needs more.
  const w = readout ? Math.min(Math.max(size.w, readout.w), Math.max(readout.w, control.w - 2 * kClearance)) : size.w;
  const h = readout ? readout.h : size.h;
  const anchorX = readout ? readout.x + readout.w / 2 : control.x + control.w / 2;
  const anchorY = readout ? readout.y + readout.h / 2 : content.y + content.h + 2 + h / 2;
  // Spots on the control (its cell) or just beside it (with the gap kept), inside the panel, on
  // a one-pixel grid.
  const reach = 2 * kClearance;
  const left = Math.max(panel.x, cell.x - w - reach);
  const right = Math.min(panel.x + panel.w - w, cell.x + cell.w + reach);
  const top = Math.max(panel.y, cell.y - h - reach);
  const bottom = Math.min(panel.y + panel.h - h, cell.y + cell.h + reach);
  const area = { x: left, y: top, w: right - left + w, h: bottom - top + h };
  const near = blocked
    .filter((b) => b.owner !== index)
    .map(({ rect: r, gap = kClearance }) => ({ x: r.x - gap, y: r.y - gap, w: r.w + 2 * gap, h: r.h + 2 * gap }))
    .filter((r) => Shared(r, area) > 0);
  const cost = (x: number, y: number) => Math.hypot(x + w / 2 - anchorX, y + h / 2 - anchorY) + kOutsideCost * Outside({ x, y, w, h }, control);
  const covered = (x: number, y: number) => near.reduce((sum, b) => sum + Shared({ x, y, w, h }, b), 0);
  // The best spot, most often the one it would take with nothing in the way (a read-out's place).
  const ideal = { x: Math.min(right, Math.max(left, anchorX - w / 2)), y: Math.min(bottom, Math.max(top, anchorY - h / 2)) };
  if (covered(ideal.x, ideal.y) === 0 && cost(ideal.x, ideal.y) === cost(anchorX - w / 2, anchorY - h / 2)) return { ...ideal, w, h };
  let best: { x: number; y: number; cost: number } | null = null;
  // Nowhere free (a panel too small for it): the spot covering the least.
  let least: { x: number; y: number; cover: number } | null = null;
  for (let y = top; y <= bottom; y++) {
    for (let x = left; x <= right; x++) {
      const c = cost(x, y);
      if (best !== null && c >= best.cost) continue;
      const cover = covered(x, y);
      if (cover === 0) best = { x, y, cost: c };
      else if (least === null || cover + c / 1000 < least.cover) least = { x, y, cover: cover + c / 1000 };
    }
  }
  if (best) return { x: best.x, y: best.y, w, h };
  if (least) return { x: least.x, y: least.y, w, h };
  return { x: Math.max(panel.x, Math.min(anchorX - w / 2, panel.x + panel.w - w)), y: anchorY - h / 2, w, h };
}

/** Places every control's badge in turn, each clear of `blocked` and of the badges before it. */
export function PlaceBadges(requests: readonly BadgeRequest[], blocked: readonly Blocked[], size: BadgeSize): Rect[] {
  const taken: Blocked[] = [...blocked];
  return requests.map((request, i) => {
    const r = PlaceBadge(request, i, taken, size);
    taken.push({ rect: r });
    return r;
  });
}
