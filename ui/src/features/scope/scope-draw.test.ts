import { describe, expect, it } from 'vitest';
import { EnvelopeDbY, NewHistory, PushFrame, TimeLabel, TimeStep } from './scope-draw';
import type { ScopeFrame } from './scope-packet';

const Frame = (peak: number, over: Partial<ScopeFrame> = {}): ScopeFrame => ({
  mode: 'wave',
  source: 'pre',
  status: 'locked',
  columns: 2,
  cycles: 2,
  freqHz: 100,
  windowSeconds: 0.02,
  peak,
  progress: 1,
  releaseAt: -1,
  sampleRate: 48000,
  min: new Float32Array(2),
  max: new Float32Array(2),
  ...over,
});

describe('frame history', () => {
  it('keeps four frames; the auto peak jumps up and decays with a 0.8 s time constant', () => {
    const h = NewHistory();
    PushFrame(h, Frame(0.2), 0);
    expect(h.autoPeak).toBe(0.2);
    PushFrame(h, Frame(0.8), 20);
    expect(h.autoPeak).toBe(0.8);
    PushFrame(h, Frame(0.1), 820); // 0.8 s later: one time constant
    expect(h.autoPeak).toBeCloseTo(0.1 + 0.7 * Math.exp(-1), 9);
    PushFrame(h, Frame(0.1), 820); // no time passed: no decay
    expect(h.autoPeak).toBeCloseTo(0.1 + 0.7 * Math.exp(-1), 9);
    PushFrame(h, Frame(0.1), 840);
    expect(h.frames).toHaveLength(4);
  });

  it.each([
    ['mode', { mode: 'env' as const }],
    ['source', { source: 'post' as const }],
    ['cycles', { cycles: 4 }],
  ])('starts over when the %s changes', (_name, change) => {
    const h = NewHistory();
    PushFrame(h, Frame(0.9), 0);
    PushFrame(h, Frame(0.9), 20);
    PushFrame(h, Frame(0.05, change), 40);
    expect(h.frames).toHaveLength(1);
    expect(h.autoPeak).toBe(0.05);
  });
});

describe('envelope drawing', () => {
  it('puts a louder point higher on the dB scale and a silent one at the bottom', () => {
    const h = 100;
    expect(EnvelopeDbY(0.5, 0.5, h)).toBe(0); // at the peak: the top
    expect(EnvelopeDbY(0.5 / 1000, 0.5, h)).toBeCloseTo(100, 9); // -60 dB: the bottom
    expect(EnvelopeDbY(0.25, 0.5, h)).toBeCloseTo((20 * Math.log10(0.5) * 100) / -60, 9);
    expect(EnvelopeDbY(0, 0.5, h)).toBe(100);
    expect(EnvelopeDbY(0.25, 0.5, h)).toBeLessThan(EnvelopeDbY(0.1, 0.5, h));
  });

  it.each([
    [0.05, 0.01, '10ms'],
    [0.25, 0.025, '25ms'],
    [0.5, 0.05, '50ms'],
    [1, 0.1, '100ms'],
    [2, 0.25, '250ms'],
    [5, 0.5, '500ms'],
    [10, 1, '1s'],
    [20, 2, '2s'],
    [21, 5, '5s'],
  ])('a %d s window has time lines every %d s, the first labelled %s', (seconds, step, label) => {
    expect(TimeStep(seconds)).toBe(step);
    expect(TimeLabel(step)).toBe(label);
  });
});
