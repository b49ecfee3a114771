// Draws what a view shows of moving values outside React: on each change of its parameters, and
// after each of its commits, so the page always shows the store's values. A host moves values up
// to twelve times a second, and writing the few things that show one costs a fraction of a render.
// A failure while drawing is thrown from the view's next render, so the error screen shows it as
// it shows a failed render.
import { useLayoutEffect, useRef, useState } from 'react';
import { SubscribeParams } from '../stores/param-store';

export interface DirectDrawOptions {
  /**
   * Draws a change a frame after the one that shows it elsewhere (read-outs): WebKitGTK repaints
   * the whole page for an SVG change in the same frame as a layout.
   */
  nextFrame?: boolean;
}

export function useDirectDraw(indices: readonly number[], draw: () => void, { nextFrame = false }: DirectDrawOptions = {}): void {
  const [failure, setFailure] = useState<{ error: unknown } | null>(null);
  if (failure) throw failure.error;
  const latest = useRef(draw);
  const safe = useRef(() => {});
  useLayoutEffect(() => {
    latest.current = draw;
    safe.current = () => {
      try {
        latest.current();
      } catch (error) {
        setFailure({ error });
      }
    };
    safe.current();
  });
  const key = indices.join(',');
  useLayoutEffect(() => {
    let frame = 0;
    const now = () => safe.current();
    const later = () => {
      if (frame !== 0) return;
      frame = requestAnimationFrame(() => {
        frame = requestAnimationFrame(() => {
          frame = 0;
          safe.current();
        });
      });
    };
    const stop = SubscribeParams(key === '' ? [] : key.split(',').map(Number), nextFrame ? later : now);
    return () => {
      stop();
      if (frame !== 0) cancelAnimationFrame(frame);
    };
  }, [key, nextFrame]);
}
