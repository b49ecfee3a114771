// The performance strips BEND, MOD and VOL: they show the native side's control values and,
// when moved, send MIDI on channel 1 (pitch bend, controller 1, controller 7). A drag follows
// the pointer from where the strip was grabbed, one strip height for the full range; on release
// BEND springs back to the centre over 140 ms (ease-out cubic, a message every frame). The
// wheel steps and shows its value locally for 250 ms.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import Tooltip from '@mui/material/Tooltip';
import { bridge, UiControlTag } from '../bridge';
import { useMeterStore } from '../stores/meter-store';
import { kPageKeysAttribute, kSliderKeys } from './control-keys';
import { ReadoutSize, ReadoutText, kReadoutSizeAttribute } from './readout-text';
import { CountRender } from './render-count';
import { useDrag } from './use-drag';
import { useText } from './use-text';
import { useWheelNotches } from './use-wheel';

export const kStripHeight = 75;
export const kBendReturnMs = 140;
export const kWheelShowMs = 250;
const kMidiChannel1PitchBend = 0xe0;
const kMidiChannel1Controller = 0xb0;

export type StripKind = 'bend' | 'mod' | 'vol';

interface StripSpec {
  tag: number;
  initial: number;
  caption: string;
  name: string;
  tooltip: 'perfBendTooltip' | 'perfModTooltip' | 'perfVolTooltip';
  step: number;
  fineStep: number;
}

const kSpecs: Record<StripKind, StripSpec> = {
  bend: { tag: UiControlTag.PitchBend, initial: 0.5, caption: 'BEND', name: 'Pitch Bend', tooltip: 'perfBendTooltip', step: 64 / 16383, fineStep: 8 / 16383 },
  mod: { tag: UiControlTag.ModWheel, initial: 0, caption: 'MOD', name: 'Modulation', tooltip: 'perfModTooltip', step: 2 / 127, fineStep: 1 / 127 },
  vol: { tag: UiControlTag.PerfVolume, initial: 1, caption: 'VOL', name: 'Performance Volume', tooltip: 'perfVolTooltip', step: 2 / 127, fineStep: 1 / 127 },
};

/** The three MIDI bytes a strip at value v sends. */
export function StripMidi(kind: StripKind, v: number): [number, number, number] {
  const clamped = Math.min(1, Math.max(0, Number.isFinite(v) ? v : 0));
  if (kind === 'bend') {
    const value14 = Math.min(16383, Math.max(0, Math.round(clamped * 16383)));
    return [kMidiChannel1PitchBend, value14 & 0x7f, value14 >> 7];
  }
  const cc = Math.min(127, Math.max(0, Math.round(clamped * 127)));
  return [kMidiChannel1Controller, kind === 'mod' ? 1 : 7, cc];
}

function EaseOutCubic(t: number): number {
  return 1 - Math.pow(1 - t, 3);
}

export function PerfStrip({ kind }: { kind: StripKind }) {
  CountRender(`strip:${kind}`);
  const t = useText();
  const spec = kSpecs[kind];
  const host = useMeterStore((s) => s.levels[spec.tag]);
  const [local, setLocal] = useState<number | null>(null);
  const lastSent = useRef<string>('');
  const grab = useRef(0);
  const spring = useRef(0);
  const showTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const shown = local ?? (typeof host === 'number' && Number.isFinite(host) ? host : spec.initial);
  const shownRef = useRef(shown);
  useLayoutEffect(() => {
    shownRef.current = shown;
  });

  const send = (v: number, force = false) => {
    const bytes = StripMidi(kind, v);
    const key = bytes.join(',');
    if (!force && key === lastSent.current) return;
    lastSent.current = key;
    bridge.sendMidi(bytes[0], bytes[1], bytes[2]);
  };
  const stopSpring = () => {
    if (spring.current) cancelAnimationFrame(spring.current);
    spring.current = 0;
  };
  useEffect(
    () => () => {
      stopSpring();
      clearTimeout(showTimer.current);
    },
    [],
  );

  const springBack = (from: number) => {
    stopSpring();
    clearTimeout(showTimer.current);
    const start = performance.now();
    const frame = (now: number) => {
      const k = Math.min(1, (now - start) / kBendReturnMs);
      const v = k >= 1 ? 0.5 : from + (0.5 - from) * EaseOutCubic(k);
      setLocal(k >= 1 ? null : v);
      send(v, k >= 1);
      spring.current = k >= 1 ? 0 : requestAnimationFrame(frame);
    };
    spring.current = requestAnimationFrame(frame);
  };

  const onPointerDown = useDrag({
    onStart: () => {
      stopSpring();
      clearTimeout(showTimer.current);
      grab.current = shownRef.current;
    },
    onMove: (_dx, dy) => {
      const v = Math.min(1, Math.max(0, grab.current - dy / kStripHeight));
      setLocal(v);
      send(v);
    },
    onEnd: () => {
      const v = shownRef.current;
      if (kind === 'bend') {
        springBack(v);
      } else {
        setLocal(null);
      }
    },
  });

  const step = (direction: 1 | -1, fine: boolean) => {
    stopSpring();
    const v = Math.min(1, Math.max(0, shownRef.current + direction * (fine ? spec.fineStep : spec.step)));
    setLocal(v);
    send(v);
    clearTimeout(showTimer.current);
    showTimer.current = setTimeout(() => setLocal(null), kWheelShowMs);
  };
  const wheel = useWheelNotches<HTMLDivElement>(step);

  const percent = Math.round(shown * 1000) / 10;
  // Drawn without laying the page out: the fill clipped to the value (from the centre for the
  // bend), the line on a carriage moved by a transform.
  const [fillTop, fillBottom] = kind === 'bend' ? [1 - Math.max(shown, 0.5), Math.min(shown, 0.5)] : [1 - shown, 0];
  const fill = { clipPath: `inset(${(fillTop * 100).toFixed(3)}% 0 ${(fillBottom * 100).toFixed(3)}% 0 round 2px)` };
  const readout = kind === 'bend' ? `${percent >= 50 ? '+' : ''}${Math.round((shown - 0.5) * 200)}` : `${Math.round(shown * 127)}`;
  return (
    <div className="hlv-control hlv-perf-strip" data-testid={`strip-${kind}`} style={{ flex: '0 0 auto' }}>
      <div className="hlv-caption">{spec.caption}</div>
      <Tooltip title={t(spec.tooltip)} placement="top">
        <div
          ref={wheel}
          className="hlv-strip"
          role="slider"
          tabIndex={0}
          aria-label={spec.name}
          aria-orientation="vertical"
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={Math.round(shown * 100)}
          aria-valuetext={kind === 'bend' ? `${Math.round((shown - 0.5) * 200)}` : `${Math.round(shown * 127)}`}
          data-value={shown.toFixed(4)}
          {...{ [kPageKeysAttribute]: kSliderKeys }}
          onPointerDown={onPointerDown}
          onKeyDown={(e) => {
            if (e.ctrlKey || e.metaKey || e.altKey) return;
            if (e.key === 'ArrowUp' || e.key === 'ArrowRight') step(1, e.shiftKey);
            else if (e.key === 'ArrowDown' || e.key === 'ArrowLeft') step(-1, e.shiftKey);
            else return;
            e.preventDefault();
          }}
          onKeyUp={() => {
            if (kind === 'bend' && local !== null) springBack(shownRef.current);
          }}
        >
          <div className="hlv-strip-fill" style={fill} />
          <div className="hlv-strip-carriage" style={{ transform: `translateY(${((1 - shown) * 100).toFixed(3)}%)` }}>
            <div className="hlv-strip-line" />
          </div>
        </div>
      </Tooltip>
      <div className="hlv-readout hlv-static" aria-hidden="true" {...{ [kReadoutSizeAttribute]: ReadoutSize(readout) }}>
        <ReadoutText text={readout} />
      </div>
    </div>
  );
}
