// The output meters: a level in dB from the native side drawn as clamp(level, -30, 0) over the
// bar (the theme colour to 60 %, shading to yellow at 80 % and red at the top), each bar showing
// the peak the meter store holds (a red line from -1 dB up, white below, none at -30 dB). A
// missing level counts as -60. Levels arrive up to 25 times a second, and every change the web
// view draws costs it a rendering pass: a bar follows them outside React, and its cover and peak
// line move only when either lands on another row of device pixels.
import { useLayoutEffect, useRef } from 'react';
import { UiControlTag } from '../bridge';
import { useMeterStore, type MeterState } from '../stores/meter-store';
import { CountRender } from './render-count';

export const kMeterFloorDb = -30;
export const kMissingLevelDb = -60;
export const kMeterScaleDb = [0, -6, -12, -18, -24] as const;

/** Position 0..1 from the bottom of a level in dB. */
export function MeterFraction(db: number): number {
  const v = Number.isFinite(db) ? db : kMissingLevelDb;
  return (Math.min(0, Math.max(kMeterFloorDb, v)) - kMeterFloorDb) / -kMeterFloorDb;
}

export interface MeterPicture {
  /** Device-pixel rows of the bar that the cover hides, from the top. */
  coverRows: number;
  /** Whole dB of the level, -30..0, for assistive technology. */
  valueNow: number;
  /** The held peak's row from the top and its colour; none at or below the floor. */
  peak: { row: number; colour: string } | null;
}

/** What a bar `rows` device pixels high shows for the store's values. */
export function MeterPictureOf(s: Pick<MeterState, 'levels' | 'peaks'>, tag: number, rows: number): MeterPicture {
  const level = s.levels[tag];
  const db = typeof level === 'number' && Number.isFinite(level) ? level : kMissingLevelDb;
  const held = s.peaks[tag]?.db ?? kMissingLevelDb;
  return {
    coverRows: Math.round((1 - MeterFraction(db)) * rows),
    valueNow: Math.max(-30, Math.min(0, Math.round(db))),
    peak: held > kMeterFloorDb ? { row: Math.round((1 - MeterFraction(held)) * rows), colour: held >= -1 ? '#ff5252' : '#ffffff' } : null,
  };
}

/**
 * Device pixels per viewport pixel. WebKitGTK draws a scaled editor with a page zoom that leaves
 * devicePixelRatio at 1; it shows as the window's outer width over its inner width.
 */
export function DeviceScale(win: Window): number {
  const zoom = win.innerWidth > 0 ? win.outerWidth / win.innerWidth : 1;
  const scale = (win.devicePixelRatio || 1) * (Number.isFinite(zoom) ? Math.min(8, Math.max(1, zoom)) : 1);
  return Number.isFinite(scale) && scale > 0 ? scale : 1;
}

function MeterBar({ tag, name }: { tag: number; name: string }) {
  CountRender(`meter:${tag}`);
  const meter = useRef<HTMLDivElement>(null);
  const cover = useRef<HTMLDivElement>(null);
  const peak = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const bar = meter.current;
    const coverBox = cover.current;
    const peakLine = peak.current;
    if (!bar || !coverBox || !peakLine) return;
    const win = bar.ownerDocument.defaultView ?? window;
    let rows = 0; // the bar's height in device pixels; 0 until measured again
    let shown: MeterPicture | null = null;
    const draw = (s: MeterState) => {
      if (rows === 0) rows = Math.max(1, Math.round(bar.getBoundingClientRect().height * DeviceScale(win)));
      const next = MeterPictureOf(s, tag, rows);
      if (next.valueNow !== shown?.valueNow) bar.setAttribute('aria-valuenow', String(next.valueNow));
      const same = shown !== null && next.coverRows === shown.coverRows && next.peak?.row === shown.peak?.row && next.peak?.colour === shown.peak?.colour;
      shown = next;
      if (same) return;
      coverBox.style.height = `${(next.coverRows / rows) * 100}%`;
      peakLine.hidden = next.peak === null;
      if (next.peak) {
        peakLine.style.top = `${(next.peak.row / rows) * 100}%`;
        peakLine.style.background = next.peak.colour;
      }
    };
    // A new size (a resized or zoomed editor) draws again at its own rows.
    const remeasure = () => {
      rows = 0;
      shown = null;
      draw(useMeterStore.getState());
    };
    draw(useMeterStore.getState());
    const stop = useMeterStore.subscribe(draw);
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(remeasure);
    observer?.observe(bar);
    win.addEventListener('resize', remeasure);
    return () => {
      stop();
      observer?.disconnect();
      win.removeEventListener('resize', remeasure);
    };
  }, [tag]);
  return (
    <div ref={meter} className="hlv-meter" role="meter" aria-label={name} aria-valuemin={-30} aria-valuemax={0} data-testid={`meter-${tag}`}>
      <div className="hlv-meter-bar" style={{ top: 0 }} />
      <div ref={cover} className="hlv-meter-cover" />
      <div ref={peak} className="hlv-meter-peak" data-testid={`meter-peak-${tag}`} hidden />
    </div>
  );
}

/** Both output meters side by side with tick marks at -6, -12, -18 and -24 dB. */
export function LevelMeters() {
  return (
    <div className="hlv-meters">
      <MeterBar tag={UiControlTag.OutMeterL} name="Output Level Left" />
      <MeterBar tag={UiControlTag.OutMeterR} name="Output Level Right" />
      <div aria-hidden="true" style={{ position: 'absolute', inset: 0, pointerEvents: 'none' }}>
        {kMeterScaleDb.slice(1).map((db) => (
          <div key={db} style={{ position: 'absolute', left: -2, right: -2, top: `${(1 - MeterFraction(db)) * 100}%`, height: 1, background: 'rgba(233,238,241,0.45)' }} />
        ))}
      </div>
    </div>
  );
}
