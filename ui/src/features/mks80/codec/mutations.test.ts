// @vitest-environment node
// 10,000 seeded mutations of the corpus through the entry points: none throws, the MIDI reader
// throws only its own read error, and what comes out stays well formed.
import { readFileSync } from 'node:fs';
import { expect, test } from 'vitest';
import { decodeDumpToPatches, parseSmfSysEx, reframeDatsForDump, SmfReadError } from './index';
import { makeCorpus } from './fixtures/make-corpus';

const dir = 'src/features/mks80/codec/fixtures/';
const nativeRaw = new Uint8Array(readFileSync(`${dir}native-memory.syx`));
const seeds = [nativeRaw, new Uint8Array(readFileSync(`${dir}native-memory.mid`)), ...makeCorpus(nativeRaw).values()];

/** mulberry32: a small seeded generator, so a failing case can be replayed. */
function random(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const kSpecial = [0x00, 0x7f, 0x80, 0xf0, 0xf7, 0xf8, 0xff, 0x41, 0x42, 0x35, 0x34];

function mutate(input: Uint8Array, next: () => number): Uint8Array {
  let b = Array.from(input);
  const at = () => Math.floor(next() * (b.length + 1));
  const rounds = 1 + Math.floor(next() * 4);
  for (let r = 0; r < rounds; r++) {
    const p = at();
    switch (Math.floor(next() * 7)) {
      case 0:
        if (b.length > 0) b[Math.min(p, b.length - 1)] = Math.floor(next() * 256);
        break;
      case 1:
        if (b.length > 0) b[Math.min(p, b.length - 1)] = kSpecial[Math.floor(next() * kSpecial.length)];
        break;
      case 2:
        b = b.slice(0, p);
        break;
      case 3:
        b.splice(p, Math.floor(next() * 64));
        break;
      case 4:
        b.splice(p, 0, ...Array.from({ length: 1 + Math.floor(next() * 16) }, () => Math.floor(next() * 256)));
        break;
      case 5: {
        const q = at();
        b.splice(p, 0, ...b.slice(Math.min(p, q), Math.max(p, q)).slice(0, 512));
        break;
      }
      default: {
        // A length field gone wild: 0xFFFFFFFF, or a random 32-bit value.
        const v = next() < 0.5 ? 0xffffffff : Math.floor(next() * 4294967296);
        b.splice(p, 4, (v >>> 24) & 255, (v >>> 16) & 255, (v >>> 8) & 255, v & 255);
      }
    }
  }
  return Uint8Array.from(b);
}

test('10,000 mutations of the corpus: no exception escapes and the results stay well formed', () => {
  const next = random(0x48564c);
  for (let i = 0; i < 10000; i++) {
    const bytes = mutate(seeds[i % seeds.length], next);
    const where = `mutation ${i}`;
    try {
      parseSmfSysEx(bytes);
    } catch (e) {
      expect(e, where).toBeInstanceOf(SmfReadError);
    }
    const { patches } = decodeDumpToPatches(bytes);
    for (const { document } of patches) {
      const { params, toneA, toneB } = document.patch;
      for (const v of [...Object.values(params), ...Object.values(toneA.params), ...Object.values(toneB.params)]) {
        if (!(v >= 0 && v <= 1)) expect.fail(`${where}: value ${v} outside 0..1`);
      }
    }
    for (const frame of reframeDatsForDump(bytes).frames) {
      let sum = 0;
      for (let k = 5; k < 254; k++) sum += frame[k];
      if (frame.length !== 255 || (sum & 127) !== 0 || frame.subarray(1, 254).some((x) => x >= 0x80)) {
        expect.fail(`${where}: a re-framed frame is malformed`);
      }
    }
  }
}, 180_000); // a few seconds on an idle machine; generous for a loaded CI runner
