import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { act, cleanup, render } from '@testing-library/react';
import { useMeterStore, type MeterState } from '../stores/meter-store';
import { DeviceScale, LevelMeters, MeterPictureOf } from './level-meters';

const initial = useMeterStore.getState();
const State = (level: number | undefined, peak?: number): Pick<MeterState, 'levels' | 'peaks'> => ({
  levels: level === undefined ? {} : { 0: level },
  peaks: peak === undefined ? {} : { 0: { db: peak, at: 0 } },
});

describe('level meters', () => {
  beforeEach(() => useMeterStore.setState(initial, true));
  afterEach(() => cleanup());

  it('draws a level as whole device-pixel rows of cover, with its peak line', () => {
    const cases = [
      { what: 'no level yet', state: State(undefined), rows: 43, cover: 43, peak: null },
      { what: 'the floor and below', state: State(-45, -45), rows: 43, cover: 43, peak: null },
      { what: 'full scale', state: State(0, 0), rows: 43, cover: 0, peak: { row: 0, colour: '#ff5252' } },
      { what: 'half way', state: State(-15, -6), rows: 100, cover: 50, peak: { row: 20, colour: '#ffffff' } },
      { what: 'a drift within one row', state: State(-15.1, -6.1), rows: 100, cover: 50, peak: { row: 20, colour: '#ffffff' } },
      { what: 'the red from -1 dB', state: State(-9, -1), rows: 30, cover: 9, peak: { row: 1, colour: '#ff5252' } },
      { what: 'not a number', state: State(Number.NaN), rows: 10, cover: 10, peak: null },
    ];
    for (const c of cases) {
      const picture = MeterPictureOf(c.state, 0, c.rows);
      expect(picture.coverRows, c.what).toBe(c.cover);
      expect(picture.peak, c.what).toEqual(c.peak);
    }
  });

  it('counts a WebKit page zoom, shown by the outer over the inner width, into the device scale', () => {
    const win = (inner: number, outer: number, dpr: number) => ({ innerWidth: inner, outerWidth: outer, devicePixelRatio: dpr }) as Window;
    expect(DeviceScale(win(1180, 1180, 1))).toBe(1);
    expect(DeviceScale(win(1180, 2360, 1))).toBe(2);
    expect(DeviceScale(win(1180, 1180, 1.5))).toBe(1.5);
    expect(DeviceScale(win(1180, 900, 1))).toBe(1); // a window narrower than its page: no zoom below 1
    expect(DeviceScale(win(0, 1180, 1))).toBe(1);
  });

  it('moves a bar only when its picture changes, without rendering it again', () => {
    const { getByTestId } = render(<LevelMeters />);
    const cover = () => getByTestId('meter-0').querySelector<HTMLElement>('.hlv-meter-cover')!.style.height;
    const before = cover();
    window.__hlvRenderCounts = {};
    act(() => useMeterStore.getState().updateMeter(0, -6));
    expect(cover()).not.toBe(before);
    expect(getByTestId('meter-0').getAttribute('aria-valuenow')).toBe('-6');
    expect(getByTestId('meter-peak-0').hidden).toBe(false);
    expect(window.__hlvRenderCounts).toEqual({});
    delete window.__hlvRenderCounts;
    // A level within the same row (jsdom lays the bar out one row high) leaves the bar and its
    // peak line untouched: nothing for the web view to draw.
    const touched: string[] = [];
    const observer = new MutationObserver((records) => records.forEach((r) => touched.push((r.target as HTMLElement).className)));
    observer.observe(getByTestId('meter-0'), { subtree: true, attributes: true });
    act(() => useMeterStore.getState().updateMeter(0, -7));
    return Promise.resolve().then(() => {
      observer.disconnect();
      expect(touched).toEqual(['hlv-meter']); // its read-out for assistive technology only
    });
  });
});
