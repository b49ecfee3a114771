// @vitest-environment node
// The three SysEx readers on hand-built inputs: the bounded MIDI file reader's refusals, frames
// split over packets, the raw scan's restarts, and the hex listing's rules.
import { describe, expect, test } from 'vitest';
import { kMaxDumpFileBytes, parseHexSysEx, parseSmfSysEx, scanRawSysEx, SmfReadError } from './sysex-read';
import { decodeDumpToPatches, describeImportFailure, readMks80DumpFile } from './index';

const ascii = (s: string) => Array.from(s, (c) => c.charCodeAt(0));
const be32 = (v: number) => [(v >>> 24) & 255, (v >>> 16) & 255, (v >>> 8) & 255, v & 255];

/** A one-track file of raw track bytes; extra chunks and a forced length when given. */
function smf(track: number[], opts: { trackLength?: number; tracks?: number; before?: number[] } = {}): Uint8Array {
  return Uint8Array.from([
    ...ascii('MThd'), ...be32(6), 0, 0, 0, opts.tracks ?? 1, 0x01, 0xe0,
    ...(opts.before ?? []),
    ...ascii('MTrk'), ...be32(opts.trackLength ?? track.length), ...track,
  ]);
}
const payloads = (events: { payload: Uint8Array }[]) => events.map((e) => Array.from(e.payload));

describe('parseSmfSysEx', () => {
  test.each([
    ['complete frame', [0x00, 0xf0, 0x03, 0x41, 0x01, 0xf7], [[0x41, 0x01, 0xf7]]],
    // A frame split into packets: F0 starts it, F7 events continue and end it.
    ['split frame', [0x00, 0xf0, 0x02, 0x41, 0x01, 0x10, 0xf7, 0x02, 0x02, 0xf7], [[0x41, 0x01, 0x02, 0xf7]]],
    // A frame still open at a new F0 is dropped; the new one stands.
    ['open frame then F0', [0x00, 0xf0, 0x02, 0x41, 0x01, 0x00, 0xf0, 0x02, 0x43, 0xf7], [[0x43, 0xf7]]],
    ['open frame at track end', [0x00, 0xf0, 0x02, 0x41, 0x01, 0x00, 0xff, 0x2f, 0x00], []],
    ['F7 event holding a whole frame', [0x00, 0xf7, 0x03, 0xf0, 0x41, 0xf7], [[0x41, 0xf7]]],
    ['F7 event without an open frame', [0x00, 0xf7, 0x02, 0x41, 0xf7], []],
    // Note on, then two notes under running status, a program change, then the frame.
    ['channel messages and running status', [0x00, 0x90, 0x3c, 0x64, 0x00, 0x3e, 0x64, 0x00, 0x40, 0x00, 0x00, 0xc0, 0x05, 0x00, 0xf0, 0x01, 0xf7], [[0xf7]]],
    ['meta events', [0x00, 0xff, 0x51, 0x03, 0x07, 0xa1, 0x20, 0x00, 0xf0, 0x01, 0xf7], [[0xf7]]],
  ] as [string, number[], number[][]][])('%s', (_name, track, expected) => {
    expect(payloads(parseSmfSysEx(smf(track)))).toEqual(expected);
  });

  test('unknown chunks are skipped and do not count as tracks', () => {
    const file = smf([0x00, 0xf0, 0x01, 0xf7], { before: [...ascii('XFIH'), ...be32(2), 0x01, 0x02] });
    expect(payloads(parseSmfSysEx(file))).toEqual([[0xf7]]);
  });

  test.each([
    ['no header', Uint8Array.from(ascii('MTrk\0\0\0\0\0\0\0\0\0\0'))],
    ['truncated header', Uint8Array.from([...ascii('MThd'), ...be32(6), 0, 0])],
    ['header length past the end', Uint8Array.from([...ascii('MThd'), ...be32(0xffffffff), 0, 0, 0, 1, 1, 0xe0])],
    ['track length 0xFFFFFFFF', smf([0x00, 0xf0, 0x01, 0xf7], { trackLength: 0xffffffff })],
    ['track length one past the end', smf([0x00, 0xf0, 0x01, 0xf7], { trackLength: 5 })],
    ['SysEx length past the track', smf([0x00, 0xf0, 0x05, 0x41, 0xf7])],
    ['meta length past the track', smf([0x00, 0xff, 0x01, 0x7f, 0x41])],
    ['meta type missing', smf([0x00, 0xff])],
    ['delta runs off the track', smf([0x80, 0x80])],
    ['five-byte delta', smf([0x81, 0x81, 0x81, 0x81, 0x01, 0xf0, 0x01, 0xf7])],
    ['channel data past the track', smf([0x00, 0x90, 0x3c])],
    ['data byte without running status', smf([0x00, 0x3c, 0x40, 0x00, 0xf0, 0x01, 0xf7])],
    // A SysEx event ends running status, so a data byte after it has none.
    ['data byte after SysEx', smf([0x00, 0x90, 0x3c, 0x40, 0x00, 0xf0, 0x01, 0xf7, 0x00, 0x3c, 0x40])],
  ] as [string, Uint8Array][])('%s throws', (_name, file) => {
    expect(() => parseSmfSysEx(file)).toThrow(SmfReadError);
  });

  test('a damaged MIDI file still gets the raw scan', () => {
    const frame = [0xf0, 0x43, 0x10, 0xf7];
    const read = readMks80DumpFile(smf([0x00, 0x3c, ...frame], { trackLength: 0xffffffff }));
    expect(read.stats.sysexMessages).toBe(1);
    expect(read.stats.foreignManufacturerIds).toEqual(['43']);
  });
});

describe('scanRawSysEx', () => {
  test.each([
    ['frames between other bytes', [0x01, 0xf0, 0x41, 0xf7, 0x90, 0xf0, 0x42, 0xf7], [[0x41, 0xf7], [0x42, 0xf7]]],
    ['real-time bytes inside a frame', [0xf0, 0x41, 0xf8, 0x42, 0xfe, 0xf7], [[0x41, 0x42, 0xf7]]],
    ['an F0 restarts the frame', [0xf0, 0x41, 0x42, 0xf0, 0x43, 0xf7], [[0x43, 0xf7]]],
    ['a frame without F7 at the end', [0xf0, 0x41, 0xf7, 0xf0, 0x42], [[0x41, 0xf7]]],
    ['nothing', [], []],
  ] as [string, number[], number[][]][])('%s', (_name, bytes, expected) => {
    expect(payloads(scanRawSysEx(Uint8Array.from(bytes)))).toEqual(expected);
  });
});

describe('parseHexSysEx', () => {
  test.each([
    ['F041F7\nf043f7\n', [[0x41, 0xf7], [0x43, 0xf7]]],
    ['F041F7ZZ\r\n\r\n  F043F7 zz  \n', [[0x41, 0xf7], [0x43, 0xf7]]],
    ['F041F7 \t ZZ\n', [[0x41, 0xf7]]],
  ])('%j reads', (text, expected) => {
    expect(payloads(parseHexSysEx(text) ?? [])).toEqual(expected);
  });

  test.each([
    ['bytes with blanks between', 'F0 41 F7\n'],
    ['odd digit count', 'F041F\n'],
    ['other characters', 'F041G7\n'],
    ['a line not starting with F0', 'F041F7\n4142F7\n'],
    ['ZZ inside a line', 'F0ZZ41F7\n'],
  ])('%s: unreadable', (_name, text) => {
    expect(parseHexSysEx(text)).toBeNull();
  });
});

describe('file size', () => {
  test('a file over 1 MiB is refused unread, with its own reason', () => {
    const big = new Uint8Array(kMaxDumpFileBytes + 1);
    big.set([0xf0, 0x41, 0x36, 0x00, 0x20, 0x20, 0x01, 0x00, 0x10, 0xf7]);
    const { patches, stats } = decodeDumpToPatches(big);
    expect(patches).toEqual([]);
    expect(stats.fileTooLarge).toBe(true);
    expect(stats.sysexMessages).toBe(0);
    expect(describeImportFailure(stats)).toBe('sysexImportTooLarge');
    // At the limit the file is read.
    expect(readMks80DumpFile(big.subarray(0, kMaxDumpFileBytes)).stats.rolandOtherOpcodes).toEqual([0x36]);
  });
});
