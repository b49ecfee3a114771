import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, render } from '@testing-library/react';
import { useUiPrefsStore } from '../../../stores/ui-prefs-store';
import { DefaultPrefs } from '../../../stores/ui-prefs-validate';
import { kScopeMagic } from '../scope-packet';
import { HandleScopeFrame, ResetScopeViewForTests, useScopeStore } from '../stores/scope-store';
import { kSettleStepMs, ScopeCanvas } from './scope-canvas';

// A locked frame of two cycles of a sine over 512 columns at `level`, `shift` columns later.
function Packet(level: number, shift = 0, status = 1): Uint8Array {
  const points = 512;
  const bytes = new Uint8Array(36 + 8 * points);
  const view = new DataView(bytes.buffer);
  view.setUint32(0, kScopeMagic, true);
  view.setUint8(6, status);
  view.setUint16(8, points, true);
  view.setUint16(10, 2, true);
  [220, 2 / 220, level, 1, -1, 48000].forEach((v, i) => view.setFloat32(12 + 4 * i, v, true));
  for (let k = 0; k < points; k++) {
    const v = level * Math.sin((2 * Math.PI * 2 * (k - shift)) / points);
    view.setFloat32(36 + 4 * k, v, true);
    view.setFloat32(36 + 4 * points + 4 * k, v, true);
  }
  return bytes;
}

// The drawings made: each starts by clearing the canvas; and the texts written.
let drawings = 0;
let texts: string[] = [];
const fakeContext = new Proxy(
  {},
  {
    get: (_target, name) =>
      name === 'clearRect'
        ? () => drawings++
        : name === 'fillText'
          ? (text: string) => texts.push(text)
          : () => {},
    set: () => true,
  },
);

const Frame = (bytes: Uint8Array) => act(() => HandleScopeFrame(bytes));
const Wait = (ms: number) => act(() => vi.advanceTimersByTime(ms));

describe('the scope screen', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame', 'performance'] });
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(fakeContext as unknown as CanvasRenderingContext2D);
    // The editor's screen: 600 x 100 CSS pixels.
    vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockReturnValue(600);
    vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(100);
    useUiPrefsStore.setState(DefaultPrefs(['en-US']));
    useUiPrefsStore.getState().setScopePrefs({ view: 'scope' });
    ResetScopeViewForTests();
    drawings = 0;
    texts = [];
  });
  afterEach(() => {
    cleanup();
    vi.restoreAllMocks();
    vi.useRealTimers();
  });

  it('draws a frame only when it looks different from the picture shown', () => {
    render(<ScopeCanvas />);
    Wait(20);
    expect(drawings).toBe(1); // the empty grid
    Frame(Packet(0.5));
    Wait(20);
    expect(drawings).toBe(2);
    // A held note: frames within a fraction of a pixel of the trace shown draw nothing.
    for (let i = 1; i <= 25; i++) {
      Frame(Packet(0.5, 0.004 * i));
      Wait(40);
    }
    expect(drawings).toBe(2);
    Wait(200);
    expect(drawings).toBe(2);
    // Several frames in one animation frame: the newest is drawn, once.
    Frame(Packet(0.5, 4));
    Frame(Packet(0.5, 8));
    Wait(20);
    expect(drawings).toBe(3);
    // The frame before it, two columns off its trace, is drawn faded beside it until 140 ms
    // have passed: then once more without it, and nothing more while nothing comes.
    Wait(1000);
    expect(drawings).toBe(4);
    // Each step of a sound that moves (vibrato: the trace slides) is drawn, and the faded traces
    // it leaves once after it.
    for (let i = 1; i <= 10; i++) {
      Frame(Packet(0.5, 8 + 2 * i));
      Wait(40);
    }
    expect(drawings).toBe(4 + 10);
    Wait(1000);
    expect(drawings).toBe(4 + 10 + 1);
  });

  it('draws the settling auto scale while no frame comes, at most every 60 ms, until it is settled', () => {
    render(<ScopeCanvas />);
    Frame(Packet(0.8));
    Wait(20);
    Frame(Packet(0.2)); // a quieter note: the scale follows within seconds
    Wait(20);
    const start = drawings;
    const seconds = 8;
    for (let t = 0; t < seconds * 1000; t += 20) Wait(20);
    const settling = drawings - start;
    expect(settling).toBeGreaterThan(10);
    expect(settling).toBeLessThanOrEqual((seconds * 1000) / kSettleStepMs);
    Wait(5000);
    expect(drawings - start).toBe(settling);
  });

  it('keeps the picture under HOLD and draws the frames that come after it is let go', () => {
    render(<ScopeCanvas />);
    Frame(Packet(0.5));
    Wait(20);
    const before = drawings;
    act(() => useScopeStore.getState().setFrozen(true));
    Wait(20);
    expect(drawings).toBe(before + 1);
    expect(texts[texts.length - 1]).toBe('HOLD');
    Frame(Packet(0.5, 20));
    Wait(1000);
    expect(drawings).toBe(before + 1);
    const written = texts.length;
    act(() => useScopeStore.getState().setFrozen(false));
    Wait(20);
    expect(drawings).toBe(before + 2);
    expect(texts.slice(written)).not.toContain('HOLD');
    Frame(Packet(0.5, 20));
    Wait(20);
    expect(drawings).toBe(before + 3);
  });
});
