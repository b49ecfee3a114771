// Mouse-wheel notches on an element: one notch per event, up or down, fine with Ctrl, Meta or
// Shift. The listener is not passive, so the page never scrolls under a control.
import { useCallback, useLayoutEffect, useRef } from 'react';

export type WheelNotch = (direction: 1 | -1, fine: boolean) => void;

export function useWheelNotches<T extends HTMLElement>(onNotch: WheelNotch): (element: T | null) => void {
  const latest = useRef(onNotch);
  useLayoutEffect(() => {
    latest.current = onNotch;
  });
  const detach = useRef<(() => void) | null>(null);
  return useCallback((element: T | null) => {
    detach.current?.();
    detach.current = null;
    if (!element) return;
    const onWheel = (e: WheelEvent) => {
      // Shift turns a vertical wheel into a horizontal one in some browsers.
      const delta = e.deltaY !== 0 ? e.deltaY : e.deltaX;
      e.preventDefault();
      if (delta === 0) return;
      latest.current(delta < 0 ? 1 : -1, e.ctrlKey || e.metaKey || e.shiftKey);
    };
    element.addEventListener('wheel', onWheel, { passive: false });
    detach.current = () => element.removeEventListener('wheel', onWheel);
  }, []);
}
