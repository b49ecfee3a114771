// @vitest-environment node
// How the reader gathers frames and snapshots: the program number's place, which part of a
// patch send fills which snapshot, and which candidate of a MIDI file wins.
import { describe, expect, test } from 'vitest';
import { readMks80DumpFile, writeSysExSmf } from './index';

const tone = (group: number, fill = 10) => [0xf0, 0x41, 0x35, 0x00, 0x20, 0x20, group, ...new Array(48).fill(fill), 0xf7];
const patch = (group: number, fill = 10) => [0xf0, 0x41, 0x35, 0x00, 0x20, 0x30, group, ...new Array(15).fill(fill), 0xf7];
const send = (fill = 10) => [...patch(1, fill), ...patch(2, fill), ...tone(1, fill), ...tone(2, fill)];
const read = (...parts: number[][]) => readMks80DumpFile(Uint8Array.from(parts.flat()));

describe('program messages', () => {
  test.each([
    ['as the native side sends it', [0xf0, 0x41, 0x34, 0x00, 0x20, 0x30, 0x00, 0x2a, 0x00, 0xf7], 42],
    ['one byte longer', [0xf0, 0x41, 0x34, 0x00, 0x20, 0x30, 0x00, 0x00, 0x2a, 0x00, 0xf7], 42],
    ['with another level byte', [0xf0, 0x41, 0x34, 0x00, 0x20, 0x20, 0x00, 0x2a, 0x00, 0xf7], 42],
    ['above 63', [0xf0, 0x41, 0x34, 0x00, 0x20, 0x30, 0x00, 0x7f, 0x00, 0xf7], 63],
    ['with a real-time byte inside', [0xf0, 0x41, 0x34, 0x00, 0x20, 0x30, 0x00, 0x05, 0xf8, 0x00, 0xf7], 5],
  ])('%s: program %i', (_name, program, expected) => {
    const { aprSnapshots, aprStats } = read(program, send());
    expect(aprStats.pgrMessages).toBe(1);
    expect(aprSnapshots.map((s) => s.programNumber)).toEqual([expected]);
  });

  test('a program message cut short opens no snapshot', () => {
    // No F7: the raw scan drops it at the next F0, so it never reaches the gatherer.
    const { aprSnapshots, aprStats } = read([0xf0, 0x41, 0x34, 0x00, 0x20, 0x30, 0x00, 0x05, 0x00], send());
    expect(aprStats.pgrMessages).toBe(0);
    expect(aprSnapshots.map((s) => s.programNumber)).toEqual([null]);
  });

  test('a program message in a MIDI file packet without its end is not read', () => {
    const file = writeSysExSmf([Uint8Array.from([0x41, 0x34, 0x00, 0x20, 0x30, 0x00, 0x05, 0x00]), ...splitFrames(send())]);
    const { aprStats, aprSnapshots } = readMks80DumpFile(file);
    expect(aprStats.pgrMessages).toBe(0);
    expect(aprSnapshots.map((s) => s.programNumber)).toEqual([null]);
  });
});

function splitFrames(bytes: number[]): Uint8Array[] {
  const out: Uint8Array[] = [];
  let start = 0;
  bytes.forEach((b, i) => {
    if (b === 0xf7) {
      out.push(Uint8Array.from(bytes.slice(start + 1, i + 1)));
      start = i + 1;
    }
  });
  return out;
}

describe('snapshots', () => {
  test('parts fill the oldest open snapshot that lacks them; complete ones are kept in creation order', () => {
    const p = (n: number) => [0xf0, 0x41, 0x34, 0x00, 0x20, 0x30, 0x00, n, 0x00, 0xf7];
    // Program 1, program 2, then two sends: the first fills 1, the second fills 2.
    const { aprSnapshots, aprStats } = read(p(1), p(2), send(11), send(22), patch(1, 33));
    expect(aprSnapshots.map((s) => [s.programNumber, s.patchUpper?.[0], s.toneLower?.[0]])).toEqual([
      [1, 11, 11],
      [2, 22, 22],
    ]);
    expect(aprStats).toEqual({ pgrMessages: 2, aprMessages: 9, snapshotsTotal: 3, snapshotsIncomplete: 1 });
  });

  test.each([
    ['too few values', [0xf0, 0x41, 0x35, 0x00, 0x20, 0x30, 0x01, ...new Array(14).fill(0), 0xf7]],
    ['group 3', patch(3)],
    ['level 0x40', [0xf0, 0x41, 0x35, 0x00, 0x20, 0x40, 0x01, ...new Array(15).fill(0), 0xf7]],
    ['format byte 0x21', [0xf0, 0x41, 0x35, 0x00, 0x21, 0x30, 0x01, ...new Array(15).fill(0), 0xf7]],
  ])('an APR with %s is not counted', (_name, frame) => {
    expect(read(frame).aprStats.aprMessages).toBe(0);
  });
});

describe('candidates of a MIDI file', () => {
  test('the MIDI reader\'s frames win; stats come from the winning candidate', () => {
    const data = new Array(62).fill(1);
    const dat = Uint8Array.from([0x41, 0x42, 0x05, 0x20, ...data, 66, 0xf7]);
    const read1 = readMks80DumpFile(writeSysExSmf([Uint8Array.from([0x43, 0x10, 0xf7]), dat]));
    expect(read1.dats.map((d) => [d.unit, d.data.length, d.checksumOk])).toEqual([[5, 62, true]]);
    expect(read1.stats).toMatchObject({ sysexMessages: 2, foreignManufacturerIds: ['43'], datFormatTypes: [0x20] });
  });

  test('41 42 is found within the first five bytes only', () => {
    const at = (pad: number) => Uint8Array.from([0xf0, ...new Array(pad).fill(0x00), 0x41, 0x42, 0x00, 0x20, ...new Array(62).fill(1), 66, 0xf7]);
    expect(readMks80DumpFile(at(4)).stats.acceptedDatFrames).toBe(1);
    expect(readMks80DumpFile(at(5)).stats.acceptedDatFrames).toBe(0);
  });
});
