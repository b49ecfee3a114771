// Draws the oscilloscope on a 2D canvas: the frame history with its auto-scale peak, the grids
// of both views, the traces and the messages. Sizes are CSS pixels; the caller scales the
// context to the device pixel ratio.
// The host sends a frame only when it changes the picture (and the frames before the newest may be
// from long ago), and the caller draws only a picture that looks different from the one shown
// (LooksAlike): only the frames that came within the last kFadedWithinMs (three page frames) are
// drawn faded beside the newest, as while frames come at the page's rate, and the caller draws
// again once they have left that window (FadedGoneMs) and while the auto peak settles towards the
// newest frame's peak (AutoPeakStepMs, SettleAutoPeak), as further frames of the same picture
// would.
import type { ScopePrefs } from '../../stores/ui-prefs-store';
import type { ScopeFrame } from './scope-packet';

export const kHistoryFrames = 4;
const kAutoPeakDecaySeconds = 0.8;
const kHalfHeightUse = 0.92; // of half the height, the full-scale line
const kEnvFloorDb = -60;
const kEnvDbLines = [-12, -24, -36, -48];
const kTimeSteps = [0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2];
const kOlderAlphas = [0.1, 0.17, 0.28]; // oldest faintest
const kQuiet = 1e-4;
const kAutoPeakFloor = 0.01; // the auto scale magnifies no quieter peak
const kSettled = 0.01; // of the scale: the peak moves by half a pixel at the screen's usual size
// Frames that came this long ago are drawn faded beside the newest: three page frames of 40 ms and
// some delay.
export const kFadedWithinMs = 140;
// ... and only when they lie this far (CSS pixels) off its trace: nearer, they would only thicken it
// (the trace is 1.4 pixels wide).
const kFadedApartPx = 1.5;
// A new frame that moves no point of the trace further than this is not drawn.
const kAlikePx = 0.5;

export const Ink = (alpha: number) => `rgba(26, 36, 43, ${alpha})`;

/** What one canvas remembers between frames. */
export interface ScopeHistory {
  frames: ScopeFrame[];
  arrivals: number[]; // ms, one per frame
  autoPeak: number;
  lastAt: number | null; // ms: the auto peak's last step
}

export function NewHistory(): ScopeHistory {
  return { frames: [], arrivals: [], autoPeak: 0, lastAt: null };
}

/** A frame arrives at `now` (ms): a new kind of view starts over; the auto peak follows. */
export function PushFrame(h: ScopeHistory, frame: ScopeFrame, now: number): void {
  const newest = h.frames[h.frames.length - 1];
  if (!newest || newest.mode !== frame.mode || newest.source !== frame.source || newest.cycles !== frame.cycles) {
    h.frames = [];
    h.arrivals = [];
    h.autoPeak = frame.peak;
  } else if (frame.peak >= h.autoPeak) {
    h.autoPeak = frame.peak;
  } else {
    const dt = h.lastAt === null ? 0 : Math.max(0, now - h.lastAt) / 1000;
    const a = Math.exp(-dt / kAutoPeakDecaySeconds);
    h.autoPeak = frame.peak + (h.autoPeak - frame.peak) * a;
  }
  h.lastAt = now;
  h.frames.push(frame);
  h.arrivals.push(now);
  if (h.frames.length > kHistoryFrames) {
    h.frames.shift();
    h.arrivals.shift();
  }
}

/**
 * While no frame comes: how long (ms) until the auto peak, settling towards the newest frame's
 * peak, has moved the trace's scale by kSettled; null once it is within that of the peak.
 */
export function AutoPeakStepMs(h: ScopeHistory): number | null {
  const newest = h.frames[h.frames.length - 1];
  if (!newest) return null;
  const gap = Math.max(h.autoPeak, kAutoPeakFloor) / Math.max(newest.peak, kAutoPeakFloor) - 1;
  if (gap <= kSettled) return null;
  // The last step goes to half of kSettled: nearer, the wait would grow without bound.
  return kAutoPeakDecaySeconds * 1000 * Math.log(gap / Math.max(gap - kSettled, kSettled / 2));
}

/**
 * The auto peak at `now` (ms) while no frame came: it goes on decaying towards the newest frame's
 * peak, and takes it once within kSettled of it.
 */
export function SettleAutoPeak(h: ScopeHistory, now: number): void {
  const newest = h.frames[h.frames.length - 1];
  if (!newest || h.lastAt === null || h.autoPeak <= newest.peak) return;
  const a = Math.exp(-Math.max(0, now - h.lastAt) / 1000 / kAutoPeakDecaySeconds);
  h.autoPeak = newest.peak + (h.autoPeak - newest.peak) * a;
  h.lastAt = now;
  if (AutoPeakStepMs(h) === null) h.autoPeak = newest.peak;
}

/**
 * Whether a point of `f` drawn at `fPx` pixels per unit lies further than `tolerancePx` off the
 * trace of `g` drawn at `gPx`.
 */
function Apart(f: ScopeFrame, fPx: number, g: ScopeFrame, gPx: number, tolerancePx: number): boolean {
  if (f.columns !== g.columns) return true;
  for (const [a, b] of [
    [f.min, g.min],
    [f.max, g.max],
  ]) {
    for (let k = 0; k < a.length; k++) {
      // g's trace runs from its neighbours through b[k]: a steep edge a little later lies on it.
      const before = b[Math.max(0, k - 1)];
      const after = b[Math.min(b.length - 1, k + 1)];
      const y = a[k] * fPx;
      if (!(y >= Math.min(b[k], before, after) * gPx - tolerancePx && y <= Math.max(b[k], before, after) * gPx + tolerancePx))
        return true;
    }
  }
  return false;
}

/** Pixels per unit of value of the waveform trace. */
function WaveUnitPx(history: ScopeHistory, o: Pick<DrawOptions, 'height' | 'prefs'>): number {
  const scale = o.prefs.waveScale === 'fixed' ? 1 : 0.9 / Math.max(history.autoPeak, kAutoPeakFloor);
  return scale * (o.height / 2) * kHalfHeightUse;
}

/** What DrawScope draws: the newest frame of the view shown, its scale, and the frames drawn faded. */
export interface ScopePicture {
  frame: ScopeFrame | undefined;
  unitPx: number; // pixels per unit of value of the waveform
  faded: ScopeFrame[]; // oldest first
}

/**
 * The picture of the history at `o.at`: the frames drawn faded beside a locked waveform are those
 * that came shortly before it and lie off its trace by more than kFadedApartPx.
 */
export function PictureOf(history: ScopeHistory, o: DrawOptions): ScopePicture {
  const last = history.frames.length - 1;
  const newest = history.frames[last];
  const frame = newest && newest.mode === o.prefs.mode ? newest : undefined;
  const unitPx = WaveUnitPx(history, o);
  const faded =
    frame?.mode === 'wave' && frame.status === 'locked'
      ? history.frames.filter(
          (f, i) => i < last && f.mode === 'wave' && o.at - history.arrivals[i] <= kFadedWithinMs && Apart(f, unitPx, frame, unitPx, kFadedApartPx),
        )
      : [];
  return { frame, unitPx, faded };
}

/**
 * Whether two pictures of one screen (its size and settings alike) look the same: waveform
 * traces within half a pixel of each other, and faded traces in both or in neither. Faded traces
 * that leave one by one while the newest trace stands are not drawn away one by one: the picture
 * draws again once the last has left (FadedGoneMs). An envelope frame draws anew.
 */
export function LooksAlike(a: ScopePicture, b: ScopePicture): boolean {
  const f = a.frame;
  const g = b.frame;
  if (!f || !g) return f === g;
  if (f.mode !== 'wave' || g.mode !== 'wave' || f.status !== g.status || f.cycles !== g.cycles) return false;
  if ((a.faded.length === 0) !== (b.faded.length === 0)) return false;
  return !Apart(g, b.unitPx, f, a.unitPx, kAlikePx);
}

/** How long (ms) after `at` the last faded frame of a picture leaves it; null when none is drawn. */
export function FadedGoneMs(h: ScopeHistory, picture: ScopePicture, at: number): number | null {
  let last: number | null = null;
  h.frames.forEach((f, i) => {
    const left = h.arrivals[i] + kFadedWithinMs - at;
    if (picture.faded.includes(f) && (last === null || left > last)) last = left;
  });
  return last;
}

export interface DrawOptions {
  width: number;
  height: number;
  at: number; // ms: the time the picture shows (the faded frames are those just before it)
  prefs: ScopePrefs;
  frozen: boolean;
  playNoteText: string;
  expiredText: string;
}

/** The first step of 10 ms .. 2 s that splits the window into at most 10 parts (else 5 s). */
export function TimeStep(windowSeconds: number): number {
  return kTimeSteps.find((d) => windowSeconds / d <= 10 + 1e-9) ?? 5;
}

export function TimeLabel(seconds: number): string {
  return seconds < 1 ? `${Math.round(seconds * 1000)}ms` : `${+seconds.toFixed(2)}s`;
}

/** The y of a level in the dB view, from the top: a louder point lies higher. */
export function EnvelopeDbY(level: number, peak: number, height: number): number {
  const db = 20 * Math.log10(Math.max(level, 1e-12) / peak);
  return Math.min(1, Math.max(0, db / kEnvFloorDb)) * height;
}

function Line(ctx: CanvasRenderingContext2D, x0: number, y0: number, x1: number, y1: number) {
  ctx.beginPath();
  ctx.moveTo(x0, y0);
  ctx.lineTo(x1, y1);
  ctx.stroke();
}

function Grid(ctx: CanvasRenderingContext2D, o: DrawOptions, frame: ScopeFrame | undefined) {
  const { width: w, height: h, prefs } = o;
  ctx.save();
  ctx.lineWidth = 1;
  ctx.strokeStyle = Ink(0.22);
  ctx.fillStyle = Ink(0.5);
  ctx.font = '10px sans-serif';
  if (prefs.mode === 'wave') {
    Line(ctx, 0, h / 2, w, h / 2);
    ctx.setLineDash([3, 3]);
    if (prefs.waveScale === 'fixed') {
      for (const s of [-1, 1]) Line(ctx, 0, h / 2 - (s * h * kHalfHeightUse) / 2, w, h / 2 - (s * h * kHalfHeightUse) / 2);
    }
    const cycles = frame?.cycles || prefs.cycles;
    for (let i = 1; i < cycles; i++) Line(ctx, (i / cycles) * w, 0, (i / cycles) * w, h);
  } else {
    if (prefs.envScale === 'db') {
      ctx.setLineDash([3, 3]);
      for (const db of kEnvDbLines) {
        const y = (db / kEnvFloorDb) * h;
        Line(ctx, 0, y, w, y);
        ctx.fillText(`${db} dB`, 3, y - 2);
      }
    } else {
      Line(ctx, 0, h / 2, w, h / 2);
    }
    ctx.setLineDash([2, 4]);
    const seconds = frame?.windowSeconds || prefs.envSeconds;
    const d = TimeStep(seconds);
    for (let i = 1; i * d < seconds - 1e-9; i++) {
      const x = ((i * d) / seconds) * w;
      Line(ctx, x, 0, x, h);
      ctx.fillText(TimeLabel(i * d), x + 2, h - 3);
    }
  }
  ctx.restore();
}

function WaveTrace(ctx: CanvasRenderingContext2D, f: ScopeFrame, o: DrawOptions, scale: number, alpha: number, width: number) {
  const { width: w, height: h } = o;
  const y = (v: number) => h / 2 - v * scale * (h / 2) * kHalfHeightUse;
  ctx.strokeStyle = Ink(alpha);
  ctx.lineWidth = width;
  ctx.beginPath();
  for (let k = 0; k < f.columns; k++) {
    const x = ((k + 0.5) / f.columns) * w;
    const top = y(f.max[k]);
    const bottom = y(f.min[k]);
    if (k === 0) ctx.moveTo(x, top);
    else ctx.lineTo(x, top);
    if (Math.abs(bottom - top) > 0.5) ctx.lineTo(x, bottom);
  }
  ctx.stroke();
}

function EnvelopeTrace(ctx: CanvasRenderingContext2D, f: ScopeFrame, o: DrawOptions) {
  const { width: w, height: h, prefs } = o;
  const filled = Math.min(f.columns, Math.floor(f.progress * f.columns));
  if (f.peak >= kQuiet && filled > 0) {
    const x = (k: number) => ((k + 0.5) / f.columns) * w;
    ctx.beginPath();
    if (prefs.envScale === 'db') {
      ctx.moveTo(x(0), h);
      for (let k = 0; k < filled; k++) {
        ctx.lineTo(x(k), EnvelopeDbY(Math.max(Math.abs(f.min[k]), Math.abs(f.max[k])), f.peak, h));
      }
      ctx.lineTo(x(filled - 1), h);
    } else {
      const s = ((h / 2) * kHalfHeightUse) / f.peak;
      for (let k = 0; k < filled; k++) ctx.lineTo(x(k), h / 2 - f.max[k] * s);
      for (let k = filled - 1; k >= 0; k--) ctx.lineTo(x(k), h / 2 - f.min[k] * s);
    }
    ctx.closePath();
    ctx.fillStyle = Ink(0.42);
    ctx.fill();
    ctx.strokeStyle = Ink(0.9);
    ctx.lineWidth = 1;
    ctx.stroke();
  }
  ctx.strokeStyle = Ink(0.9);
  ctx.lineWidth = 1;
  if (f.status === 'envFilling') Line(ctx, f.progress * w, 0, f.progress * w, h);
  if (f.releaseAt >= 0 && f.releaseAt <= 1) {
    const x = f.releaseAt * w;
    ctx.save();
    ctx.setLineDash([4, 3]);
    Line(ctx, x, 0, x, h);
    ctx.restore();
    ctx.fillStyle = Ink(0.9);
    ctx.font = 'bold 10px sans-serif';
    ctx.fillText('OFF', x + 3, 11);
  }
}

function CentreMessage(ctx: CanvasRenderingContext2D, o: DrawOptions, text: string) {
  ctx.fillStyle = Ink(0.75);
  ctx.font = '13px sans-serif';
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  ctx.fillText(text, o.width / 2, o.height / 2);
  ctx.textAlign = 'start';
  ctx.textBaseline = 'alphabetic';
}

/** Clears and draws everything for the history's newest frame (or just the grid); returns the picture drawn. */
export function DrawScope(ctx: CanvasRenderingContext2D, history: ScopeHistory, o: DrawOptions): ScopePicture {
  ctx.clearRect(0, 0, o.width, o.height);
  const picture = PictureOf(history, o);
  const { frame } = picture;
  Grid(ctx, o, frame);
  if (frame?.mode === 'wave') {
    const scale = o.prefs.waveScale === 'fixed' ? 1 : 0.9 / Math.max(history.autoPeak, kAutoPeakFloor);
    const alphas = kOlderAlphas.slice(kOlderAlphas.length - picture.faded.length);
    picture.faded.forEach((f, i) => WaveTrace(ctx, f, o, scale, alphas[i], 1.2));
    WaveTrace(ctx, frame, o, scale, 0.95, 1.4);
  } else if (frame?.mode === 'env') {
    EnvelopeTrace(ctx, frame, o);
    if (frame.status === 'envExpired') CentreMessage(ctx, o, o.expiredText);
    else if (frame.status === 'envRoll' && frame.peak < kQuiet) CentreMessage(ctx, o, o.playNoteText);
  }
  if (o.frozen) {
    ctx.fillStyle = Ink(0.9);
    ctx.font = 'bold 11px sans-serif';
    ctx.textAlign = 'right';
    ctx.fillText('HOLD', o.width - 6, 14);
    ctx.textAlign = 'start';
  }
  return picture;
}
