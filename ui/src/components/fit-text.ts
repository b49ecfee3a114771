// Fits the panels' short texts (captions, read-outs, choices) to their boxes: a text wider than
// its box (a narrow column, a long value such as "65.11 Hz") gets a font just small enough,
// never below kMinFitPx times the panel unit, instead of being cut with an ellipsis. Texts are
// fitted after every resize of the editor and whenever one of them changes; all are measured
// before any is changed, so one pass costs one layout.
import { useEffect, useRef, type RefObject } from 'react';

export const kFitSelector = '.hlv-caption, .hlv-readout, .hlv-choice';
/** The smallest fitted font, in pixels at panel unit 1. */
export const kMinFitPx = 8.5;

const kFitted = 'data-fitted';

/** The font size (pixels) at which a text `textWidth` wide at `fontPx` fills `room`; null when it fits. */
export function FittedFontPx(fontPx: number, textWidth: number, room: number, minPx: number): number | null {
  if (!(textWidth > 0) || !(room > 0) || textWidth <= room) return null;
  // A hair under the exact ratio: the browser's rounding must not bring the ellipsis back.
  return Math.max(minPx, Math.floor(((fontPx * room) / textWidth) * 0.995 * 100) / 100);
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
      e.removeAttribute(kFitted);
    }
  }
  const zoom = root.offsetWidth > 0 ? root.getBoundingClientRect().width / root.offsetWidth : 1;
  const unit = parseFloat(getComputedStyle(root).getPropertyValue('--hlv-u')) || 1;
  const range = document.createRange();
  const changes: [HTMLElement, number][] = [];
  for (const e of targets) {
    if (!e.isConnected || e.getClientRects().length === 0) continue;
    range.selectNodeContents(e);
    const font = parseFloat(getComputedStyle(e).fontSize);
    const fitted = FittedFontPx(font, range.getBoundingClientRect().width / zoom, Inner(e, zoom) / zoom, kMinFitPx * unit);
    if (fitted !== null) changes.push([e, fitted]);
  }
  for (const [e, px] of changes) {
    e.style.fontSize = `${px}px`;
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
