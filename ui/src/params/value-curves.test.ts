import { describe, expect, it } from 'vitest';
import probe from './fixtures/curve-probe.json';
import schema from './fixtures/param-schema.json';
import { kCurveTables, type CurveName } from './curve-tables.generated';
import { DisplayRowOf } from './display-rows';
import { ParseParamMeta, type ParamMeta } from './param-meta';
import { NormalizedToReal, RealToNormalized } from './value-curves';

const metas = new Map<number, ParamMeta>(
  (schema as unknown[]).map((e) => ParseParamMeta(e)).filter((m): m is ParamMeta => m !== null).map((m) => [m.id, m]),
);
const steps: number = probe.steps;
const probed = Object.entries(probe.params as Record<string, number[]>).map(([id, real]) => ({
  id: Number(id),
  real,
}));

// Error relative to the value, with the table's full scale as the floor so a curve passing
// through zero (VCO-2 fine tune at the centre) is not judged by its last bits.
function RelativeError(actual: number, expected: number, scale: number): number {
  return Math.abs(actual - expected) / Math.max(Math.abs(expected), 1e-6 * scale);
}

describe('value curves against the native shapes', () => {
  it('every shaped parameter the native side has uses one of the page curves', () => {
    const curves = new Set(probed.map(({ id }) => DisplayRowOf(id).curve));
    for (const name of Object.keys(kCurveTables)) expect(curves, name).toContain(name);
    expect(curves).toContain('lfo2Rate');
    expect(curves).not.toContain(undefined);
  });

  it('matches at the 21 dumped points and between them within 1e-12', () => {
    let worst = 0;
    for (const { id, real } of probed) {
      const meta = metas.get(id)!;
      const curve = DisplayRowOf(id).curve;
      const scale = Math.max(Math.abs(meta.min), Math.abs(meta.max));
      real.forEach((expected, k) => {
        const actual = NormalizedToReal(k / steps, meta.min, meta.max, curve);
        const error = RelativeError(actual, expected, scale);
        worst = Math.max(worst, error);
        if (error > 1e-12) expect.fail(`parameter ${id} (${curve}) at ${k}/${steps}: ${actual} vs ${expected}`);
      });
    }
    expect(worst).toBeLessThan(1e-12);
  });

  it.each([
    ['Env1Decay', 39, probe.envDecayMs],
    ['Env1Release', 41, probe.envReleaseMs],
  ])('reads %s through the time curve the voices use', (_name, index, times) => {
    const c = DisplayRowOf(index).displayCurve!;
    times.forEach((expected: number, k: number) => {
      expect(RelativeError(NormalizedToReal(k / steps, c.min, c.max, c.curve), expected, c.max)).toBeLessThan(1e-12);
    });
  });

  it('gives the first point at normalized 0, where the segment has no previous point', () => {
    for (const [name, ys] of Object.entries(kCurveTables)) {
      expect(NormalizedToReal(0, -1e9, 1e9, name as CurveName), name).toBe(ys[0]);
      expect(NormalizedToReal(-0.5, -1e9, 1e9, name as CurveName), name).toBe(ys[0]);
    }
  });

  it.each([
    ['glide', [0, 28, 2645]],
    ['vcfCutoff', [5, 548.75, 30000]],
    ['hpfCutoff', [20, 250.6, 1550]],
    ['lfo1Rate', [0.02, 1.1702, 65.1064]],
    ['env1Attack', [2.5312, 206.625, 20352.0833]],
    ['env2Decay', [7.5, 388.8438, 19744.8125]],
    ['pulseWidth', [50, 25, 0]],
    ['vco2Fine', [-49.862823, 0, 49.862823]],
  ] as [CurveName, number[]][])('%s reads the published values at 0, 0.5 and 1', (name, [lo, mid, hi]) => {
    const at = (n: number) => NormalizedToReal(n, -1e9, 1e9, name);
    expect(at(0)).toBeCloseTo(lo, 9);
    expect(at(0.5)).toBeCloseTo(mid, 9);
    expect(at(1)).toBeCloseTo(hi, 9);
  });
});

describe('real to normalized', () => {
  it('returns every sampled real value to the same real value', () => {
    for (const { id, real } of probed) {
      const meta = metas.get(id)!;
      const curve = DisplayRowOf(id).curve;
      const scale = Math.max(Math.abs(meta.min), Math.abs(meta.max));
      for (const v of real) {
        const back = NormalizedToReal(RealToNormalized(v, meta.min, meta.max, curve), meta.min, meta.max, curve);
        if (RelativeError(back, v, scale) > 1e-9) expect.fail(`parameter ${id} (${curve}): ${v} came back as ${back}`);
      }
    }
  });

  it.each([
    // [curve, min, max, real, normalized]
    ['pulseWidth', 0, 50, 37.5, 0.25], // a falling table
    ['pulseWidth', 0, 50, 50, 0],
    ['pulseWidth', 0, 50, 0, 1],
    ['vcfCutoff', 5, 30000, 5, 0],
    ['vcfCutoff', 5, 30000, 30000, 1],
    ['vcfCutoff', 5, 30000, 548.75, 0.5],
    ['hpfCutoff', 20, 1550, 20, 0], // flat start: the rising table's first-point test
    ['hpfCutoff', 20, 1550, 30.39, 0.2], // the first of two equal points
    ['dynamicsTime', 0, 1, 1, 1], // the rising table's last-point test
    ['vcaLevel', 0, 1, 0.01, 0], // below the first point
    ['lfo2Rate', 0.016, 16, 0.016, 0],
    ['lfo2Rate', 0.016, 16, 16, 1],
    ['log', 1, 2000, Math.sqrt(2000), 0.5],
    ['square', 1, 20, 5.75, 0.5],
    ['cube', 0, 8, 1, 0.5],
    [undefined, -12, 12, 6, 0.75],
    [undefined, 5, 5, 5, 0], // an empty range
  ] as [CurveName | undefined, number, number, number, number][])('%s over %d..%d: %d -> %d', (curve, min, max, v, n) => {
    expect(RealToNormalized(v, min, max, curve)).toBeCloseTo(n, 12);
  });

  it('maps the formula curves both ways', () => {
    for (const curve of ['log', 'square', 'cube', 'lfo2Rate'] as const) {
      for (const n of [0, 0.1, 0.37, 0.5, 0.99, 1]) {
        expect(RealToNormalized(NormalizedToReal(n, 0.05, 6, curve), 0.05, 6, curve), curve).toBeCloseTo(n, 12);
      }
    }
  });
});
