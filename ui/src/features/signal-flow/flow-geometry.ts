// Where the overlay's lines run between two module panels: the facing sides, a short straight
// line between adjacent panels, lines sharing a side spread along it, and a cubic curve with
// its control points out from each end. Pixels relative to the editor.
import type { FlowConnection, PanelSide } from './flow-connections';

export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface Point {
  x: number;
  y: number;
}

export const kAdjacentAcross = 50;
export const kAdjacentGap = 30;
export const kAdjacentOverlap = 6;
export const kAdjacentInset = 10;
export const kSpreadFirst = 8;
export const kSpreadStep = 14;
export const kSpreadEdgeMargin = 10;
export const kControlMin = 60;
export const kControlMax = 120;
export const kBow = 30;

const kOpposite: Record<PanelSide, PanelSide> = { left: 'right', right: 'left', top: 'bottom', bottom: 'top' };
const kDirection: Record<PanelSide, Point> = {
  left: { x: -1, y: 0 },
  right: { x: 1, y: 0 },
  top: { x: 0, y: -1 },
  bottom: { x: 0, y: 1 },
};

function Centre(r: Rect): Point {
  return { x: r.x + r.w / 2, y: r.y + r.h / 2 };
}

/** The side of `from` that faces `to`: across when the centres are at least as far apart across as down. */
export function FacingSide(from: Rect, to: Rect): PanelSide {
  const a = Centre(from);
  const b = Centre(to);
  const dx = b.x - a.x;
  const dy = b.y - a.y;
  if (Math.abs(dx) >= Math.abs(dy)) return dx >= 0 ? 'right' : 'left';
  return dy >= 0 ? 'bottom' : 'top';
}

export function OppositeSide(side: PanelSide): PanelSide {
  return kOpposite[side];
}

/** Adjacent on `side`: centres within 50 pixels across, a gap under 30 and an overlap of at most 6. */
export function AreAdjacent(from: Rect, to: Rect, side: PanelSide): boolean {
  const a = Centre(from);
  const b = Centre(to);
  const horizontal = side === 'left' || side === 'right';
  const across = horizontal ? Math.abs(a.y - b.y) : Math.abs(a.x - b.x);
  let gap: number;
  if (side === 'right') gap = to.x - (from.x + from.w);
  else if (side === 'left') gap = from.x - (to.x + to.w);
  else if (side === 'bottom') gap = to.y - (from.y + from.h);
  else gap = from.y - (to.y + to.h);
  return across <= kAdjacentAcross && gap < kAdjacentGap && gap >= -kAdjacentOverlap;
}

/** The straight line between adjacent panels, 10 pixels inside their shared lower (or right) edge. */
export function AdjacentLine(from: Rect, to: Rect, side: PanelSide, offset = 0): [Point, Point] {
  if (side === 'left' || side === 'right') {
    const y = Math.min(from.y + from.h, to.y + to.h) - kAdjacentInset + offset;
    const x1 = side === 'right' ? from.x + from.w : from.x;
    const x2 = side === 'right' ? to.x : to.x + to.w;
    return [{ x: x1, y }, { x: x2, y }];
  }
  const x = Math.min(from.x + from.w, to.x + to.w) - kAdjacentInset + offset;
  const y1 = side === 'bottom' ? from.y + from.h : from.y;
  const y2 = side === 'bottom' ? to.y : to.y + to.h;
  return [{ x, y: y1 }, { x, y: y2 }];
}

/**
 * The point on `side` of `rect` for the k-th of the lines using it: (8 + 14k) pixels from the
 * side's centre, outgoing lines to one side of the centre and incoming to the other, at most
 * half the side's length minus 10.
 */
export function AnchorPoint(rect: Rect, side: PanelSide, k: number, outgoing: boolean): Point {
  const horizontal = side === 'top' || side === 'bottom';
  const length = horizontal ? rect.w : rect.h;
  const limit = Math.max(0, length / 2 - kSpreadEdgeMargin);
  const along = Math.min(kSpreadFirst + kSpreadStep * k, limit) * (outgoing ? 1 : -1);
  const c = Centre(rect);
  switch (side) {
    case 'left':
      return { x: rect.x, y: c.y + along };
    case 'right':
      return { x: rect.x + rect.w, y: c.y + along };
    case 'top':
      return { x: c.x + along, y: rect.y };
    case 'bottom':
      return { x: c.x + along, y: rect.y + rect.h };
  }
}

/** The cubic curve from `a` leaving through `sideA` to `b` entering through `sideB`. */
export function CurvePath(a: Point, sideA: PanelSide, b: Point, sideB: PanelSide): string {
  const da = kDirection[sideA];
  const db = kDirection[sideB];
  const along = Math.abs(da.x !== 0 ? b.x - a.x : b.y - a.y);
  const reach = Math.min(kControlMax, Math.max(kControlMin, along / 2));
  const c1 = { x: a.x + da.x * reach, y: a.y + da.y * reach };
  const c2 = { x: b.x + db.x * reach, y: b.y + db.y * reach };
  // Ends that do not point towards each other bow sideways, less as they get further apart.
  const towards = (b.x - a.x) * da.x + (b.y - a.y) * da.y > 0 && (a.x - b.x) * db.x + (a.y - b.y) * db.y > 0;
  if (!towards) {
    const distance = Math.hypot(b.x - a.x, b.y - a.y);
    const bow = kBow * Math.max(0, 1 - distance / kControlMax);
    const nx = -(b.y - a.y) / (distance || 1);
    const ny = (b.x - a.x) / (distance || 1);
    c1.x += nx * bow;
    c1.y += ny * bow;
    c2.x += nx * bow;
    c2.y += ny * bow;
  }
  const f = (p: Point) => `${p.x.toFixed(1)} ${p.y.toFixed(1)}`;
  return `M ${f(a)} C ${f(c1)} ${f(c2)} ${f(b)}`;
}

export interface FlowLine {
  connection: FlowConnection;
  path: string;
  /** The end of the line (the arrow head's tip) and the direction it arrives in. */
  tip: Point;
  arrive: PanelSide;
}

/** Lines for connections between panels with known rectangles; others are left out. */
export function LayoutFlowLines(connections: readonly FlowConnection[], rects: ReadonlyMap<string, Rect>): FlowLine[] {
  interface Planned {
    c: FlowConnection;
    from: Rect;
    to: Rect;
    sideFrom: PanelSide;
    sideTo: PanelSide;
  }
  const planned: Planned[] = [];
  for (const c of connections) {
    const from = rects.get(c.from);
    const to = rects.get(c.to);
    if (!from || !to) continue;
    const sideFrom = c.fromSide ?? FacingSide(from, to);
    planned.push({ c, from, to, sideFrom, sideTo: OppositeSide(sideFrom) });
  }
  // Lines that share a panel side are spread along it, ordered by the other panel's position.
  const uses = new Map<string, { key: Planned; other: Rect; outgoing: boolean }[]>();
  const use = (panel: string, side: PanelSide, key: Planned, other: Rect, outgoing: boolean) => {
    const id = `${panel}|${side}|${outgoing ? 'out' : 'in'}`;
    if (!uses.has(id)) uses.set(id, []);
    uses.get(id)!.push({ key, other, outgoing });
  };
  for (const p of planned) {
    if (!p.c.fromSide && AreAdjacent(p.from, p.to, p.sideFrom)) continue;
    use(p.c.from, p.sideFrom, p, p.to, true);
    use(p.c.to, p.sideTo, p, p.from, false);
  }
  const slot = new Map<string, number>();
  for (const [id, list] of uses) {
    const side = id.split('|')[1] as PanelSide;
    const horizontal = side === 'top' || side === 'bottom';
    list.sort((l, r) => (horizontal ? Centre(l.other).x - Centre(r.other).x : Centre(l.other).y - Centre(r.other).y));
    list.forEach((entry, k) => slot.set(`${id}#${planned.indexOf(entry.key)}`, k));
  }
  const lines: FlowLine[] = [];
  planned.forEach((p, n) => {
    if (!p.c.fromSide && AreAdjacent(p.from, p.to, p.sideFrom)) {
      const [a, b] = AdjacentLine(p.from, p.to, p.sideFrom, p.c.offset ?? 0);
      lines.push({ connection: p.c, path: `M ${a.x.toFixed(1)} ${a.y.toFixed(1)} L ${b.x.toFixed(1)} ${b.y.toFixed(1)}`, tip: b, arrive: p.sideTo });
      return;
    }
    const kFrom = slot.get(`${p.c.from}|${p.sideFrom}|out#${n}`) ?? 0;
    const kTo = slot.get(`${p.c.to}|${p.sideTo}|in#${n}`) ?? 0;
    const a = AnchorPoint(p.from, p.sideFrom, kFrom, true);
    const b = AnchorPoint(p.to, p.sideTo, kTo, false);
    lines.push({ connection: p.c, path: CurvePath(a, p.sideFrom, b, p.sideTo), tip: b, arrive: p.sideTo });
  });
  return lines;
}
