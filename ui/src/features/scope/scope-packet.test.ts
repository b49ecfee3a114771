import { describe, expect, it } from 'vitest';
import { DecodeBase64 } from '../../bridge';
import fixture from './fixtures/scope-frame.json';
import { DecodeScopeFrame, kScopeMagic, kScopeStatusNames } from './scope-packet';

/** A frame with `points` points: min k = -(k + 1) / 1000, max k = (k + 1) / 1000. */
function Frame(points: number, fill: Partial<{ magic: number; kind: number; source: number; status: number }> = {}) {
  const bytes = new Uint8Array(36 + 8 * points);
  const view = new DataView(bytes.buffer);
  view.setUint32(0, fill.magic ?? kScopeMagic, true);
  view.setUint8(4, fill.kind ?? 0);
  view.setUint8(5, fill.source ?? 0);
  view.setUint8(6, fill.status ?? 1);
  view.setUint16(8, points, true);
  view.setUint16(10, 2, true);
  [440, 0.02, 0.5, 1, -1, 48000].forEach((v, i) => view.setFloat32(12 + 4 * i, v, true));
  for (let k = 0; k < points; k++) {
    view.setFloat32(36 + 4 * k, -(k + 1) / 1000, true);
    view.setFloat32(36 + 4 * points + 4 * k, (k + 1) / 1000, true);
  }
  return bytes;
}

describe('DecodeScopeFrame', () => {
  it.each([
    ['shorter than the header', Frame(512).slice(0, 35)],
    ['a wrong magic', Frame(512, { magic: 0x32504353 })],
    ['the magic big-endian', Frame(512, { magic: 0x53435031 })],
    ['no points', Frame(0)],
    ['points cut short', Frame(512).slice(0, 36 + 8 * 512 - 1)],
    ['nothing', new Uint8Array(0)],
  ])('rejects %s', (_name, bytes) => {
    expect(DecodeScopeFrame(bytes)).toBeNull();
  });

  it('reads the header and both point arrays little-endian, also from inside a larger buffer', () => {
    const inner = Frame(3, { kind: 1, source: 1, status: 6 });
    const outer = new Uint8Array(inner.length + 5);
    outer.set(inner, 5);
    const f = DecodeScopeFrame(outer.subarray(5))!;
    expect(f).toMatchObject({ mode: 'env', source: 'post', status: 'envComplete', columns: 3, cycles: 2, sampleRate: 48000 });
    expect(f.freqHz).toBe(440);
    expect(f.windowSeconds).toBeCloseTo(0.02, 7);
    expect([f.peak, f.progress, f.releaseAt]).toEqual([0.5, 1, -1]);
    expect(Array.from(f.min)).toEqual([-0.001, -0.002, -0.003].map(Math.fround));
    expect(Array.from(f.max)).toEqual([0.001, 0.002, 0.003].map(Math.fround));
  });

  it('names every status and reads extra bytes after the points as nothing', () => {
    kScopeStatusNames.forEach((name, status) => {
      const bytes = new Uint8Array(Frame(4, { status }).length + 16);
      bytes.set(Frame(4, { status }));
      expect(DecodeScopeFrame(bytes)?.status).toBe(name);
    });
    expect(DecodeScopeFrame(Frame(4, { kind: 7, source: 9 }))).toMatchObject({ mode: 'wave', source: 'pre' });
  });

  it('decodes a frame of the native builder as the builder wrote it', () => {
    const f = DecodeScopeFrame(DecodeBase64(fixture.packet))!;
    expect(f).not.toBeNull();
    const h = fixture.header;
    expect(f.mode).toBe(h.kind === 1 ? 'env' : 'wave');
    expect(f.source).toBe(h.source === 1 ? 'post' : 'pre');
    expect(f.status).toBe(kScopeStatusNames[h.status]);
    expect([f.columns, f.cycles]).toEqual([h.points, h.cycles]);
    expect([f.freqHz, f.windowSeconds, f.peak, f.progress, f.releaseAt, f.sampleRate]).toEqual([
      h.frequency,
      h.windowSeconds,
      h.peak,
      h.progress,
      h.releaseAt,
      h.sampleRate,
    ]);
    for (const [k, [min, max]] of Object.entries(fixture.points)) {
      expect([f.min[Number(k)], f.max[Number(k)]]).toEqual([min, max]);
    }
    // What the fixture is: a 50 Hz sine after the chain, locked, eight cycles in 160 ms.
    expect(f).toMatchObject({ mode: 'wave', source: 'post', status: 'locked', columns: 512, cycles: 8, freqHz: 50 });
    expect(f.windowSeconds).toBeCloseTo(0.16, 6);
    expect(f.peak).toBe(0.5);
  });
});
