// Keyboard use of the controls. A focused control names the keys it uses in the attribute
// data-page-keys, so the host key forwarding leaves exactly those keys (without Ctrl, Meta or
// Alt) to the page. Arrows step a value: a press begins one gesture, every step (repeats too)
// sets the value, the release ends the gesture.
import { useCallback, useEffect, useLayoutEffect, useRef, type KeyboardEvent as ReactKeyboardEvent } from 'react';
import { useParamStore } from '../stores/param-store';

export const kPageKeysAttribute = 'data-page-keys';
/** Keys of a slider-like control: steps, ten steps, the ends, and Enter for the value entry. */
export const kSliderKeys = 'ArrowUp ArrowDown ArrowLeft ArrowRight PageUp PageDown Home End Enter';
/** Keys of a row of choices. */
export const kChoiceKeys = 'ArrowUp ArrowDown ArrowLeft ArrowRight Home End Enter';
/** Keys of a button. */
export const kButtonKeys = 'Enter';

const kStepKeys: Record<string, number> = { ArrowUp: 1, ArrowRight: 1, ArrowDown: -1, ArrowLeft: -1, PageUp: 10, PageDown: -10 };

export interface KeyStepOptions {
  index: number;
  /** One step in normalized units (fine while Shift is held). */
  step(fine: boolean): number;
  /** Drawn as 1 - value: up still moves the drawn control up. */
  inverted?: boolean;
  /** Called for Enter. */
  onEnter?(): void;
  /** Rounds a stepped value (quantised controls). */
  quantize?(v: number): number;
}

/** Key handlers for a focused control: arrow steps as one gesture while held. */
export function useKeySteps(options: KeyStepOptions) {
  const latest = useRef(options);
  useLayoutEffect(() => {
    latest.current = options;
  });
  const held = useRef<{ index: number; keys: Set<string> } | null>(null);

  const release = useCallback(() => {
    const h = held.current;
    if (!h) return;
    held.current = null;
    useParamStore.getState().endGesture(h.index);
  }, []);
  useEffect(() => release, [release]);

  const onKeyDown = useCallback(
    (e: ReactKeyboardEvent) => {
      if (e.ctrlKey || e.metaKey || e.altKey) return;
      const o = latest.current;
      if (e.key === 'Enter') {
        if (o.onEnter) {
          e.preventDefault();
          o.onEnter();
        }
        return;
      }
      const store = useParamStore.getState();
      const current = store.values[o.index] ?? 0;
      let target: number;
      if (e.key === 'Home' || e.key === 'End') {
        target = (e.key === 'End') !== !!o.inverted ? 1 : 0;
      } else if (kStepKeys[e.key] !== undefined) {
        const direction = kStepKeys[e.key] * (o.inverted ? -1 : 1);
        target = current + direction * o.step(e.shiftKey);
      } else {
        return;
      }
      e.preventDefault();
      target = Math.min(1, Math.max(0, o.quantize ? o.quantize(target) : target));
      if (!held.current || held.current.index !== o.index) {
        release();
        held.current = { index: o.index, keys: new Set() };
        store.beginGesture(o.index);
      }
      held.current.keys.add(e.key);
      if (target !== current) store.setFromUI(o.index, target);
    },
    [release],
  );

  const onKeyUp = useCallback(
    (e: ReactKeyboardEvent) => {
      const h = held.current;
      if (!h) return;
      h.keys.delete(e.key);
      if (h.keys.size === 0) release();
    },
    [release],
  );

  return { onKeyDown, onKeyUp, onBlur: release };
}
