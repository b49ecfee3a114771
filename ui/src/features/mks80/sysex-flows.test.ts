import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { buildDatFrame, reframeDatsForDump } from './codec';
import { RefusalText, UniqueNamer } from './sysex-flows';

const Fixture = (name: string) => new Uint8Array(readFileSync(`src/features/mks80/codec/fixtures/${name}`));

/** A file of one DAT holding four record sets, with `edit` applied to the frame (F0 first). */
function OneDat(edit: (frame: Uint8Array) => void = () => {}): Uint8Array {
  const data = new Uint8Array(248).map((_, i) => 1 + (i % 50));
  const frame = new Uint8Array([0xf0, ...buildDatFrame(0, data)]);
  edit(frame);
  return frame;
}

describe('a file sent to the unit', () => {
  const cases: [string, Uint8Array, string | null][] = [
    ['a good memory', Fixture('native-memory.mid'), null],
    ['a good frame', OneDat(), null],
    ['a wrong checksum', OneDat((f) => (f[10] ^= 1)), 'Nothing was sent: 1 DAT message(s) in this file are damaged (wrong checksum).'],
    ['a byte of 80 hex', OneDat((f) => (f[10] = 0x90)), 'Nothing was sent: 1 DAT message(s) in this file are damaged (data byte of 80 hex or above).'],
    ['a current-patch file', Fixture('corpus/page-current.mid'), 'Nothing was sent: this file does not fill whole DAT messages, and 2 empty record set(s)'],
    ['a patch send (APR)', Fixture('corpus/send-program-0.syx'), 'This file holds single-patch messages (APR), not a memory dump (DAT).'],
    ['foreign IDs', Fixture('corpus/foreign-ids.syx'), 'SysEx messages were found, but the manufacturer ID is not Roland (found: '],
    ['an empty file', new Uint8Array(0), 'No MKS-80 DAT messages found in file.'],
    ['a file over 1 MiB', new Uint8Array(1024 * 1024 + 1), 'This file is larger than 1 MiB and is not an MKS-80 dump.'],
  ];
  it.each(cases)('%s', (_, bytes, opening) => {
    const result = reframeDatsForDump(bytes);
    const text = RefusalText(result);
    if (opening === null) {
      expect(text).toBeNull();
      expect(result.frames.length).toBeGreaterThan(0);
    } else {
      expect(text?.startsWith(opening), text ?? 'null').toBe(true);
    }
  });
});

describe('import names', () => {
  it('numbers a name from its second use on, ignoring case', () => {
    const name = UniqueNamer();
    expect(['Pad', 'pad', 'Lead', 'PAD', 'Pad (2)'].map(name)).toEqual(['Pad', 'pad (2)', 'Lead', 'PAD (3)', 'Pad (2) (2)']);
  });
});
