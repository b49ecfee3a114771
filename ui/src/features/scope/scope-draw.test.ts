import { describe, expect, it } from 'vitest';
import { kDefaultScopePrefs } from '../../stores/ui-prefs-validate';
import {
  AutoPeakStepMs,
  EnvelopeDbY,
  FadedGoneMs,
  kFadedWithinMs,
  LooksAlike,
  NewHistory,
  PictureOf,
  PushFrame,
  SettleAutoPeak,
  TimeLabel,
  TimeStep,
  type DrawOptions,
} from './scope-draw';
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

// Two cycles of a filtered saw over 512 columns (each partial half the one below), its falling
// edges a quarter of a cycle in and `shift` columns later, peaking at `level`.
function Saw(level: number, shift = 0, over: Partial<ScopeFrame> = {}): ScopeFrame {
  const columns = 512;
  const v = new Float32Array(columns);
  for (let k = 0; k < columns; k++) {
    const x = (2 * Math.PI * 2 * (k - 64 - shift)) / columns;
    let sum = 0;
    for (let h = 1, gain = 1; h <= 12; h++, gain /= 2) sum += (gain * Math.sin(h * x)) / h;
    v[k] = (level * sum) / 1.1;
  }
  return Frame(level, { columns, min: v, max: v.slice(), ...over });
}

// The editor's screen: 100 px high, the trace's peak 41 px from the middle under the auto scale.
const Options = (at: number, over: Partial<DrawOptions> = {}): DrawOptions => ({
  width: 600,
  height: 100,
  at,
  prefs: kDefaultScopePrefs,
  frozen: false,
  playNoteText: '',
  expiredText: '',
  ...over,
});

describe('what the screen shows', () => {
  it('draws a frame again only when its trace or what goes with it looks different', () => {
    const nudge = (f: ScopeFrame, k: number, by: number) => {
      const max = f.max.slice();
      max[k] += by;
      return { ...f, max };
    };
    // 0.5 / 41 px: a unit of value is 82 px at a peak of 0.5.
    const cases: [string, ScopeFrame, boolean][] = [
      ['the same frame again', Saw(0.5), true],
      ['one point a fifth of a pixel higher', nudge(Saw(0.5), 192, 0.2 / 82), true],
      ['one point two pixels higher', nudge(Saw(0.5), 192, 2 / 82), false],
      ['one point not a number', nudge(Saw(0.5), 192, Number.NaN), false],
      ['the trace a third of a column later', Saw(0.5, 1 / 3), true],
      ['the trace two columns later', Saw(0.5, 2), false],
      ['the edge-triggered view', Saw(0.5, 0, { status: 'edge' }), false],
      ['four cycles', Saw(0.5, 0, { cycles: 4 }), false],
      ['an envelope', Saw(0.5, 0, { mode: 'env' }), false],
    ];
    for (const [what, next, alike] of cases) {
      const h = NewHistory();
      PushFrame(h, Saw(0.5), 0);
      const shown = PictureOf(h, Options(0));
      PushFrame(h, next, 1000);
      expect(LooksAlike(shown, PictureOf(h, Options(1000))), what).toBe(alike);
    }
  });

  it('rescales a trace whose level changes by more than half a pixel under the auto scale, not under the fixed one', () => {
    for (const [level, alikeAuto] of [
      [0.502, true],
      [0.53, false],
    ] as const) {
      for (const waveScale of ['auto', 'fixed'] as const) {
        const o = (at: number) => Options(at, { prefs: { ...kDefaultScopePrefs, waveScale } });
        const h = NewHistory();
        PushFrame(h, Saw(0.5), 0);
        const shown = PictureOf(h, o(0));
        // The level alone: the same shape, so only the scale moves it under the auto scale.
        PushFrame(h, { ...Saw(0.5), peak: level }, 0);
        h.autoPeak = level;
        expect(LooksAlike(shown, PictureOf(h, o(0))), `${level} ${waveScale}`).toBe(waveScale === 'fixed' || alikeAuto);
      }
    }
  });

  it('draws the frames of the last 140 ms faded beside the newest while they lie off its trace, and draws again once they have all left', () => {
    const h = NewHistory();
    PushFrame(h, Saw(0.5, 0), 0);
    PushFrame(h, Saw(0.5, 3), 40);
    PushFrame(h, Saw(0.5, 3.1), 60); // on the trace before it
    PushFrame(h, Saw(0.5, 6), 80);
    const picture = PictureOf(h, Options(80));
    expect(picture.frame).toBe(h.frames[3]);
    expect(picture.faded).toEqual([h.frames[0], h.frames[1], h.frames[2]]);
    expect(FadedGoneMs(h, picture, 80)).toBe(60 + kFadedWithinMs - 80);
    // The first has left, the others are still there: no need to draw.
    const fewer = PictureOf(h, Options(kFadedWithinMs + 1));
    expect(fewer.faded).toEqual([h.frames[1], h.frames[2]]);
    expect(LooksAlike(picture, fewer)).toBe(true);
    const later = PictureOf(h, Options(60 + kFadedWithinMs + 1));
    expect(later.faded).toEqual([]);
    expect(LooksAlike(picture, later)).toBe(false);
    expect(FadedGoneMs(h, later, 60 + kFadedWithinMs + 1)).toBeNull();
    // HOLD keeps the time of the picture it holds, and with it the faded frames.
    expect(PictureOf(h, Options(80, { frozen: true })).faded).toHaveLength(3);
  });

  it('settles the auto peak while no frame comes, in steps that each move the scale by a hundredth', () => {
    const h = NewHistory();
    PushFrame(h, Saw(0.8), 0);
    PushFrame(h, Saw(0.2), 0);
    let at = 0;
    let steps = 0;
    for (let wait = AutoPeakStepMs(h); wait !== null; wait = AutoPeakStepMs(h)) {
      const before = h.autoPeak;
      at += wait;
      SettleAutoPeak(h, at);
      steps++;
      expect(h.autoPeak).toBeLessThan(before);
      if (AutoPeakStepMs(h) !== null) expect((before - h.autoPeak) / 0.2).toBeCloseTo(0.01, 9);
    }
    expect(h.autoPeak).toBe(0.2);
    // From four times the peak to within a hundredth of it: 0.8 s * ln(3 / 0.01), and a last step
    // to half that.
    expect(at).toBeGreaterThan(800 * Math.log(3 / 0.01) - 1);
    expect(at).toBeLessThan(800 * Math.log(3 / 0.005) + 1);
    expect(steps).toBeGreaterThanOrEqual(3 / 0.01 - 1);
    expect(steps).toBeLessThanOrEqual(3 / 0.01 + 1);
  });
});
