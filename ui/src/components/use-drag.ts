// One pointer drag at a time on an element: movement relative to where it started, and an end
// that always comes, whether the button is released over the page, outside the window (the
// pointer is captured; a move without buttons also ends it), the window loses focus, or the
// control goes away mid-drag.
import { useCallback, useEffect, useLayoutEffect, useRef, type PointerEvent as ReactPointerEvent } from 'react';

export interface DragStart {
  x: number;
  y: number;
  screenX: number;
  screenY: number;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
  target: EventTarget | null;
}

export interface DragCallbacks {
  /** Pointer down; return false to ignore this press. */
  onStart?(start: DragStart): boolean | void;
  /** dx, dy since the start in CSS pixels; `fine` while Ctrl, Meta or Shift is held. */
  onMove(dx: number, dy: number, event: PointerEvent): void;
  /** The drag is over: `moved` is the largest distance reached; `aborted` when no release was seen. */
  onEnd(info: { moved: number; aborted: boolean; event: PointerEvent | null }): void;
}

interface Active {
  pointerId: number;
  start: DragStart;
  moved: number;
  element: Element;
  stop: () => void;
}

export function useDrag(callbacks: DragCallbacks): (event: ReactPointerEvent<Element>) => void {
  const latest = useRef(callbacks);
  useLayoutEffect(() => {
    latest.current = callbacks;
  });
  const active = useRef<Active | null>(null);

  const finish = useCallback((event: PointerEvent | null, aborted: boolean) => {
    const a = active.current;
    if (!a) return;
    active.current = null;
    a.stop();
    try {
      if (a.element.hasPointerCapture?.(a.pointerId)) a.element.releasePointerCapture(a.pointerId);
    } catch {
      // The element may already be gone.
    }
    latest.current.onEnd({ moved: a.moved, aborted, event });
  }, []);

  // A control removed mid-drag still ends its gesture.
  useEffect(() => () => finish(null, true), [finish]);

  return useCallback(
    (event: ReactPointerEvent<Element>) => {
      if (event.button !== 0 || active.current) return;
      const start: DragStart = {
        x: event.clientX,
        y: event.clientY,
        screenX: event.screenX,
        screenY: event.screenY,
        ctrlKey: event.ctrlKey,
        metaKey: event.metaKey,
        shiftKey: event.shiftKey,
        altKey: event.altKey,
        target: event.target,
      };
      if (latest.current.onStart?.(start) === false) return;
      event.preventDefault();
      const element = event.currentTarget;
      const win = element.ownerDocument.defaultView ?? window;
      const pointerId = event.pointerId;
      try {
        element.setPointerCapture(pointerId);
      } catch {
        // Synthetic pointers cannot be captured; the window listeners below still follow them.
      }
      (element as HTMLElement).focus?.({ preventScroll: true });

      const onMove = (e: PointerEvent) => {
        const a = active.current;
        if (!a || e.pointerId !== pointerId) return;
        if (e.buttons === 0 && e.pointerType === 'mouse') {
          finish(e, false); // released where no pointerup reached the page
          return;
        }
        const dx = e.clientX - a.start.x;
        const dy = e.clientY - a.start.y;
        a.moved = Math.max(a.moved, Math.hypot(dx, dy));
        latest.current.onMove(dx, dy, e);
      };
      const onUp = (e: PointerEvent) => {
        if (e.pointerId === pointerId) finish(e, false);
      };
      const onCancel = (e: PointerEvent) => {
        if (e.pointerId === pointerId) finish(e, true);
      };
      const onBlur = () => finish(null, true);
      win.addEventListener('pointermove', onMove, true);
      win.addEventListener('pointerup', onUp, true);
      win.addEventListener('pointercancel', onCancel, true);
      win.addEventListener('blur', onBlur);
      active.current = {
        pointerId,
        start,
        moved: 0,
        element,
        stop: () => {
          win.removeEventListener('pointermove', onMove, true);
          win.removeEventListener('pointerup', onUp, true);
          win.removeEventListener('pointercancel', onCancel, true);
          win.removeEventListener('blur', onBlur);
        },
      };
    },
    [finish],
  );
}

/** Ctrl, Meta or Shift: the fine speed of wheels and knobs. */
export function IsFine(e: { ctrlKey: boolean; metaKey: boolean; shiftKey: boolean }): boolean {
  return e.ctrlKey || e.metaKey || e.shiftKey;
}
