// @vitest-environment node
// The writers (DAT frames, MIDI files, the current patch), what a send refuses, slot names and
// the failure reasons.
import { describe, expect, test } from 'vitest';
import { readFileSync } from 'node:fs';
import {
  buildCurrentPatchSmf,
  buildDatFrame,
  currentPatchOfDump,
  describeImportFailure,
  parseSmfSysEx,
  patchSlotLabel,
  readMks80DumpFile,
  reframeDatsForDump,
  writeSysExSmf,
  type Mks80ImportStats,
} from './index';
import { decodeDumpToPatches } from './dump-decode';

function rawDat(data: number[], checksum?: number): Uint8Array {
  const sum = data.reduce((a, b) => a + b, 0);
  return Uint8Array.from([0xf0, 0x41, 0x42, 0x03, 0x20, ...data, checksum ?? (128 - (sum & 127)) & 127, 0xf7]);
}

describe('writers', () => {
  test('a DAT frame pads to 248 bytes and sums to 0 modulo 128', () => {
    const frame = buildDatFrame(0x13, Uint8Array.from([1, 2, 127]));
    expect(frame.length).toBe(254);
    expect(Array.from(frame.subarray(0, 7))).toEqual([0x41, 0x42, 0x03, 0x20, 1, 2, 127]);
    expect(frame.subarray(7, 252).every((b) => b === 0)).toBe(true);
    expect(frame[252]).toBe(126); // 130 & 127 = 2, so 126
    expect(frame[253]).toBe(0xf7);
    expect(() => buildDatFrame(0, new Uint8Array(249))).toThrow(RangeError);
  });

  test('a written MIDI file reads back frame for frame, long frames included', () => {
    const frames = [Uint8Array.from([0x41, 0x45, 0x00, 0x20, 0xf7]), buildDatFrame(0, new Uint8Array(248).fill(5))];
    const file = writeSysExSmf(frames);
    expect(Array.from(file.subarray(0, 14))).toEqual([0x4d, 0x54, 0x68, 0x64, 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xe0]);
    expect(Array.from(file.subarray(file.length - 4))).toEqual([0x00, 0xff, 0x2f, 0x00]);
    expect(parseSmfSysEx(file).map((e) => e.payload)).toEqual(frames);
  });

  test('the current patch is one frame: tone A, patch on tones 0 and 1, tone B, the patch again', () => {
    const file = buildCurrentPatchSmf({ 'patch.keyMode': 1, 'patch.balance': 0.37 }, { 'vcf.cutoff': 0.5 }, { 'vcf.cutoff': 0.25 });
    const [dat] = readMks80DumpFile(file).dats;
    const d = dat.data;
    expect(d.length).toBe(248);
    expect([d[14], d[62 + 14]]).toEqual([50, 25]);
    expect(Array.from(d.subarray(39, 43))).toEqual([0, 21, 37, 0]);
    expect(d.subarray(39, 62)).toEqual(d.subarray(101, 124));
    expect(d[39 + 13]).toBe(1);
    expect(d.subarray(124).every((b) => b === 0)).toBe(true);
  });
});

describe('currentPatchOfDump', () => {
  const performance = { 'patch.keyMode': 1, 'patch.balance': 0.37, 'patch.lower.bendRange': 0.6 };
  const page = buildCurrentPatchSmf(performance, { 'vcf.cutoff': 0.5, 'lfo1.rate': 0.25 }, { 'vcf.cutoff': 0.25, 'lfo1.rate': 0.75 });

  test("reads the page's own file back by parameter index, both tones and the performance", () => {
    const values = currentPatchOfDump(page)!;
    expect(values).not.toBeNull();
    // Upper tone 17..65 and 189..192, Lower 66..114 and 193..196, the performance 3..16 and 170..180.
    expect([values[29], values[50], values[29 + 49], values[50 + 49]]).toEqual([0.5, 0.25, 0.25, 0.75]);
    expect([values[3], values[5], values[175]]).toEqual([1, 0.37, 0.6]);
    expect(Object.keys(values).map(Number).sort((a, b) => a - b)).toEqual([
      ...Array.from({ length: 14 }, (_, i) => 3 + i),
      ...Array.from({ length: 98 }, (_, i) => 17 + i),
      ...Array.from({ length: 11 }, (_, i) => 170 + i),
      ...Array.from({ length: 8 }, (_, i) => 189 + i),
    ]);
  });

  const sets = (n: number) => Array.from({ length: 62 * n }, (_, i) => (i * 7) % 48 + 1);
  const [pageDat] = readMks80DumpFile(page).dats;
  const twoSets = Array.from(pageDat.data.subarray(0, 124));
  test.each([
    ['the two sets alone, unpadded', [rawDat(twoSets)], true],
    ['a memory dump', [new Uint8Array(readFileSync('src/features/mks80/codec/fixtures/native-memory.mid'))], false],
    ['three sets and an empty one', [rawDat([...sets(3), ...new Array(62).fill(0)])], false],
    ['two sets whose patches differ', [rawDat([...twoSets.slice(0, 62), ...twoSets.slice(62, 101), 1, ...twoSets.slice(102)])], false],
    ['the patch on other tones', [rawDat([...twoSets.slice(0, 39 + 3), 5, ...twoSets.slice(43, 101 + 3), 5, ...twoSets.slice(105)])], false],
    ['a wrong checksum', [rawDat(twoSets, 9)], false],
    ['one set', [rawDat(twoSets.slice(0, 62))], false],
  ] as [string, Uint8Array[], boolean][])('%s: %s', (_name, frames, isPatch) => {
    const file = Uint8Array.from(frames.flatMap((f) => Array.from(f)));
    expect(currentPatchOfDump(file) !== null).toBe(isPatch);
  });
});

describe('reframeDatsForDump', () => {
  const sets = (n: number) => Array.from({ length: 62 * n }, (_, i) => (i * 7) % 48 + 1);

  test('four sets in two short frames become one frame of the first frame\'s unit', () => {
    const file = Uint8Array.from([...rawDat(sets(2)), ...rawDat(sets(2).reverse())]);
    const { frames, stats } = reframeDatsForDump(file);
    expect(stats).toMatchObject({ refusedFrames: 0, refusalReason: null });
    expect(frames.length).toBe(1);
    expect(Array.from(frames[0].subarray(0, 5))).toEqual([0xf0, 0x41, 0x42, 0x03, 0x20]);
    expect(frames[0].length).toBe(255);
  });

  test.each([
    ['a wrong checksum', [rawDat(sets(4), 5), rawDat(sets(4))], { refusalReason: 'checksum', refusedFrames: 1 }],
    // The sum still matches modulo 128, but 0x90 is no data byte.
    ['a byte of 0x80 or above', [rawDat([0x90, ...sets(4).slice(1)]), rawDat(sets(4), 5)], { refusalReason: 'badByte', refusedFrames: 2 }],
    ['a checksum byte of 0x80 or above', [rawDat(sets(4), 0x80 | ((128 - (sets(4).reduce((a, b) => a + b, 0) & 127)) & 127))], { refusalReason: 'badByte', refusedFrames: 1 }],
    ['three sets, padded by one empty set', [rawDat(sets(3))], { refusalReason: 'emptySets', refusedFrames: 1 }],
    ['an all-zero set in the data', [rawDat([...sets(3), ...new Array(62).fill(0)])], { refusalReason: 'emptySets', refusedFrames: 1 }],
  ] as [string, Uint8Array[], unknown][])('%s: nothing is sent', (_name, frames, refusal) => {
    const result = reframeDatsForDump(Uint8Array.from(frames.flatMap((f) => Array.from(f))));
    expect(result.frames).toEqual([]);
    expect(result.stats).toMatchObject(refusal as object);
  });

  test('a file of patch sends has no frames and says so through its stats', () => {
    const apr = [0xf0, 0x41, 0x35, 0x00, 0x20, 0x30, 0x01, ...new Array(15).fill(0), 0xf7];
    const result = reframeDatsForDump(Uint8Array.from(apr));
    expect(result.frames).toEqual([]);
    expect(result.stats).toMatchObject({ refusedFrames: 0, refusalReason: null, rolandDatFrames: 0, rolandOtherOpcodes: [0x35] });
    expect(result.stats.apr).toMatchObject({ aprMessages: 1, pgrMessages: 0 });
  });

  test('the import stats count wrong checksums and skipped sets', () => {
    const file = Uint8Array.from([...rawDat(sets(2), 9), ...rawDat([...sets(1), ...new Array(62).fill(0)])]);
    const { patches, stats } = decodeDumpToPatches(file);
    expect(patches.map((p) => p.name)).toEqual(['11', '12', '13']);
    expect(stats).toMatchObject({ checksumMismatches: 1, setsTotal: 4, setsEmpty: 1, setsSkipped: 1 });
  });
});

describe('names and reasons', () => {
  test.each([
    [0, '11'],
    [7, '18'],
    [8, '21'],
    [63, '88'],
    [64, '64'],
    [-1, '-1'],
  ])('slot %i is "%s"', (k, label) => {
    expect(patchSlotLabel(k)).toBe(label);
  });

  const base: Mks80ImportStats = {
    ...readMks80DumpFile(new Uint8Array(0)).stats,
    setsTotal: 0,
    setsEmpty: 0,
    setsInvalid: 0,
    setsSkipped: 0,
    apr: { pgrMessages: 0, aprMessages: 0, snapshotsTotal: 0, snapshotsIncomplete: 0, snapshotsInvalid: 0, snapshotsDuplicate: 0 },
  };
  test.each([
    ['nothing', {}, 'sysexImportNoDat'],
    ['APR seen', { sysexMessages: 2, rolandOtherOpcodes: [0x35], apr: { ...base.apr, aprMessages: 2 } }, 'sysexImportAprUnusable'],
    ['IPR only', { sysexMessages: 2, rolandOtherOpcodes: [0x36] }, 'sysexImportIprOnly'],
    ['other Roland opcodes', { sysexMessages: 2, rolandOtherOpcodes: [0x36, 0x40] }, 'sysexImportNoDatInSysex'],
    ['foreign IDs', { sysexMessages: 2, foreignManufacturerIds: ['43', '00 20 29'] }, 'sysexImportForeignManufacturer'],
    ['SysEx of no maker', { sysexMessages: 1 }, 'sysexImportNoDatInSysex'],
    ['DAT without patches', { sysexMessages: 1, rolandDatFrames: 1, rejectedBadLength: 1 }, 'sysexImportDatUnusable'],
    ['too large', { fileTooLarge: true }, 'sysexImportTooLarge'],
  ] as [string, Partial<Mks80ImportStats>, string][])('%s', (_name, stats, expected) => {
    expect(describeImportFailure({ ...base, ...stats })).toEqual(expected);
  });
});
