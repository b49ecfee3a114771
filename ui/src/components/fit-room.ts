// Room for texts that fitting cannot make narrow enough: while the face is scaled down its texts
// keep the floor size (editor-scale.ts), and some outgrow the columns laid out for the default
// window. Each module and column is then given, as its minimum width, what its texts need at the
// smallest fitted size, taken from neighbours with width to spare; where a row has too little to
// spare, the room it has is shared out in proportion to what each lacks, and nothing is pushed
// out of its row. Widths are layout pixels.

/** The texts fitting may make smaller; they need their width at the smallest fitted size. */
const kFittedTexts = '.hlv-caption, .hlv-readout, .hlv-choice';
/** Texts drawn at their own size: module and group titles. */
const kWholeTexts = '.hlv-module-title, .hlv-group-title';
const kRoomed = 'data-roomed';

/** What fitting can make of a text at most: its smallest font and closest letters (em). */
export interface FitLimits {
  minPx: number;
  tightestEm: number;
}

// Texts are measured at their smallest (fit-text.ts); what the engine rounds when it lays them
// out again may take a little more.
const kRoundingAllowance = 1.01;

function Px(value: string): number {
  return parseFloat(value) || 0;
}

function FrameH(style: CSSStyleDeclaration): number {
  return Px(style.paddingLeft) + Px(style.paddingRight) + Px(style.borderLeftWidth) + Px(style.borderRightWidth);
}

const Shown = (e: Element) => e.getClientRects().length > 0;

/** An element's need: how much wider it must be for every text in it (negative: to spare). */
interface Need {
  element: HTMLElement;
  width: number;
  /** Its own minimum width (stylesheet or room given before). */
  min: number;
  lack: number;
  /** Set for the items of a row: room is shared out among them. */
  row: Need[] | null;
  /** Anything else with needs inside: each follows its parent's width. */
  inner: Need[];
}

class RoomMeter {
  private readonly range = document.createRange();
  private readonly zoom: number;

  constructor(
    root: HTMLElement,
    private readonly limits: FitLimits,
  ) {
    this.zoom = root.offsetWidth > 0 ? root.getBoundingClientRect().width / root.offsetWidth : 1;
  }

  private Width(e: Element): number {
    return e.getBoundingClientRect().width / this.zoom;
  }

  private TextWidth(e: Element): number {
    this.range.selectNodeContents(e);
    return this.range.getBoundingClientRect().width / this.zoom;
  }

  /** The room a text's box may take: its parent's content width less the box's own frame. */
  private TextRoom(e: HTMLElement, style: CSSStyleDeclaration): number {
    const parent = e.parentElement;
    if (!parent) return this.Width(e) - FrameH(style);
    const content = this.Width(parent) - FrameH(getComputedStyle(parent));
    return content - FrameH(style) - Px(style.marginLeft) - Px(style.marginRight);
  }

  /** How much wider a fitted text's room must be for it at the smallest size (negative: spare). */
  private FittedTextLack(e: HTMLElement): number {
    const style = getComputedStyle(e);
    const font = Px(style.fontSize);
    if (!(font > 0)) return -Infinity;
    const letter = Px(style.letterSpacing) / font;
    const gaps = Math.max(0, [...(e.textContent ?? '')].length - 1);
    const bare = this.TextWidth(e) / font - gaps * letter;
    // At the smallest font and the closest letters (as measured, or scaled to them).
    const letterAtMin = gaps > 0 ? Math.min(letter, this.limits.tightestEm) : letter;
    const least = (bare + gaps * letterAtMin) * this.limits.minPx * kRoundingAllowance;
    return least - this.TextRoom(e, style);
  }

  /** How much wider a title's room must be for its whole text. */
  private WholeTextLack(e: HTMLElement, style: CSSStyleDeclaration): number {
    const text = e.querySelector(':scope > .hlv-title-text') ?? e;
    return this.TextWidth(text) - (this.Width(e) - FrameH(style));
  }

  /**
   * The need of `e`: a control column needs what its neediest text needs, never less than its
   * own minimum width; a row of items what they need together; anything else what its neediest
   * child needs. Null for what holds no text.
   */
  Measure(e: HTMLElement): Need | null {
    const style = getComputedStyle(e);
    const width = this.Width(e);
    const base = { element: e, width, min: Px(style.minWidth), row: null, inner: [] };
    if (e.matches(kWholeTexts)) return { ...base, lack: this.WholeTextLack(e, style) };
    if (e.matches('.hlv-control')) {
      let lack = -Infinity;
      for (const t of e.querySelectorAll<HTMLElement>(kFittedTexts)) if (Shown(t)) lack = Math.max(lack, this.FittedTextLack(t));
      return Number.isFinite(lack) ? { ...base, lack: Math.max(lack, base.min - width) } : null;
    }
    const children: Need[] = [];
    for (const c of e.children) {
      if (!(c instanceof HTMLElement) || !Shown(c)) continue;
      const need = this.Measure(c);
      if (need) children.push(need);
    }
    if (children.length === 0) return null;
    if (style.display === 'flex' && !style.flexDirection.startsWith('column')) {
      return { ...base, lack: children.reduce((sum, c) => sum + c.lack, 0), row: children };
    }
    return { ...base, lack: Math.max(...children.map((c) => c.lack)), inner: children };
  }
}

/**
 * Gives the items of `need` (a row, or what follows its width) their minimum widths, `extra`
 * being the width `need`'s element gains. Items of a row that lack room get it from those with
 * room to spare and from `extra`, in proportion to their lack where there is too little.
 */
function Grant(need: Need, extra: number, mins: Map<HTMLElement, number>): void {
  if (need.row) {
    const lacking = need.row.reduce((sum, c) => sum + Math.max(0, c.lack), 0);
    const spare = need.row.reduce((sum, c) => sum + Math.max(0, -c.lack), 0) + extra;
    const share = lacking > spare ? Math.max(0, spare) / lacking : 1;
    for (const c of need.row) {
      const gain = c.lack > 0 ? c.lack * share : c.lack;
      mins.set(c.element, Math.max(c.min, c.width + gain));
      Grant(c, Math.max(0, gain), mins);
    }
  }
  for (const c of need.inner) Grant(c, extra, mins);
}

/** Drops the minimum widths GiveRoom set. */
export function TakeRoomBack(root: HTMLElement): void {
  for (const e of root.querySelectorAll<HTMLElement>(`[${kRoomed}]`)) {
    e.style.removeProperty('min-width');
    e.removeAttribute(kRoomed);
  }
}

/**
 * Gives every module in a row (and each of its columns) the minimum width its texts need at the
 * smallest fitted size, as far as its row has room, so that the rows' flex layout moves room to
 * where texts lack it. Room given before is kept (a minimum width is never lowered here).
 */
export function GiveRoom(root: HTMLElement, limits: FitLimits): void {
  const meter = new RoomMeter(root, limits);
  const rows = new Set<HTMLElement>();
  for (const m of root.querySelectorAll<HTMLElement>('.hlv-module')) if (m.parentElement && Shown(m)) rows.add(m.parentElement);
  // All are measured before any is changed; a row's own width is fixed.
  const mins = new Map<HTMLElement, number>();
  for (const row of rows) {
    const need = meter.Measure(row);
    if (need) Grant(need, 0, mins);
  }
  for (const [e, min] of mins) {
    e.style.minWidth = `${Math.floor(min * 100) / 100}px`;
    e.setAttribute(kRoomed, '');
  }
}
