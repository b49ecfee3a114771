// The window's size and the panel scale derived from it: -1 on a small window, 0 at the
// default size, growing with a larger one. Panels interpolate their sizes with it.
import { create } from 'zustand';
import { useBankStore } from './bank-store';

export interface LayoutState {
  viewportWidth: number;
  viewportHeight: number;
  uiScale: number;
  isNarrowBreakpoint: boolean;
  isResizing: boolean;
  setResizing(resizing: boolean): void;
}

export const kNarrowBreakpoint = 1000;
const kNoWindowSize = { width: 1040, height: 820 };

/** The scale for a window of width x height, with the lower tone rendered or not. */
export function UiScale(width: number, height: number, renderedLower: boolean): number {
  const r = renderedLower ? 1080 : 760;
  const i = (width - 940) / 300;
  const a = r - 704;
  const o = height - 704;
  const s = o >= 0 ? o / a : o / Math.max(a, 280);
  return Math.max(Math.min(i, s), -1);
}

function Measure(width: number, height: number): Omit<LayoutState, 'isResizing' | 'setResizing'> {
  return {
    viewportWidth: width,
    viewportHeight: height,
    uiScale: UiScale(width, height, useBankStore.getState().renderedLower),
    isNarrowBreakpoint: width < kNarrowBreakpoint,
  };
}

export const useLayoutStore = create<LayoutState>()((set) => ({
  ...Measure(kNoWindowSize.width, kNoWindowSize.height),
  isResizing: false,
  setResizing: (resizing) => set({ isResizing: resizing }),
}));

/**
 * Follows the window: after a resize, once per animation frame, and whenever the lower tone
 * starts or stops rendering. Returns the function that stops it.
 */
export function InstallLayoutTracking(win: Window): () => void {
  let frame = 0;
  const update = () => {
    frame = 0;
    useLayoutStore.setState(Measure(win.innerWidth, win.innerHeight));
  };
  const onResize = () => {
    if (frame === 0) frame = win.requestAnimationFrame(update);
  };
  update();
  win.addEventListener('resize', onResize);
  const unsubscribe = useBankStore.subscribe((s, prev) => {
    if (s.renderedLower !== prev.renderedLower) update();
  });
  return () => {
    win.removeEventListener('resize', onResize);
    if (frame !== 0) win.cancelAnimationFrame(frame);
    unsubscribe();
  };
}
