// Meter and performance read-outs pushed by the host, keyed by control tag, with the peak each
// output meter holds: a higher level, or any level once the held one is older than 2000 ms.
// The host sends a value only when it changed, so a held peak above a level that stays put
// gives way by a timer of its own, not by the next value.
import { create } from 'zustand';

export const kPeakHoldMs = 2000;
/** Control tags whose levels hold a peak (the two output meters). */
const kPeakTags = new Set([0, 1]);

export interface PeakHold {
  db: number;
  at: number;
}

export interface MeterState {
  levels: Record<number, number>;
  peaks: Record<number, PeakHold>;
  updateMeter(tag: number, value: number): void;
}

/** The held peak after a new level. */
export function NextPeak(held: PeakHold | undefined, db: number, now: number): PeakHold {
  if (!held || db > held.db || now - held.at > kPeakHoldMs) return { db, at: now };
  return held;
}

// Per meter, the held peak waiting to give way and its timer.
const expiries = new Map<number, { peak: PeakHold; timer: ReturnType<typeof setTimeout> }>();

export const useMeterStore = create<MeterState>()((set, get) => {
  // A peak held above the level waits for its time to pass, then the level takes its place.
  const watchPeak = (tag: number) => {
    const { levels, peaks } = get();
    const held = peaks[tag];
    const waiting = expiries.get(tag);
    if (waiting && waiting.peak === held && held.db > levels[tag]) return;
    if (waiting) clearTimeout(waiting.timer);
    expiries.delete(tag);
    if (!held || !(held.db > levels[tag])) return;
    const wait = held.at + kPeakHoldMs - performance.now() + 1;
    const timer = setTimeout(() => {
      expiries.delete(tag);
      get().updateMeter(tag, get().levels[tag]);
    }, Math.max(0, wait));
    expiries.set(tag, { peak: held, timer });
  };
  return {
    levels: {},
    peaks: {},
    updateMeter(tag, value) {
      const s = get();
      if (!kPeakTags.has(tag) || !Number.isFinite(value)) {
        if (!Object.is(s.levels[tag], value)) set({ levels: { ...s.levels, [tag]: value } });
        return;
      }
      const peak = NextPeak(s.peaks[tag], value, performance.now());
      if (Object.is(s.levels[tag], value) && peak === s.peaks[tag]) return;
      set({ levels: { ...s.levels, [tag]: value }, peaks: peak === s.peaks[tag] ? s.peaks : { ...s.peaks, [tag]: peak } });
      watchPeak(tag);
    },
  };
});
