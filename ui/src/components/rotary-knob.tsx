// The rotary knob, bound by index: pointer down begins the gesture, 200 pixels of vertical
// movement cover the range (a fifth of that speed with Ctrl, Meta or Shift) after a dead zone
// of 3 pixels, release ends it. Ctrl/Meta-click sets the default, a double click opens the
// value entry (not for knobs with a list of options); the wheel steps 0.02 (fine 0.004).
import { useCallback, useRef, useState, type ReactNode } from 'react';
import { ControlName } from '../params/control-names';
import { DisplayRowOf } from '../params/display-rows';
import { BuildParamModuleId } from '../params/module-ids';
import { DefaultNormalized } from '../params/param-meta';
import { useParamStore } from '../stores/param-store';
import type { HintTarget } from '../texts';
import { kPageKeysAttribute, kSliderKeys, useKeySteps } from './control-keys';
import { useRegisteredControl } from './control-registry';
import { HintCaption } from './hint-caption';
import { ReadoutSize, ReadoutText, kReadoutSizeAttribute } from './readout-text';
import { CountRender } from './render-count';
import { useSideIndex } from './tone-side';
import { IsFine, useDrag } from './use-drag';
import { useParamMeta, useParamValue, useReadoutText } from './use-param';
import { useWheelNotches } from './use-wheel';
import { ValueEntry, type CustomEntry } from './value-entry';
import { kDoubleClickMs, kDoubleClickSlop } from './vertical-fader';

export const kKnobRangePixels = 200;
export const kKnobFineFactor = 0.2;
export const kKnobDeadZone = 3;
export const kKnobWheelStep = 0.02;
export const kKnobFineWheelStep = 0.004;

/** A knob whose display comes from elsewhere than its parameter's schema (the effect knobs). */
export interface KnobDisplay {
  moduleId: string;
  learnTarget: number;
  readout(normalized: number): string;
  enumerated: boolean;
  bipolar: boolean;
  /** Where Ctrl/Meta-click puts the knob. */
  defaultValue: number;
  entry: CustomEntry;
}

export interface KnobProps {
  index: number;
  caption: ReactNode;
  hint?: HintTarget | null;
  inverted?: boolean;
  /** Labels at the two ends of the travel (left, right as drawn). */
  ends?: readonly [string, string];
  small?: boolean;
  display?: KnobDisplay;
}

const kSweep = 270; // degrees of travel, centred at the top

function Arc(from: number, to: number, r: number): string {
  const point = (deg: number) => {
    const a = ((deg - 90) * Math.PI) / 180;
    return `${20 + r * Math.cos(a)} ${20 + r * Math.sin(a)}`;
  };
  const large = Math.abs(to - from) > 180 ? 1 : 0;
  const sweep = to > from ? 1 : 0;
  return `M ${point(from)} A ${r} ${r} 0 ${large} ${sweep} ${point(to)}`;
}

export function Knob({ index: upperIndex, caption, hint, inverted = false, ends, small, display }: KnobProps) {
  const index = useSideIndex(upperIndex);
  CountRender(`knob:${index}`);
  const value = useParamValue(index);
  const meta = useParamMeta(index);
  const schemaReadout = useReadoutText(index);
  const readout = display ? display.readout(value) : schemaReadout;
  const spec = DisplayRowOf(index);
  const enumerated = display ? display.enumerated : spec.labels !== undefined;
  const register = useRegisteredControl<HTMLDivElement>(display?.moduleId ?? BuildParamModuleId(index), 'knob', display?.learnTarget);
  const wrapper = useRef<HTMLDivElement | null>(null);
  const [entryAnchor, setEntryAnchor] = useState<HTMLElement | null>(null);
  const drag = useRef({ startValue: 0 });
  const lastClick = useRef({ at: -Infinity, x: 0, y: 0 });
  const openEntry = () => {
    if (!enumerated) setEntryAnchor(wrapper.current);
  };

  const onPointerDown = useDrag({
    onStart: () => {
      drag.current.startValue = useParamStore.getState().values[index] ?? 0;
      useParamStore.getState().beginGesture(index);
    },
    onMove: (_dx, dy, e) => {
      if (Math.abs(dy) < kKnobDeadZone) return;
      const travel = dy - Math.sign(dy) * kKnobDeadZone;
      const speed = IsFine(e) ? kKnobFineFactor : 1;
      const delta = (-travel / kKnobRangePixels) * speed * (inverted ? -1 : 1);
      const next = Math.min(1, Math.max(0, drag.current.startValue + delta));
      const store = useParamStore.getState();
      if (next !== store.values[index]) store.setFromUI(index, next);
    },
    onEnd: ({ moved, event }) => {
      const store = useParamStore.getState();
      if (event && moved < kKnobDeadZone) {
        if ((event.ctrlKey || event.metaKey) && (display || meta)) {
          store.setFromUI(index, display ? display.defaultValue : DefaultNormalized(meta!));
        } else {
          const last = lastClick.current;
          if (
            event.timeStamp - last.at <= kDoubleClickMs &&
            Math.hypot(event.clientX - last.x, event.clientY - last.y) <= kDoubleClickSlop
          ) {
            lastClick.current = { at: -Infinity, x: 0, y: 0 };
            openEntry();
          } else {
            lastClick.current = { at: event.timeStamp, x: event.clientX, y: event.clientY };
          }
        }
      }
      store.endGesture(index);
    },
  });

  const wheel = useWheelNotches<HTMLDivElement>((direction, fine) => {
    const store = useParamStore.getState();
    const current = store.values[index] ?? 0;
    const step = (fine ? kKnobFineWheelStep : kKnobWheelStep) * direction * (inverted ? -1 : 1);
    const next = Math.min(1, Math.max(0, current + step));
    if (next !== current) store.setFromUI(index, next);
  });
  const keys = useKeySteps({
    index,
    step: (fine) => (fine ? kKnobFineWheelStep : kKnobWheelStep),
    inverted,
    onEnter: openEntry,
  });

  // Stable, so a value change does not unregister and register the control.
  const wrapperRef = useCallback(
    (el: HTMLDivElement | null) => {
      wrapper.current = el;
      register(el);
    },
    [register],
  );
  const drawn = Math.min(1, Math.max(0, inverted ? 1 - value : value));
  const angle = -kSweep / 2 + drawn * kSweep;
  const bipolar = display ? display.bipolar : spec.bipolar === true;
  const arcFrom = bipolar ? 0 : -kSweep / 2;
  return (
    <div
      className="hlv-control hlv-knob"
      data-testid={`param-${index}`}
      ref={wrapperRef}
    >
      <div className="hlv-caption">
        <HintCaption hint={hint === null ? undefined : (hint ?? index)}>{caption}</HintCaption>
      </div>
      <div
        ref={wheel}
        className={`hlv-knob-dial${small ? ' hlv-small' : ''}`}
        role="slider"
        tabIndex={0}
        aria-label={display?.entry.name ?? ControlName(index)}
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={Math.round(value * 100)}
        aria-valuetext={readout}
        {...{ [kPageKeysAttribute]: kSliderKeys }}
        onPointerDown={onPointerDown}
        onKeyDown={keys.onKeyDown}
        onKeyUp={keys.onKeyUp}
        onBlur={keys.onBlur}
      >
        <svg viewBox="0 0 40 40" aria-hidden="true">
          <path d={Arc(-kSweep / 2, kSweep / 2, 18)} stroke="#3a464d" strokeWidth="3" fill="none" strokeLinecap="round" />
          {Math.abs(angle - arcFrom) > 0.5 && (
            <path
              d={Arc(Math.min(arcFrom, angle), Math.max(arcFrom, angle), 18)}
              stroke="#ffb547"
              strokeWidth="3"
              fill="none"
              strokeLinecap="round"
            />
          )}
          <circle cx="20" cy="20" r="13.5" fill="#2b3439" stroke="#0c1013" strokeWidth="1" />
          <circle cx="18" cy="17" r="9" fill="#3d4a52" />
          <line
            x1="20"
            y1="20"
            x2="20"
            y2="8.5"
            stroke="#f5f8fa"
            strokeWidth="2.2"
            strokeLinecap="round"
            transform={`rotate(${angle} 20 20)`}
          />
        </svg>
      </div>
      {ends && (
        <div className="hlv-knob-ends" aria-hidden="true">
          <span>{ends[0]}</span>
          <span>{ends[1]}</span>
        </div>
      )}
      <button
        type="button"
        tabIndex={-1}
        className={`hlv-readout${enumerated ? ' hlv-static' : ''}`}
        data-testid={`readout-${index}`}
        {...{ [kReadoutSizeAttribute]: ReadoutSize(readout) }}
        onClick={openEntry}
      >
        <ReadoutText text={readout} />
      </button>
      {entryAnchor && (
        <ValueEntry index={index} anchor={entryAnchor} inverted={inverted} custom={display?.entry} onClose={() => setEntryAnchor(null)} />
      )}
    </div>
  );
}
