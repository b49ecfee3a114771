// Meter and performance read-outs pushed by the host, keyed by control tag, with the peak each
// output meter holds: a higher level, or any level once the held one is older than 2000 ms.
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

export const useMeterStore = create<MeterState>()((set) => ({
  levels: {},
  peaks: {},
  updateMeter(tag, value) {
    set((s) => {
      if (!kPeakTags.has(tag) || !Number.isFinite(value)) return { levels: { ...s.levels, [tag]: value } };
      const peak = NextPeak(s.peaks[tag], value, performance.now());
      return { levels: { ...s.levels, [tag]: value }, peaks: peak === s.peaks[tag] ? s.peaks : { ...s.peaks, [tag]: peak } };
    });
  },
}));
