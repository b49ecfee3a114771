// @vitest-environment node
// What reading a dump file costs at the size limit: 1 MiB of random bytes, a MIDI file whose
// track claims 0xFFFFFFFF bytes, and a 1 MiB track of one-byte SysEx packets (one frame split
// into the most pieces). Run with `npm run bench`; measured, not asserted.
import { bench, describe } from 'vitest';
import { decodeDumpToPatches, kMaxDumpFileBytes, reframeDatsForDump } from './index';

function randomFile(): Uint8Array {
  let a = 0x1234567;
  const out = new Uint8Array(kMaxDumpFileBytes);
  for (let i = 0; i < out.length; i++) {
    a = (Math.imul(a, 1103515245) + 12345) >>> 0;
    out[i] = a >>> 24;
  }
  return out;
}

function smf(track: Uint8Array, trackLength = track.length): Uint8Array {
  const head = [0x4d, 0x54, 0x68, 0x64, 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xe0, 0x4d, 0x54, 0x72, 0x6b];
  const out = new Uint8Array(head.length + 4 + track.length);
  out.set(head);
  new DataView(out.buffer).setUint32(head.length, trackLength >>> 0);
  out.set(track, head.length + 4);
  return out;
}

/** The track claims 0xFFFFFFFF bytes and holds a 1 MiB run of note events. */
function claimedTrack(): Uint8Array {
  const track = new Uint8Array(kMaxDumpFileBytes - 22);
  for (let i = 0; i + 4 <= track.length; i += 4) track.set([0x00, 0x90, 0x3c, 0x40], i);
  return smf(track, 0xffffffff);
}

/** F0 with one data byte, then 1-byte F7 continuation packets up to 1 MiB, then the end. */
function packetTrack(): Uint8Array {
  const track = new Uint8Array(kMaxDumpFileBytes - 22 - 4);
  track.set([0x00, 0xf0, 0x01, 0x41]);
  let p = 4;
  for (; p + 4 <= track.length - 8; p += 4) track.set([0x00, 0xf7, 0x01, 0x10], p);
  track.set([0x00, 0xf7, 0x01, 0xf7, 0x00, 0xff, 0x2f, 0x00], p);
  return smf(track.subarray(0, p + 8));
}

const files: [string, Uint8Array][] = [
  ['1 MiB of random bytes', randomFile()],
  ['track length 0xFFFFFFFF', claimedTrack()],
  ['1 MiB track of one-byte packets', packetTrack()],
];

describe('reading a dump file at the size limit', () => {
  for (const [name, bytes] of files) {
    bench(`decodeDumpToPatches: ${name}`, () => {
      decodeDumpToPatches(bytes);
    });
    bench(`reframeDatsForDump: ${name}`, () => {
      reframeDatsForDump(bytes);
    });
  }
});
