// Fits the panels' short texts (captions, read-outs, choices) to their boxes: a text wider than
// its box (a narrow column, a long value such as "65.11 Hz") gets closer letters and, where that
// is not enough, a font just small enough, never below kMinFitPx times the panel unit, instead
// of being cut with an ellipsis. Texts are fitted after every resize or zoom of the editor and
// whenever one of them changes; all are measured before any is changed, so one pass costs one
// layout.
import { useEffect, useRef, type RefObject } from 'react';
import { GiveRoom, TakeRoomBack, type FitLimits } from './fit-room';

export const kFitSelector = '.hlv-caption, .hlv-readout, .hlv-choice';
/** An overlay over the panels marks itself with this: what changes in it fits nothing again. */
export const kFitIgnore = 'data-fit-ignore';
/** What takes room in the panels' layout. */
const kLayoutSelector = '.hlv-module, .hlv-control, .hlv-row';
/** The smallest fitted font, in pixels at panel unit 1. */
export const kMinFitPx = 8.5;

const kFitted = 'data-fitted';

/** How a text is fitted: its font size (pixels) and letter spacing (em). */
export interface Fit {
  fontPx: number;
  letterEm: number;
}

/** The tightest letter spacing fitting may use before it makes the font smaller. */
export const kTightestLetterEm = -0.05;

/**
 * How a text `textWidth` wide, of `chars` characters at `fontPx` and `letterEm`, fills `room`:
 * first closer letters (down to kTightestLetterEm), then a smaller font (down to `minPx`);
 * null when it fits as it is.
 */
export function FitFor(fontPx: number, letterEm: number, chars: number, textWidth: number, room: number, minPx: number): Fit | null {
  if (!(textWidth > 0) || !(room > 0) || textWidth <= room) return null;
  const gaps = Math.max(0, chars - 1);
  // Width per pixel of font, the letter spacing taken out.
  const bare = textWidth / fontPx - gaps * letterEm;
  // A hair under the exact fit: the browser's rounding must not bring the ellipsis back.
  const target = room * 0.995;
  if (gaps > 0) {
    const letter = (target / fontPx - bare) / gaps;
    if (letter >= kTightestLetterEm) return { fontPx, letterEm: Math.floor(letter * 1000) / 1000 };
  }
  const letter = gaps > 0 ? kTightestLetterEm : letterEm;
  const font = Math.max(minPx, Math.floor((target / (bare + gaps * letter)) * 100) / 100);
  return { fontPx: font, letterEm: letter };
}

function Inner(e: HTMLElement, zoom: number): number {
  const s = getComputedStyle(e);
  const frame = ['paddingLeft', 'paddingRight', 'borderLeftWidth', 'borderRightWidth'] as const;
  return e.getBoundingClientRect().width - zoom * frame.reduce((sum, k) => sum + (parseFloat(s[k]) || 0), 0);
}

/** Fitting passes at most: a text's width does not follow its font size exactly (glyph widths
 * are rounded at small sizes), so each fitted text is measured again and, while still too wide,
 * fitted again from what it now measures. */
const kFitPasses = 4;

/** Rounds of giving room at most (GiveRoom). */
const kRoomRounds = 3;

/** Narrower than its parent lets it be by this much (viewport pixels, two steps of the grid
 * engines lay boxes out on), a box is sized to its text. */
const kUnconstrainedPx = 2 / 64;

/** Whether `e` (width max-content, at most its parent's) is narrower than its parent allows. */
function SizedToText(e: HTMLElement): boolean {
  const parent = e.parentElement;
  if (!parent) return false;
  const ps = getComputedStyle(parent);
  const frame = ['paddingLeft', 'paddingRight', 'borderLeftWidth', 'borderRightWidth'] as const;
  const zoom = parent.offsetWidth > 0 ? parent.getBoundingClientRect().width / parent.offsetWidth : 1;
  const room = parent.getBoundingClientRect().width - zoom * frame.reduce((sum, k) => sum + (parseFloat(ps[k]) || 0), 0);
  return e.getBoundingClientRect().width + kUnconstrainedPx < room;
}

/** How far fitting may go under `root`: its smallest font is never below kMinFitPx times the panel
 * unit, nor below the face's text floor while it is scaled down (editor-scale.ts). */
function LimitsOf(root: HTMLElement): FitLimits & { lastResortPx: number } {
  const style = getComputedStyle(root);
  const unit = parseFloat(style.getPropertyValue('--hlv-u')) || 1;
  const floor = parseFloat(style.getPropertyValue('--hlv-text-floor')) || 0;
  return { minPx: Math.max(kMinFitPx * unit, floor), tightestEm: kTightestLetterEm, lastResortPx: kMinFitPx * unit };
}

/**
 * Fits these elements of `root` (all of its fit targets when none are given). Returns the texts
 * that still do not fit at the smallest font with the closest letters: their columns lack room.
 */
export function FitTexts(root: HTMLElement, elements?: Iterable<HTMLElement>, minPx = LimitsOf(root).minPx): HTMLElement[] {
  const targets = [...(elements ?? root.querySelectorAll<HTMLElement>(kFitSelector))];
  if (targets.length === 0) return [];
  // Each starts again from its stylesheet size: a wider column or a shorter value may fit now.
  for (const e of targets) {
    if (e.hasAttribute(kFitted)) {
      e.style.removeProperty('font-size');
      e.style.removeProperty('letter-spacing');
      e.removeAttribute(kFitted);
    }
  }
  const zoom = root.offsetWidth > 0 ? root.getBoundingClientRect().width / root.offsetWidth : 1;
  const range = document.createRange();
  let pending = targets.filter((e) => e.isConnected && e.getClientRects().length > 0);
  const unfit: HTMLElement[] = [];
  for (let pass = 0; pass < kFitPasses && pending.length > 0; pass++) {
    // All are measured before any is changed, so one pass costs one layout.
    const changes: [HTMLElement, Fit][] = [];
    for (const e of pending) {
      range.selectNodeContents(e);
      const style = getComputedStyle(e);
      const font = parseFloat(style.fontSize);
      const letter = (parseFloat(style.letterSpacing) || 0) / font; // "normal" is none
      const chars = [...(e.textContent ?? '')].length;
      // A box the engine sized to its text holds it, though its frame, measured from the style,
      // may come out a hair wider than drawn (edges lie on a grid of 1/64 pixel).
      if (SizedToText(e)) continue;
      const fit = FitFor(font, letter, chars, range.getBoundingClientRect().width / zoom, Inner(e, zoom) / zoom, minPx);
      if (fit === null) continue;
      // Already as small and close as fitting goes: only more room helps.
      if (Math.abs(fit.fontPx - font) < 0.005 && Math.abs(fit.letterEm - letter) < 0.0005) unfit.push(e);
      else changes.push([e, fit]);
    }
    for (const [e, fit] of changes) {
      e.style.fontSize = `${fit.fontPx}px`;
      e.style.letterSpacing = `${fit.letterEm}em`;
      e.setAttribute(kFitted, '');
    }
    pending = changes.map(([e]) => e);
  }
  return unfit;
}

/**
 * Keeps the texts under `root` fitted: after its size changes and after texts change or appear,
 * once per animation frame. Returns the function that stops it.
 */
export function InstallTextFitting(root: HTMLElement): () => void {
  const win = root.ownerDocument.defaultView ?? window;
  let frame = 0;
  // Every text is fitted again: controls came or went.
  let all = false;
  // Every text is fitted again only when the layout they were fitted to changed: the root's size,
  // zoom or style, or the fonts. A new editor hears of its first size, its style and its fonts
  // once more after its first pass, each a full pass of several layouts with nothing to change.
  let layoutMayHaveChanged = false;
  let fittedLayout = '';
  const pending = new Set<HTMLElement>();
  const layoutKey = () => {
    const box = root.getBoundingClientRect();
    const fonts = root.ownerDocument.fonts?.status ?? '';
    return `${box.width}x${box.height} ${root.offsetWidth}x${root.offsetHeight} ${fonts} ${root.getAttribute('style') ?? ''}`;
  };
  const run = () => {
    frame = 0;
    if (!all && layoutMayHaveChanged && layoutKey() !== fittedLayout) all = true;
    layoutMayHaveChanged = false;
    if (all) TakeRoomBack(root);
    const unfit = all ? FitTexts(root) : FitTexts(root, pending);
    // The layout gives the columns of texts that still do not fit their room, then all are
    // fitted again in it; a second or third round adds what the engine's rounding still took.
    // Where a row has no more room to give (long values in a small window), what still does not
    // fit goes below the floor rather than being cut.
    if (unfit.length > 0) {
      TakeRoomBack(root);
      const limits = LimitsOf(root);
      let left = unfit;
      for (let round = 0; round < kRoomRounds && left.length > 0; round++) {
        // What each text needs is measured with it at its smallest.
        for (const e of root.querySelectorAll<HTMLElement>(kFitSelector)) {
          e.style.fontSize = `${limits.minPx}px`;
          e.style.letterSpacing = `${limits.tightestEm}em`;
          e.setAttribute(kFitted, '');
        }
        GiveRoom(root, limits);
        left = FitTexts(root);
      }
      if (left.length > 0) FitTexts(root, left, limits.lastResortPx);
    }
    if (all) fittedLayout = layoutKey();
    all = false;
    pending.clear();
  };
  const layoutChanged = () => {
    layoutMayHaveChanged = true;
    schedule();
  };
  const schedule = () => {
    if (frame === 0) frame = win.requestAnimationFrame(run);
  };
  const resize = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(layoutChanged);
  resize?.observe(root);
  // A new zoom on the root (the window's size reaches it a frame after the window grew) comes
  // with a new layout size, which the observer above may never report: a pass can measure the
  // grown window's layout in between, before the zoom takes it back to the size last reported.
  const zoomed = new MutationObserver(layoutChanged);
  zoomed.observe(root, { attributes: true, attributeFilter: ['style'] });
  // Controls or panels that came or went change the layout: every text is fitted again. New texts
  // alone are fitted by themselves; what happens inside an overlay (MIDI-learn boxes, flow lines)
  // is not the panels' business.
  const changed = (nodes: NodeList) => {
    for (const n of nodes) {
      if (!(n instanceof Element)) continue;
      if (n.matches(kLayoutSelector) || n.querySelector(kLayoutSelector)) {
        all = true;
        return;
      }
      if (n instanceof HTMLElement && n.matches(kFitSelector)) pending.add(n);
      for (const t of n.querySelectorAll<HTMLElement>(kFitSelector)) pending.add(t);
    }
  };
  const mutations = new MutationObserver((records) => {
    for (const r of records) {
      const node = r.target instanceof Element ? r.target : r.target.parentElement;
      if (node?.closest(`[${kFitIgnore}]`)) continue;
      const target = node?.closest<HTMLElement>(kFitSelector);
      if (target) pending.add(target);
      else if (r.type === 'childList') {
        changed(r.addedNodes);
        changed(r.removedNodes);
      }
    }
    for (const e of pending) if (!e.isConnected) pending.delete(e);
    if (all || pending.size > 0) schedule();
  });
  // A read-out's text changes inside a layer that does not size it; its box changes with its
  // sizing copy (readout-text.tsx).
  mutations.observe(root, { subtree: true, childList: true, characterData: true, attributes: true, attributeFilter: ['data-size'] });
  all = true;
  schedule();
  // Fonts that arrive late change every width.
  void root.ownerDocument.fonts?.ready.then(layoutChanged);
  return () => {
    resize?.disconnect();
    zoomed.disconnect();
    mutations.disconnect();
    if (frame !== 0) win.cancelAnimationFrame(frame);
  };
}

/** The hook form: fits the texts of the element the returned ref is given to. */
export function useTextFitting<T extends HTMLElement>(): RefObject<T | null> {
  const ref = useRef<T | null>(null);
  useEffect(() => (ref.current ? InstallTextFitting(ref.current) : undefined), []);
  return ref;
}
