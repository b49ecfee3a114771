// Fits the panels' short texts (captions, read-outs, choices) to their boxes: a text wider than
// its box (a narrow column, a long value such as "65.11 Hz") gets closer letters and, where that
// is not enough, a font just small enough, never below kMinFitPx times the panel unit, instead
// of being cut with an ellipsis. Texts are fitted after every resize or zoom of the editor and
// whenever one of them changes; all are measured before any is changed, so one pass costs one
// layout.
import { useEffect, useRef, type RefObject } from 'react';

export const kFitSelector = '.hlv-caption, .hlv-readout, .hlv-choice';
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

/** Fits these elements of `root` (all of its fit targets when none are given). */
export function FitTexts(root: HTMLElement, elements?: Iterable<HTMLElement>): void {
  const targets = [...(elements ?? root.querySelectorAll<HTMLElement>(kFitSelector))];
  if (targets.length === 0) return;
  // Each starts again from its stylesheet size: a wider column or a shorter value may fit now.
  for (const e of targets) {
    if (e.hasAttribute(kFitted)) {
      e.style.removeProperty('font-size');
      e.style.removeProperty('letter-spacing');
      e.removeAttribute(kFitted);
    }
  }
  const zoom = root.offsetWidth > 0 ? root.getBoundingClientRect().width / root.offsetWidth : 1;
  const unit = parseFloat(getComputedStyle(root).getPropertyValue('--hlv-u')) || 1;
  const range = document.createRange();
  const changes: [HTMLElement, Fit][] = [];
  for (const e of targets) {
    if (!e.isConnected || e.getClientRects().length === 0) continue;
    range.selectNodeContents(e);
    const style = getComputedStyle(e);
    const font = parseFloat(style.fontSize);
    const letter = (parseFloat(style.letterSpacing) || 0) / font; // "normal" is none
    const chars = [...(e.textContent ?? '')].length;
    const fit = FitFor(font, letter, chars, range.getBoundingClientRect().width / zoom, Inner(e, zoom) / zoom, kMinFitPx * unit);
    if (fit !== null) changes.push([e, fit]);
  }
  for (const [e, fit] of changes) {
    e.style.fontSize = `${fit.fontPx}px`;
    e.style.letterSpacing = `${fit.letterEm}em`;
    e.setAttribute(kFitted, '');
  }
}

/**
 * Keeps the texts under `root` fitted: after its size changes and after texts change or appear,
 * once per animation frame. Returns the function that stops it.
 */
export function InstallTextFitting(root: HTMLElement): () => void {
  const win = root.ownerDocument.defaultView ?? window;
  let frame = 0;
  let all = false;
  const pending = new Set<HTMLElement>();
  const run = () => {
    frame = 0;
    if (all) FitTexts(root);
    else FitTexts(root, pending);
    all = false;
    pending.clear();
  };
  const schedule = () => {
    if (frame === 0) frame = win.requestAnimationFrame(run);
  };
  const resize = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(() => ((all = true), schedule()));
  resize?.observe(root);
  // A new zoom on the root (the window's size reaches it a frame after the window grew) comes
  // with a new layout size, which the observer above may never report: a pass can measure the
  // grown window's layout in between, before the zoom takes it back to the size last reported.
  const zoomed = new MutationObserver(() => ((all = true), schedule()));
  zoomed.observe(root, { attributes: true, attributeFilter: ['style'] });
  const mutations = new MutationObserver((records) => {
    for (const r of records) {
      const node = r.target instanceof HTMLElement ? r.target : r.target.parentElement;
      const target = node?.closest<HTMLElement>(kFitSelector);
      if (target) pending.add(target);
      else if (r.type === 'childList') all = true; // panels came or went
    }
    if (all || pending.size > 0) schedule();
  });
  mutations.observe(root, { subtree: true, childList: true, characterData: true });
  all = true;
  schedule();
  // Fonts that arrive late change every width.
  void root.ownerDocument.fonts?.ready.then(() => ((all = true), schedule()));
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
