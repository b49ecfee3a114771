// Switches with labelled choices, bound by index. Choosing choice t of n that is not the
// current one sends one gesture with the value t / (n - 1); the current choice is the value
// times (n - 1), rounded. A column of LED buttons (a radio group: one Tab stop, arrows move
// the choice), and an on/off push button for the Off/On switches.
import { useRef, type KeyboardEvent, type ReactNode } from 'react';
import { ControlName } from '../params/control-names';
import { DisplayRowOf } from '../params/display-rows';
import { BuildParamModuleId } from '../params/module-ids';
import { useParamStore } from '../stores/param-store';
import type { HintTarget } from '../texts';
import { kButtonKeys, kChoiceKeys, kPageKeysAttribute } from './control-keys';
import { useRegisteredControl } from './control-registry';
import { HintCaption } from './hint-caption';
import { CountRender } from './render-count';
import { useSideIndex } from './tone-side';
import { ChoiceOf, ChoiceValue, useParamValue } from './use-param';
import { WaveGlyph } from './wave-glyphs';

/** Sends choice t of n as one gesture, unless it is the current one. */
export function ChooseOption(index: number, t: number, count: number): void {
  const store = useParamStore.getState();
  if (ChoiceOf(store.values[index] ?? 0, count) === t) return;
  store.setAsGesture(index, ChoiceValue(t, count));
}

export interface SelectorProps {
  index: number;
  caption: ReactNode;
  hint?: HintTarget | null;
  /** The value indices in the order they are listed (default: value order). */
  order?: readonly number[];
  /** Draw the wave glyphs of these labels instead of their texts. */
  glyphs?: boolean;
}

export function Selector({ index: upperIndex, caption, hint, order, glyphs }: SelectorProps) {
  const index = useSideIndex(upperIndex);
  CountRender(`selector:${index}`);
  const value = useParamValue(index);
  const labels = DisplayRowOf(index).labels ?? [];
  const count = labels.length;
  const current = ChoiceOf(value, count);
  const listed = order ?? labels.map((_, k) => k);
  const register = useRegisteredControl<HTMLDivElement>(BuildParamModuleId(index), 'selector');
  const group = useRef<HTMLDivElement>(null);

  const onKeyDown = (e: KeyboardEvent) => {
    if (e.ctrlKey || e.metaKey || e.altKey) return;
    const at = listed.indexOf(current);
    let next = at;
    if (e.key === 'ArrowDown' || e.key === 'ArrowRight') next = Math.min(listed.length - 1, at + 1);
    else if (e.key === 'ArrowUp' || e.key === 'ArrowLeft') next = Math.max(0, at - 1);
    else if (e.key === 'Home') next = 0;
    else if (e.key === 'End') next = listed.length - 1;
    else return;
    e.preventDefault();
    ChooseOption(index, listed[next], count);
    const button = group.current?.querySelectorAll<HTMLElement>('[role="radio"]')[next];
    button?.focus();
  };

  return (
    <div className="hlv-control hlv-selector" data-testid={`param-${index}`} ref={register}>
      <div className="hlv-caption">
        <HintCaption hint={hint === null ? undefined : (hint ?? index)}>{caption}</HintCaption>
      </div>
      <div
        ref={group}
        className="hlv-choices"
        role="radiogroup"
        aria-label={ControlName(index)}
        onKeyDown={onKeyDown}
      >
        {listed.map((t) => (
          <button
            key={t}
            type="button"
            role="radio"
            aria-checked={t === current}
            aria-label={labels[t]}
            title={glyphs ? labels[t] : undefined}
            tabIndex={t === current ? 0 : -1}
            className="hlv-choice"
            data-choice={t}
            {...{ [kPageKeysAttribute]: kChoiceKeys }}
            onClick={() => ChooseOption(index, t, count)}
          >
            <span className="hlv-led" />
            {glyphs ? <WaveGlyph label={labels[t]} /> : <span>{labels[t]}</span>}
          </button>
        ))}
      </div>
    </div>
  );
}

export interface SwitchProps {
  index: number;
  caption: ReactNode;
  hint?: HintTarget | null;
}

/** An Off/On switch (labels "Off", "On" or "On", "Off"): one press flips it. */
export function Switch({ index: upperIndex, caption, hint }: SwitchProps) {
  const index = useSideIndex(upperIndex);
  CountRender(`switch:${index}`);
  const value = useParamValue(index);
  const labels = DisplayRowOf(index).labels ?? ['Off', 'On'];
  const current = ChoiceOf(value, labels.length);
  const on = labels[current] === 'On';
  const register = useRegisteredControl<HTMLDivElement>(BuildParamModuleId(index), 'switch');
  return (
    <div className="hlv-control hlv-switch" data-testid={`param-${index}`} ref={register}>
      <div className="hlv-caption">
        <HintCaption hint={hint === null ? undefined : (hint ?? index)}>{caption}</HintCaption>
      </div>
      <button
        type="button"
        role="switch"
        aria-checked={on}
        aria-label={ControlName(index)}
        className="hlv-switch-button"
        {...{ [kPageKeysAttribute]: kButtonKeys }}
        onClick={() => ChooseOption(index, labels.length - 1 - current, labels.length)}
      >
        <span className={`hlv-led${on ? ' hlv-on' : ''}`} />
        <span>{on ? 'ON' : 'OFF'}</span>
      </button>
    </div>
  );
}
