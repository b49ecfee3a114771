// The window's size, which the editor's zoom follows, and the room the screen has for it where
// the host measures that (a plug-in host's window).
import { create } from 'zustand';

export interface LayoutState {
  viewportWidth: number;
  viewportHeight: number;
  isNarrowBreakpoint: boolean;
  isResizing: boolean;
  /** The tallest editor the screen has room for, as the host told it; 0 while it has not. */
  screenRoomHeight: number;
  setResizing(resizing: boolean): void;
}

export const kNarrowBreakpoint = 1000;
const kNoWindowSize = { width: 1040, height: 820 };

function Measure(width: number, height: number): Pick<LayoutState, 'viewportWidth' | 'viewportHeight' | 'isNarrowBreakpoint'> {
  return {
    viewportWidth: width,
    viewportHeight: height,
    isNarrowBreakpoint: width < kNarrowBreakpoint,
  };
}

export const useLayoutStore = create<LayoutState>()((set) => ({
  ...Measure(kNoWindowSize.width, kNoWindowSize.height),
  isResizing: false,
  screenRoomHeight: 0,
  setResizing: (resizing) => set({ isResizing: resizing }),
}));

/** Follows the window: after a resize, once per animation frame. Returns the function that stops it. */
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
  return () => {
    win.removeEventListener('resize', onResize);
    if (frame !== 0) win.cancelAnimationFrame(frame);
  };
}
