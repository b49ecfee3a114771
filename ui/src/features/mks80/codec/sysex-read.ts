// The three readers of SysEx in a dump file: a Standard MIDI File's tracks, a raw byte scan,
// and hex text (one frame per line). Each returns SysEx events as payloads (the bytes after
// F0, ending with F7 when the frame was complete). Every read is bounded by the input.

export interface SysExEvent {
  payload: Uint8Array;
}

/** Largest file the dump reader looks at: a full unit dump is about 4 KB. */
export const kMaxDumpFileBytes = 1024 * 1024;

/** The thrown error of a Standard MIDI File that cannot be read safely. */
export class SmfReadError extends Error {}

/** The payload without MIDI real-time bytes (F8..FF), which may sit inside a SysEx stream. */
export function stripRealtime(payload: Uint8Array): Uint8Array {
  let keep = 0;
  for (const b of payload) if (b < 0xf8) keep++;
  if (keep === payload.length) return payload;
  const out = new Uint8Array(keep);
  let n = 0;
  for (const b of payload) if (b < 0xf8) out[n++] = b;
  return out;
}

function ascii(bytes: Uint8Array, at: number): string {
  return String.fromCharCode(bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]);
}

function u32(bytes: Uint8Array, at: number): number {
  return ((bytes[at] << 24) >>> 0) + (bytes[at + 1] << 16) + (bytes[at + 2] << 8) + bytes[at + 3];
}

/** The parts one after another in one new array. */
export function joinBytes(parts: readonly Uint8Array[]): Uint8Array {
  let length = 0;
  for (const part of parts) length += part.length;
  const out = new Uint8Array(length);
  let at = 0;
  for (const part of parts) {
    out.set(part, at);
    at += part.length;
  }
  return out;
}

/**
 * The SysEx events of a Standard MIDI File. Throws `SmfReadError` for a header, chunk, event
 * or length field that runs past the file, and for a data byte with no running status; a
 * frame still pending at a new F0 or at its track's end is dropped.
 */
export function parseSmfSysEx(bytes: Uint8Array): SysExEvent[] {
  const fail = (what: string): never => {
    throw new SmfReadError(what);
  };
  if (bytes.length < 14 || ascii(bytes, 0) !== 'MThd') fail('no MIDI file header');
  const headerLength = u32(bytes, 4);
  if (headerLength < 6 || headerLength > bytes.length - 8) fail('MIDI file header runs past the end');
  const tracks = (bytes[10] << 8) | bytes[11];
  let pos = 8 + headerLength;
  const events: SysExEvent[] = [];
  for (let track = 0; track < tracks && pos + 8 <= bytes.length; ) {
    const id = ascii(bytes, pos);
    const length = u32(bytes, pos + 4);
    const start = pos + 8;
    if (length > bytes.length - start) fail('chunk length runs past the end of the file');
    const end = start + length;
    pos = end;
    if (id !== 'MTrk') continue; // unknown chunks are skipped and do not count as tracks
    track++;
    readTrack(bytes, start, end, events, fail);
  }
  return events;
}

function readTrack(
  bytes: Uint8Array,
  start: number,
  end: number,
  events: SysExEvent[],
  fail: (what: string) => never,
): void {
  let p = start;
  let running = 0; // last channel status, 0 = none
  // Parts of a frame split over F7 continuation events, joined once it ends (so a file of
  // many small packets costs linear time).
  let pending: Uint8Array[] | null = null;
  const varLength = (): number => {
    let value = 0;
    for (let i = 0; i < 4; i++) {
      if (p >= end) fail('event runs past the end of its track');
      const b = bytes[p++];
      value = value * 128 + (b & 0x7f);
      if ((b & 0x80) === 0) return value;
    }
    return fail('variable-length number longer than four bytes');
  };
  const take = (n: number): Uint8Array => {
    if (n > end - p) fail('event length runs past the end of its track');
    const out = bytes.subarray(p, p + n);
    p += n;
    return out;
  };
  while (p < end) {
    varLength(); // delta time
    if (p >= end) fail('event runs past the end of its track');
    let status = bytes[p];
    if (status < 0x80) {
      if (running === 0) fail('data byte without running status');
      status = running;
    } else {
      p++;
    }
    if (status === 0xff) {
      if (p >= end) fail('meta event runs past the end of its track');
      p++; // type
      take(varLength());
      running = 0;
    } else if (status === 0xf0 || status === 0xf7) {
      const data = take(varLength());
      running = 0;
      const complete = data.length > 0 && data[data.length - 1] === 0xf7;
      if (status === 0xf0) {
        pending = null; // a frame left open is dropped at a new F0
        if (complete) events.push({ payload: data.slice() });
        else pending = [data];
      } else if (pending !== null) {
        pending.push(data);
        if (complete) {
          events.push({ payload: joinBytes(pending) });
          pending = null;
        }
      } else if (complete && data.length > 0 && data[0] === 0xf0) {
        events.push({ payload: data.slice(1) });
      }
    } else if (status >= 0xf0) {
      running = 0; // other system statuses carry no data here
    } else {
      // Under running status the first data byte is still at p, so the count is the same.
      const hi = status & 0xf0;
      take(hi === 0xc0 || hi === 0xd0 ? 1 : 2);
      running = status;
    }
  }
  // A frame still open at the track's end is dropped.
}

/** The complete frames of raw bytes: from each F0, bytes below F8 up to F7. */
export function scanRawSysEx(bytes: Uint8Array): SysExEvent[] {
  const events: SysExEvent[] = [];
  let i = bytes.indexOf(0xf0);
  while (i >= 0) {
    let j = i + 1;
    while (j < bytes.length && bytes[j] !== 0xf7 && bytes[j] !== 0xf0) j++;
    if (j >= bytes.length) break; // no F7: the frame is dropped
    if (bytes[j] === 0xf0) {
      i = j; // the collection restarts at the new F0
      continue;
    }
    events.push({ payload: stripRealtime(bytes.subarray(i + 1, j + 1)).slice() });
    i = bytes.indexOf(0xf0, j + 1);
  }
  return events;
}

const kHexLine = /^[0-9a-fA-F]*$/;

/** The frames of hex text, one per line; null when the text is not such a listing. */
export function parseHexSysEx(text: string): SysExEvent[] | null {
  const events: SysExEvent[] = [];
  for (const raw of text.split(/\r\n|\r|\n/)) {
    // A trailing "ZZ" marks the line's end in some listings; blanks may stand before it.
    const line = raw.trim().replace(/\s*zz\s*$/i, '');
    if (line === '') continue;
    if (!kHexLine.test(line) || line.length % 2 !== 0) return null;
    const bytes = new Uint8Array(line.length / 2);
    for (let i = 0; i < bytes.length; i++) bytes[i] = parseInt(line.substr(i * 2, 2), 16);
    if (bytes[0] !== 0xf0) return null;
    events.push({ payload: bytes.slice(1) });
  }
  return events;
}
