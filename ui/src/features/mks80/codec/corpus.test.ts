// @vitest-environment node
// The dump reader over a corpus of small files: what each file yields (stats, patch names,
// the failure reason, and whether it may be sent to the unit), in one table.
import { readFileSync, writeFileSync } from 'node:fs';
import { describe, expect, test } from 'vitest';
import { decodeDumpToPatches, describeImportFailure, patchSlotLabel, reframeDatsForDump, type Mks80ImportStats } from './index';
import { encodePatchRecord, encodeToneRecord, recordKeyOfIndex } from './records';
import { kGrid } from './fixtures/grid';
import { documentOfCase, makeCorpus } from './fixtures/make-corpus';

// Relative to ui/, where the page's tests run.
const fixture = (name: string) => `src/features/mks80/codec/fixtures/${name}`;
const load = (name: string) => new Uint8Array(readFileSync(fixture(name)));
const nativeRaw = load('native-memory.syx');
const corpus = makeCorpus(nativeRaw);

function read(name: string): Uint8Array {
  return load(name.startsWith('native-') ? name : `corpus/${name}`);
}

test('the committed corpus is what the writers make now', () => {
  const rewrite = import.meta.env.HLV_WRITE_MKS80_CORPUS === '1';
  if (rewrite) for (const [name, bytes] of corpus) writeFileSync(fixture(`corpus/${name}`), bytes);
  for (const [name, bytes] of corpus) {
    expect(read(name), name).toEqual(bytes);
    expect(bytes.length, name).toBeLessThan(10 * 1024);
  }
});

type Stats = Partial<Omit<Mks80ImportStats, 'apr'>> & { apr?: Partial<Mks80ImportStats['apr']> };
interface Row {
  file: string;
  size?: number;
  stats: Stats;
  names: string[] | number; // the patch names, or how many "11".."88" in order
  failure?: string;
  /** What a send would do: frames sent, or the refusal. */
  send: number | { reason: string; count: number };
}

const slots = (n: number) => Array.from({ length: n }, (_, k) => patchSlotLabel(k));
const none = { sysexMessages: 0, rolandDatFrames: 0, acceptedDatFrames: 0, setsTotal: 0 };
const dat2 = { rolandDatFrames: 1, acceptedDatFrames: 1, setsTotal: 2, checksumMismatches: 0 };

const kRows: Row[] = [
  { file: 'native-memory.mid', size: 4201, stats: { sysexMessages: 18, acceptedDatFrames: 16, rolandOtherOpcodes: [0x40, 0x45], setsTotal: 64, setsSkipped: 0 }, names: 64, send: 16 },
  { file: 'native-memory.syx', size: 4080, stats: { sysexMessages: 16, acceptedDatFrames: 16, setsTotal: 64, datFormatTypes: [0x20] }, names: 64, send: 16 },
  { file: 'page-bank.mid', size: 4154, stats: { sysexMessages: 16, acceptedDatFrames: 16, setsTotal: 64, setsEmpty: 0 }, names: 64, send: 16 },
  // Tone A, patch, tone B, patch, then zero padding: sending would empty two unit slots.
  { file: 'page-current.mid', size: 284, stats: { acceptedDatFrames: 1, setsTotal: 4, setsEmpty: 2, setsSkipped: 2 }, names: ['11', '12'], send: { reason: 'emptySets', count: 2 } },
  { file: 'dat-124.syx', stats: dat2, names: ['11', '12'], send: { reason: 'emptySets', count: 2 } },
  { file: 'dat-100.syx', stats: { rolandDatFrames: 1, acceptedDatFrames: 0, rejectedBadLength: 1 }, names: [], failure: 'sysexImportDatUnusable', send: 0 },
  { file: 'wrong-checksum.syx', stats: { acceptedDatFrames: 16, checksumMismatches: 1, setsTotal: 64 }, names: 64, send: { reason: 'checksum', count: 1 } },
  { file: 'hex-zz.txt', stats: { sysexMessages: 2, acceptedDatFrames: 2, setsTotal: 4 }, names: slots(4), send: 1 },
  { file: 'hex-blanks.txt', stats: none, names: [], failure: 'sysexImportNoDat', send: 0 },
  { file: 'send-program-0.syx', stats: { sysexMessages: 5, rolandDatFrames: 0, rolandOtherOpcodes: [0x34, 0x35], apr: { pgrMessages: 1, aprMessages: 4, snapshotsTotal: 1 } }, names: ['11'], send: 0 },
  { file: 'send-program-5.syx', stats: { apr: { pgrMessages: 1, aprMessages: 4 } }, names: ['16'], send: 0 },
  { file: 'send-program-63.syx', stats: { apr: { pgrMessages: 1 } }, names: ['88'], send: 0 },
  { file: 'send-long-program.syx', stats: { apr: { pgrMessages: 1, aprMessages: 4 } }, names: ['16'], send: 0 },
  // Twice the same send, then another patch under the same program number.
  { file: 'duplicates.syx', stats: { apr: { snapshotsTotal: 3, snapshotsDuplicate: 1, snapshotsInvalid: 0 } }, names: ['16', '16 (2)'], send: 0 },
  { file: 'no-program.syx', stats: { apr: { pgrMessages: 0, snapshotsTotal: 3, snapshotsDuplicate: 1 } }, names: ['patch-1', 'patch-2'], send: 0 },
  { file: 'three-bad-bytes.syx', stats: { ...dat2, setsInvalid: 1, setsSkipped: 1 }, names: ['12'], send: { reason: 'emptySets', count: 2 } },
  { file: 'ipr-only.syx', stats: { sysexMessages: 2, rolandOtherOpcodes: [0x36] }, names: [], failure: 'sysexImportIprOnly', send: 0 },
  { file: 'foreign-ids.syx', stats: { sysexMessages: 3, foreignManufacturerIds: ['43', '00 20 29'] }, names: [], failure: 'sysexImportForeignManufacturer', send: 0 },
  { file: 'truncated-header.mid', stats: none, names: [], failure: 'sysexImportNoDat', send: 0 },
  // The MIDI reader gives up on each of these; the raw scan still finds the frame inside.
  { file: 'mtrk-length-ffffffff.mid', stats: dat2, names: ['11', '12'], send: { reason: 'emptySets', count: 2 } },
  { file: 'length-past-end.mid', stats: dat2, names: ['11', '12'], send: { reason: 'emptySets', count: 2 } },
  { file: 'no-running-status.mid', stats: dat2, names: ['11', '12'], send: { reason: 'emptySets', count: 2 } },
  { file: 'f0-without-f7.syx', stats: none, names: [], failure: 'sysexImportNoDat', send: 0 },
  { file: 'empty.syx', size: 0, stats: none, names: [], failure: 'sysexImportNoDat', send: 0 },
];

describe('the dump reader over the corpus', () => {
  test('every corpus file has a row', () => {
    const rows = new Set(kRows.map((r) => r.file));
    for (const name of corpus.keys()) expect(rows.has(name), name).toBe(true);
  });

  test.each(kRows.map((r) => [r.file, r] as const))('%s', (file, row) => {
    const bytes = read(file);
    if (row.size !== undefined) expect(bytes.length).toBe(row.size);
    const { patches, stats } = decodeDumpToPatches(bytes);
    const { apr, ...rest } = row.stats;
    expect(stats).toMatchObject(rest);
    if (apr) expect(stats.apr).toMatchObject(apr);
    expect(patches.map((p) => p.name)).toEqual(typeof row.names === 'number' ? slots(row.names) : row.names);
    if (patches.length === 0) expect(describeImportFailure(stats)).toBe(row.failure);
    else expect(row.failure).toBeUndefined();

    const reframed = reframeDatsForDump(bytes);
    if (typeof row.send === 'number') {
      expect(reframed.frames.length).toBe(row.send);
      expect(reframed.stats).toMatchObject({ refusedFrames: 0, refusalReason: null });
    } else {
      expect(reframed.frames).toEqual([]);
      expect(reframed.stats).toMatchObject({ refusedFrames: row.send.count, refusalReason: row.send.reason });
    }
  });
});

describe('what the corpus files hold', () => {
  test('a native dump re-framed for sending is the file\'s own 16 frames', () => {
    const frames = reframeDatsForDump(read('native-memory.mid')).frames;
    expect(frames.map((f) => Array.from(f))).toEqual(Array.from({ length: 16 }, (_, i) => Array.from(nativeRaw.subarray(i * 255, i * 255 + 255))));
  });

  test('a patch send decodes to the values the native parser reads from its frames', () => {
    const [patch] = decodeDumpToPatches(read('send-program-63.syx')).patches;
    const c = kGrid.cases[6];
    const doc = patch.document.patch;
    for (const [index, value] of c.toneUpper.parsed.entries) expect(doc.toneA.params[keyOf(index)]).toBeCloseTo(value, 12);
    for (const [index, value] of c.toneLower.parsed.entries) expect(doc.toneB.params[keyOf(index)]).toBeCloseTo(value, 12);
    for (const [index, value] of [...c.patchUpper.parsed.entries, ...c.patchLower.parsed.entries]) {
      expect(doc.params[keyOf(index)]).toBeCloseTo(value, 12);
    }
    expect(doc.params['patch.volume']).toBe(0.5);
    expect(doc.toneA.params['rev.select']).toBe(0);
  });

  test('the page bank holds the selection in "11", Init with its own tones in 12..48, Init on tone 0 after', () => {
    const { patches } = decodeDumpToPatches(read('page-bank.mid'));
    type Doc = { params: Record<string, number> };
    const performance = (doc: Doc) => encodePatchRecord(doc.params, 0, 0);
    const tone = (doc: Doc) => encodeToneRecord(doc.params);
    const selection = documentOfCase(5).patch;
    const init = documentOfCase(0).patch;
    expect(tone(selection.toneA)).not.toEqual(tone(init.toneA));
    const expectPatch = (k: number, perf: Doc, toneA: Doc, toneB: Doc) => {
      const doc = patches[k].document.patch;
      expect(performance(doc), patches[k].name).toEqual(performance(perf));
      expect(tone(doc.toneA), patches[k].name).toEqual(tone(toneA));
      expect(tone(doc.toneB), patches[k].name).toEqual(tone(toneB));
    };
    expectPatch(0, selection, selection.toneA, selection.toneB);
    for (const k of [1, 17, 31]) expectPatch(k, init, init.toneA, init.toneB);
    for (const k of [32, 63]) expectPatch(k, init, selection.toneA, selection.toneA);
  });
});

function keyOf(index: number): string {
  const key = recordKeyOfIndex(index);
  if (key === null) throw new Error(`no key for index ${index}`);
  return key;
}
