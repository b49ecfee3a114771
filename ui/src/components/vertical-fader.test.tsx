import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render } from '@testing-library/react';
import schema from '../params/fixtures/param-schema.json';
import { P } from '../params/param-ids';
import { useParamStore } from '../stores/param-store';
import { InstallFakeHost, type FakeHost } from '../testing/fake-host';
import { ReadoutSize, kReadoutSettleMs, kReadoutSizeAttribute } from './readout-text';
import { Fader } from './vertical-fader';

// jsdom has no pointer events.
class PointerEventShim extends MouseEvent {
  readonly pointerId: number;
  readonly pointerType: string;
  constructor(type: string, init: PointerEventInit = {}) {
    super(type, { bubbles: true, ...init });
    this.pointerId = init.pointerId ?? 0;
    this.pointerType = init.pointerType ?? 'mouse';
  }
}
if (typeof window.PointerEvent === 'undefined') vi.stubGlobal('PointerEvent', PointerEventShim);

const initialParams = useParamStore.getState();
let host: FakeHost;

beforeEach(() => {
  useParamStore.setState(initialParams, true);
  host = InstallFakeHost();
  useParamStore.getState().registerParams(schema as unknown[]);
  useParamStore.getState().setFromHost(P.VCO2FineTune, 0.5);
  host.clear();
});
afterEach(() => {
  cleanup();
  host.remove();
});

const Track = (c: HTMLElement) => c.querySelector<HTMLElement>('[role="slider"]')!;
const Sent = () => host.paramTrace().map((t) => t.replace(/ (\d+\.\d{6})\d*$/, ' $1'));
const i = P.VCO2FineTune;

describe('vertical fader', () => {
  it('steps by the wheel without a gesture: 0.01, with Shift 0.001', () => {
    const { container } = render(<Fader index={i} caption="FINE" />);
    const cases: [WheelEventInit, number][] = [
      [{ deltaY: -100 }, 0.51],
      [{ deltaY: 100 }, 0.5],
      [{ deltaY: -100, shiftKey: true }, 0.501],
      [{ deltaX: 100, shiftKey: true }, 0.5],
    ];
    for (const [init, expected] of cases) {
      host.clear();
      act(() => void Track(container).dispatchEvent(new WheelEvent('wheel', { bubbles: true, cancelable: true, ...init })));
      expect(useParamStore.getState().values[i]).toBeCloseTo(expected, 9);
      expect(host.paramTrace()).toHaveLength(1);
      expect(host.paramTrace()[0]).toMatch(new RegExp(`^SPVFUI ${i} `));
    }
  });

  it('sends begin, values and end for a drag, also when the control goes away mid-drag', () => {
    const { container, unmount } = render(<Fader index={i} caption="FINE" />);
    const track = Track(container);
    fireEvent.pointerDown(track, { button: 0, buttons: 1, pointerId: 1, clientY: 100, pointerType: 'mouse' });
    act(() => void window.dispatchEvent(new PointerEvent('pointermove', { pointerId: 1, buttons: 1, clientY: 99.9, pointerType: 'mouse' })));
    act(() => void window.dispatchEvent(new PointerEvent('pointermove', { pointerId: 1, buttons: 1, clientY: 99.8, pointerType: 'mouse' })));
    const trace = Sent();
    expect(trace[0]).toBe(`BPCFUI ${i}`);
    expect(trace.slice(1).every((t) => t.startsWith(`SPVFUI ${i} `))).toBe(true);
    expect(trace.length).toBeGreaterThanOrEqual(3);
    unmount();
    expect(Sent().slice(-1)[0]).toBe(`EPCFUI ${i}`);
    expect(Sent().filter((t) => t.startsWith('EPCFUI'))).toHaveLength(1);
  });

  it('ends a drag released outside the window (a move without buttons)', () => {
    const { container } = render(<Fader index={i} caption="FINE" />);
    fireEvent.pointerDown(Track(container), { button: 0, buttons: 1, pointerId: 2, clientY: 50, pointerType: 'mouse' });
    act(() => void window.dispatchEvent(new PointerEvent('pointermove', { pointerId: 2, buttons: 1, clientY: 49.9, pointerType: 'mouse' })));
    act(() => void window.dispatchEvent(new PointerEvent('pointermove', { pointerId: 2, buttons: 0, clientY: 40, pointerType: 'mouse' })));
    const trace = Sent();
    expect(trace[0]).toBe(`BPCFUI ${i}`);
    expect(trace.slice(-1)[0]).toBe(`EPCFUI ${i}`);
    expect(trace.filter((t) => t.startsWith('BPCFUI'))).toHaveLength(1);
  });

  it('steps with arrows as one gesture while the key is held', () => {
    const { container } = render(<Fader index={i} caption="FINE" />);
    const track = Track(container);
    fireEvent.keyDown(track, { key: 'ArrowUp' });
    fireEvent.keyDown(track, { key: 'ArrowUp', repeat: true });
    fireEvent.keyUp(track, { key: 'ArrowUp' });
    const trace = Sent();
    expect(trace[0]).toBe(`BPCFUI ${i}`);
    expect(trace.filter((t) => t.startsWith('SPVFUI'))).toHaveLength(2);
    expect(trace.slice(-1)[0]).toBe(`EPCFUI ${i}`);
    expect(useParamStore.getState().values[i]).toBeCloseTo(0.52, 9);
    expect(track.getAttribute('aria-label')).toBe('Upper VCO-2 Fine Tune');
    expect(track.getAttribute('aria-valuetext')).toBe(container.querySelector(`[data-testid="readout-${i}"]`)!.textContent);
  });

  it('keeps a moving read-out at the widest box it needed until the value rests', () => {
    // A box that changes width lays out its panel: a swept cutoff crosses Hz and kHz often.
    vi.useFakeTimers();
    try {
      const cutoff = P.VCFCutoff;
      const { container } = render(<Fader index={cutoff} caption="CUTOFF" />);
      const box = container.querySelector<HTMLElement>(`[data-testid="readout-${cutoff}"]`)!;
      const move = (value: number) => act(() => useParamStore.getState().setFromHost(cutoff, value));
      const size = () => box.getAttribute(kReadoutSizeAttribute);
      move(0);
      act(() => void vi.advanceTimersByTime(kReadoutSettleMs));
      const low = box.textContent!;
      expect(size()).toBe(ReadoutSize(low));
      move(1);
      const high = box.textContent!;
      expect(ReadoutSize(high).length).toBeGreaterThan(ReadoutSize(low).length);
      expect(size()).toBe(ReadoutSize(high)); // a wider text gets its room at once
      for (const value of [0, 0.5, 0]) {
        move(value);
        act(() => void vi.advanceTimersByTime(kReadoutSettleMs - 1));
        expect(size()).toBe(ReadoutSize(high));
      }
      expect(box.textContent).toBe(low);
      act(() => void vi.advanceTimersByTime(1));
      expect(size()).toBe(ReadoutSize(low));
    } finally {
      vi.useRealTimers();
    }
  });
});
