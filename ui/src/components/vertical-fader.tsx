// The vertical fader of the sound parameters, bound by index. A drag begins its gesture at the
// first change and ends it at the release (wherever that happens); the wheel steps without a
// gesture; Ctrl/Meta-click resets to the default; a double click or a click on the read-out
// opens the value entry. Focused, the arrows step it as one gesture and Enter opens the entry.
import { useCallback, useRef, useState } from 'react';
import { ControlName } from '../params/control-names';
import { DisplayRowOf } from '../params/display-rows';
import { BuildParamModuleId } from '../params/module-ids';
import { DefaultNormalized } from '../params/param-meta';
import { FormatReadout, ReadoutText as ReadoutOf, WheelStep } from '../params/value-format';
import { HostRealValue, useParamStore, type ParamState } from '../stores/param-store';
import type { HintTarget } from '../texts';
import { kPageKeysAttribute, kSliderKeys, useKeySteps } from './control-keys';
import { useRegisteredControl } from './control-registry';
import { HintCaption } from './hint-caption';
import { ReadoutSize, ReadoutText, SizeMovingReadout, kReadoutSizeAttribute } from './readout-text';
import { CountRender } from './render-count';
import { useSideIndex } from './tone-side';
import { useDirectDraw } from './use-direct-draw';
import { useDrag } from './use-drag';
import { useParamMeta } from './use-param';
import { useWheelNotches } from './use-wheel';
import { ValueEntry } from './value-entry';

/** Below this distance (pixels) a press is a click. */
export const kClickSlop = 3;
/** Two clicks this close in time (ms) and space (pixels) open the value entry. */
export const kDoubleClickMs = 350;
export const kDoubleClickSlop = 6;
const kContinuousStep = 0.001;

export interface ScaleMark {
  /** Position 0..1 from the bottom. */
  at: number;
  label: string;
}

export interface FaderProps {
  /** The upper index; a lower tone panel maps it to its side. */
  index: number;
  caption: string;
  /** Hint of the caption: the parameter's own unless given; null for none. */
  hint?: HintTarget | null;
  inverted?: boolean;
  scale?: readonly ScaleMark[];
  /** The read-out shows the number alone (narrow columns); the unit stays in its tooltip and value text. */
  bareReadout?: boolean;
}

export function Quantizer(positions: number | undefined): (v: number) => number {
  if (positions && positions > 1) return (v) => Math.round(v * (positions - 1)) / (positions - 1);
  return (v) => Math.round(v / kContinuousStep) * kContinuousStep;
}

/** What a fader shows of its value: everything that moves when the value does. */
interface FaderLook {
  carriage: string;
  clip: string;
  centred: boolean;
  now: number;
  /** The read-out's full text (the value text of the slider). */
  readout: string;
  /** The text the read-out box shows (the number alone in a narrow column). */
  shown: string;
}

function LookOf(s: ParamState, index: number, inverted: boolean, bipolar: boolean, bare: boolean): FaderLook {
  const value = s.values[index] ?? 0;
  const drawn = Math.min(1, Math.max(0, inverted ? 1 - value : value));
  // The cap rides a carriage as tall as its travel, moved by a transform, and the fill is the
  // groove's full length clipped to the value, from the bottom or, for a bipolar parameter, from
  // the centre: a moving value lays out nothing.
  const [fillTop, fillBottom] = bipolar ? (drawn >= 0.5 ? [1 - drawn, 0.5] : [0.5, drawn]) : [1 - drawn, 0];
  const r = FormatReadout(index, value, s.metas[index], HostRealValue(s, index));
  return {
    carriage: `translateY(${((1 - drawn) * 100).toFixed(3)}%)`,
    clip: `inset(${(fillTop * 100).toFixed(3)}% 0 ${(fillBottom * 100).toFixed(3)}% 0 round 3px)`,
    centred: bipolar && Math.abs(value - 0.5) < 0.0001,
    now: Math.round(value * 100),
    readout: ReadoutOf(r),
    shown: bare ? r.value : ReadoutOf(r),
  };
}

export function Fader({ index: upperIndex, caption, hint, inverted = false, scale, bareReadout = false }: FaderProps) {
  const index = useSideIndex(upperIndex);
  CountRender(`fader:${index}`);
  const meta = useParamMeta(index);
  const spec = DisplayRowOf(index);
  const bipolar = spec.bipolar === true;
  const positions = spec.labels?.length;
  const quantize = Quantizer(positions);
  const enumerated = positions !== undefined;
  const id = BuildParamModuleId(index);
  const register = useRegisteredControl<HTMLDivElement>(id, 'fader');
  const track = useRef<HTMLDivElement>(null);
  const wrapper = useRef<HTMLDivElement | null>(null);
  const [entryAnchor, setEntryAnchor] = useState<HTMLElement | null>(null);
  const drag = useRef({ startValue: 0, began: false, last: 0, fine: false });
  const lastClick = useRef({ at: -Infinity, x: 0, y: 0 });

  const stepOf = (fine: boolean) => {
    if (positions && positions > 1) return 1 / (positions - 1);
    return meta ? WheelStep(index, meta, fine) : fine ? 0.004 : 0.02;
  };

  const openEntry = () => {
    if (!enumerated) setEntryAnchor(wrapper.current);
  };

  const onPointerDown = useDrag({
    onStart: () => {
      drag.current = { startValue: useParamStore.getState().values[index] ?? 0, began: false, last: 0, fine: false };
    },
    onMove: (_dx, dy) => {
      const el = track.current;
      // Viewport pixels, as the pointer moves in them (the editor may be zoomed).
      const travel = Math.max(1, (el?.getBoundingClientRect().height ?? 100) - 8);
      const d = drag.current;
      const delta = (-dy / travel) * (inverted ? -1 : 1);
      const next = Math.min(1, Math.max(0, quantize(d.startValue + delta)));
      const store = useParamStore.getState();
      if (!d.began) {
        if (next === (store.values[index] ?? 0)) return;
        d.began = true;
        store.beginGesture(index);
      }
      d.last = next;
      if (next !== store.values[index]) store.setFromUI(index, next);
    },
    onEnd: ({ moved, event }) => {
      const d = drag.current;
      const store = useParamStore.getState();
      if (d.began) {
        store.setFromUI(index, d.last);
        store.endGesture(index);
        return;
      }
      if (!event || moved >= kClickSlop) return;
      if ((event.ctrlKey || event.metaKey) && meta) {
        store.setAsGesture(index, DefaultNormalized(meta));
        return;
      }
      const last = lastClick.current;
      const now = event.timeStamp;
      if (now - last.at <= kDoubleClickMs && Math.hypot(event.clientX - last.x, event.clientY - last.y) <= kDoubleClickSlop) {
        lastClick.current = { at: -Infinity, x: 0, y: 0 };
        openEntry();
      } else {
        lastClick.current = { at: now, x: event.clientX, y: event.clientY };
      }
    },
  });

  const wheel = useWheelNotches<HTMLDivElement>((direction, fine) => {
    const store = useParamStore.getState();
    const current = store.values[index] ?? 0;
    const step = stepOf(fine) * direction * (inverted ? -1 : 1);
    const next = Math.min(1, Math.max(0, positions ? quantize(current + step) : current + step));
    if (next !== current) store.setFromUI(index, next);
  });

  const keys = useKeySteps({ index, step: stepOf, inverted, onEnter: openEntry, quantize });
  // Stable ref callbacks: a new one each render would unregister and register the control on
  // every value change, re-rendering every view that follows the registry.
  const wrapperRef = useCallback(
    (el: HTMLDivElement | null) => {
      wrapper.current = el;
      register(el);
    },
    [register],
  );
  const trackRef = useCallback(
    (el: HTMLDivElement | null) => {
      track.current = el;
      wheel(el);
    },
    [wheel],
  );

  // The value is drawn as it moves without rendering the fader (useDirectDraw); a render (a new
  // schema entry, the other tone's side) draws the value as it is then.
  const look = LookOf(useParamStore.getState(), index, inverted, bipolar, bareReadout);
  const fill = useRef<HTMLDivElement>(null);
  const carriageRef = useRef<HTMLDivElement>(null);
  const readoutRef = useRef<HTMLButtonElement>(null);
  useDirectDraw([index], () => {
    CountRender(`fader-draw:${index}`);
    const now = LookOf(useParamStore.getState(), index, inverted, bipolar, bareReadout);
    // Only what changed is written: a write of the same text still wakes the observers (the text
    // fitting follows a read-out's size) and the accessibility tree.
    const set = (e: Element, name: string, value: string) => {
      if (e.getAttribute(name) !== value) e.setAttribute(name, value);
    };
    const t = track.current;
    if (carriageRef.current && carriageRef.current.style.transform !== now.carriage)
      carriageRef.current.style.transform = now.carriage;
    if (fill.current && fill.current.style.clipPath !== now.clip) fill.current.style.clipPath = now.clip;
    if (t) {
      if (t.classList.contains('hlv-centred') !== now.centred) t.classList.toggle('hlv-centred', now.centred);
      set(t, 'aria-valuenow', String(now.now));
      set(t, 'aria-valuetext', now.readout);
    }
    const box = readoutRef.current;
    if (box) {
      SizeMovingReadout(box, now.shown);
      if (bareReadout) set(box, 'title', now.readout);
      // The text node React made: replacing it would leave React writing to a detached one.
      const span = box.firstElementChild;
      const text = span?.firstChild;
      if (text && text.nodeType === Node.TEXT_NODE) {
        if (text.nodeValue !== now.shown) text.nodeValue = now.shown;
      } else if (span && span.textContent !== now.shown) span.textContent = now.shown;
    }
  });

  return (
    <div
      className="hlv-control hlv-fader"
      data-testid={`param-${index}`}
      ref={wrapperRef}
    >
      <div className="hlv-caption">
        <HintCaption hint={hint === null ? undefined : (hint ?? index)}>{caption}</HintCaption>
      </div>
      <div
        ref={trackRef}
        className={`hlv-fader-track${look.centred ? ' hlv-centred' : ''}`}
        role="slider"
        tabIndex={0}
        aria-label={ControlName(index)}
        aria-orientation="vertical"
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={look.now}
        aria-valuetext={look.readout}
        {...{ [kPageKeysAttribute]: kSliderKeys }}
        onPointerDown={onPointerDown}
        onKeyDown={keys.onKeyDown}
        onKeyUp={keys.onKeyUp}
        onBlur={keys.onBlur}
      >
        {scale && (
          <div className="hlv-scale" aria-hidden="true">
            {scale.map((m) => (
              <span key={m.label} style={{ top: `${(1 - m.at) * 100}%` }}>
                {m.label}
              </span>
            ))}
          </div>
        )}
        <div className="hlv-fader-groove">
          <div ref={fill} className="hlv-fader-fill" style={{ clipPath: look.clip }} />
        </div>
        {bipolar && <div className="hlv-fader-centre" />}
        <div ref={carriageRef} className="hlv-fader-carriage" style={{ transform: look.carriage }}>
          <div className="hlv-fader-cap" />
        </div>
      </div>
      <button
        type="button"
        tabIndex={-1}
        className={`hlv-readout${enumerated ? ' hlv-static' : ''}`}
        data-testid={`readout-${index}`}
        ref={readoutRef}
        title={bareReadout ? look.readout : undefined}
        {...{ [kReadoutSizeAttribute]: ReadoutSize(look.shown) }}
        onClick={openEntry}
      >
        <ReadoutText text={look.shown} />
      </button>
      {entryAnchor && <ValueEntry index={index} anchor={entryAnchor} inverted={inverted} onClose={() => setEntryAnchor(null)} />}
    </div>
  );
}
