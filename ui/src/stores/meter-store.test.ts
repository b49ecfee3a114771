import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { kPeakHoldMs, NextPeak, useMeterStore } from './meter-store';

const initial = useMeterStore.getState();
const Peak = (tag: number) => useMeterStore.getState().peaks[tag];

describe('meter store', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    useMeterStore.setState(initial, true);
  });
  afterEach(() => vi.useRealTimers());

  it('holds a peak until a higher level or, once it is older than the hold, any level', () => {
    const held = { db: -6, at: 1000 };
    expect(NextPeak(undefined, -20, 0)).toEqual({ db: -20, at: 0 });
    expect(NextPeak(held, -3, 1100)).toEqual({ db: -3, at: 1100 });
    expect(NextPeak(held, -12, 1000 + kPeakHoldMs)).toBe(held);
    expect(NextPeak(held, -12, 1001 + kPeakHoldMs)).toEqual({ db: -12, at: 1001 + kPeakHoldMs });
  });

  it('lets a held peak give way to a level that stays put, with no further level sent', () => {
    const { updateMeter } = useMeterStore.getState();
    updateMeter(0, -6);
    updateMeter(0, -18); // the host sends no more: the level rests here
    expect(Peak(0).db).toBe(-6);
    vi.advanceTimersByTime(kPeakHoldMs - 50);
    expect(Peak(0).db).toBe(-6);
    vi.advanceTimersByTime(100);
    expect(Peak(0).db).toBe(-18);
    // Resting at its level, the peak waits for nothing: no timer is left.
    expect(vi.getTimerCount()).toBe(0);
  });

  it('keeps the newer peak when a louder level came while an older one waited', () => {
    const { updateMeter } = useMeterStore.getState();
    updateMeter(1, -10);
    updateMeter(1, -20);
    vi.advanceTimersByTime(1000);
    updateMeter(1, -4);
    updateMeter(1, -20);
    vi.advanceTimersByTime(kPeakHoldMs - 500);
    expect(Peak(1).db).toBe(-4);
    vi.advanceTimersByTime(600);
    expect(Peak(1).db).toBe(-20);
  });

  it('changes nothing, and wakes no view, for a value it holds already', () => {
    const { updateMeter } = useMeterStore.getState();
    updateMeter(0, -12);
    updateMeter(3, 0.5);
    const listener = vi.fn();
    const stop = useMeterStore.subscribe(listener);
    updateMeter(0, -12);
    updateMeter(3, 0.5);
    expect(listener).not.toHaveBeenCalled();
    updateMeter(3, 0.25);
    expect(listener).toHaveBeenCalledTimes(1);
    stop();
  });
});
