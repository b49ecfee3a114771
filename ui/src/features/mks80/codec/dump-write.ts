// Writes MKS-80 DAT frames and the MIDI files that carry them: the current patch as one frame,
// a bank of 32 patches as a full memory of 16 frames, and a dump file re-framed for sending to
// the unit (refused when it would load damaged or empty records).
import { readMks80DumpFile, type AprStats, type Mks80DumpStats } from './dump-read';
import {
  decodePatchRecord,
  decodeToneRecord,
  encodePatchRecord,
  encodeToneRecord,
  isPlausibleRecord,
  kRecordSetLength,
  kToneRecordLength,
  recordKeyOfIndex,
  type Mks80Values,
} from './records';

export const kDatDataLength = 248; // four record sets
export const kMemorySets = 64;
const kTicksPerQuarter = 480;

/** A DAT frame without its F0: 41 42 unit 20, the data zero-padded to 248 bytes, checksum, F7. */
export function buildDatFrame(unit: number, data: Uint8Array): Uint8Array {
  if (data.length > kDatDataLength) throw new RangeError('a DAT frame holds at most 248 data bytes');
  const frame = new Uint8Array(kDatDataLength + 6);
  frame.set([0x41, 0x42, unit & 15, 0x20]);
  frame.set(data, 4);
  let sum = 0;
  for (const b of data) sum += b;
  frame[4 + kDatDataLength] = (128 - (sum & 127)) & 127;
  frame[5 + kDatDataLength] = 0xf7;
  return frame;
}

function varLength(value: number): number[] {
  const out = [value & 0x7f];
  for (let v = Math.floor(value / 128); v > 0; v = Math.floor(v / 128)) out.unshift((v & 0x7f) | 0x80);
  return out;
}

/** A format 0 MIDI file of one track holding each frame (given without its F0) as a SysEx event. */
export function writeSysExSmf(frames: readonly Uint8Array[]): Uint8Array {
  const track: number[] = [];
  for (const frame of frames) {
    track.push(0, 0xf0, ...varLength(frame.length));
    for (const b of frame) track.push(b);
  }
  track.push(0, 0xff, 0x2f, 0x00);
  const out = new Uint8Array(14 + 8 + track.length);
  const view = new DataView(out.buffer);
  out.set([0x4d, 0x54, 0x68, 0x64]);
  view.setUint32(4, 6);
  view.setUint16(8, 0); // format 0
  view.setUint16(10, 1); // one track
  view.setUint16(12, kTicksPerQuarter);
  out.set([0x4d, 0x54, 0x72, 0x6b], 14);
  view.setUint32(18, track.length);
  out.set(track, 22);
  return out;
}

/**
 * The current patch as a one-frame file: tone A (memory tone 0), its patch, tone B (tone 1),
 * the same patch. The unused half of the frame is zero.
 */
export function buildCurrentPatchSmf(performance: Mks80Values, upperTone: Mks80Values, lowerTone: Mks80Values): Uint8Array {
  const patch = encodePatchRecord(performance, 0, 1);
  const data = new Uint8Array(2 * kRecordSetLength);
  data.set(encodeToneRecord(upperTone), 0);
  data.set(patch, kToneRecordLength);
  data.set(encodeToneRecord(lowerTone), kRecordSetLength);
  data.set(patch, kRecordSetLength + kToneRecordLength);
  return writeSysExSmf([buildDatFrame(0, data)]);
}

/** A document's performance and tone values, or null when it is not a patch document. */
export function patchDocumentParts(doc: unknown): { params: Mks80Values; toneA: Mks80Values; toneB: Mks80Values } | null {
  const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
  if (!isRecord(doc) || !isRecord(doc.patch)) return null;
  const { params, toneA, toneB } = doc.patch;
  if (!isRecord(params) || !isRecord(toneA) || !isRecord(toneB) || !isRecord(toneA.params) || !isRecord(toneB.params)) return null;
  return { params: params as Mks80Values, toneA: toneA.params as Mks80Values, toneB: toneB.params as Mks80Values };
}

/**
 * A full memory from up to 32 patch documents: slot k keeps tones 2k and 2k + 1; an empty slot
 * or a document that is not a patch gets Init; patches 32..63 are Init on tone 0.
 */
export function buildBankSmf(documents: readonly unknown[], initDocument: unknown): Uint8Array {
  const init = patchDocumentParts(initDocument);
  if (init === null) throw new TypeError('the Init document is not a patch document');
  // Set k is (tone k, patch k): slot k's tones fill tones 2k and 2k + 1, its patch is patch k.
  const memory = new Uint8Array(kMemorySets * kRecordSetLength);
  const toneAt = (k: number) => k * kRecordSetLength;
  const patchAt = (k: number) => k * kRecordSetLength + kToneRecordLength;
  for (let k = 0; k < 32; k++) {
    const doc = (k < documents.length ? patchDocumentParts(documents[k]) : null) ?? init;
    memory.set(encodeToneRecord(doc.toneA), toneAt(2 * k));
    memory.set(encodeToneRecord(doc.toneB), toneAt(2 * k + 1));
    memory.set(encodePatchRecord(doc.params, 2 * k, 2 * k + 1), patchAt(k));
  }
  const initPatch = encodePatchRecord(init.params, 0, 0);
  for (let k = 32; k < kMemorySets; k++) memory.set(initPatch, patchAt(k));
  const frames: Uint8Array[] = [];
  for (let at = 0; at < memory.length; at += kDatDataLength) frames.push(buildDatFrame(0, memory.subarray(at, at + kDatDataLength)));
  return writeSysExSmf(frames);
}

/** Why a file is not sent: damaged frames (a wrong checksum, or a byte of 0x80 or above), or
 *  record sets of zero padding that would blank unit memory slots. */
export type RefusalReason = 'checksum' | 'badByte' | 'emptySets';

export interface ReframeStats extends Mks80DumpStats {
  /** Frames (damaged) or record sets (empty) that stopped the send; 0 when it may go. */
  refusedFrames: number;
  refusalReason: RefusalReason | null;
  apr: AprStats;
}

export interface ReframedDump {
  frames: Uint8Array[]; // complete frames, F0 to F7
  stats: ReframeStats;
}

/**
 * The file's DAT data re-cut into 248-byte frames for the unit. Fresh checksums would make a
 * damaged frame look valid, and zero padding would overwrite memory slots with empty records,
 * so a file with either gives no frames, and its stats say why and how many.
 */
export function reframeDatsForDump(bytes: Uint8Array): ReframedDump {
  const read = readMks80DumpFile(bytes);
  const result = (frames: Uint8Array[], refusedFrames = 0, refusalReason: RefusalReason | null = null): ReframedDump => ({
    frames,
    stats: { ...read.stats, refusedFrames, refusalReason, apr: read.aprStats },
  });
  if (read.dats.length === 0) return result([]);
  const badBytes = read.dats.filter((d) => !d.sevenBit).length;
  const damaged = read.dats.filter((d) => !d.sevenBit || !d.checksumOk).length;
  if (damaged > 0) return result([], damaged, badBytes > 0 ? 'badByte' : 'checksum');

  let total = 0;
  for (const d of read.dats) total += d.data.length;
  const padded = new Uint8Array(Math.ceil(total / kDatDataLength) * kDatDataLength);
  let at = 0;
  for (const d of read.dats) {
    padded.set(d.data, at);
    at += d.data.length;
  }
  let empty = 0;
  for (let k = 0; k < padded.length; k += kRecordSetLength) {
    if (padded.subarray(k, k + kRecordSetLength).every((b) => b === 0)) empty++;
  }
  if (empty > 0) return result([], empty, 'emptySets');

  const unit = read.dats[0].unit;
  const frames: Uint8Array[] = [];
  for (let k = 0; k < padded.length; k += kDatDataLength) {
    const body = buildDatFrame(unit, padded.subarray(k, k + kDatDataLength));
    const frame = new Uint8Array(body.length + 1);
    frame[0] = 0xf0;
    frame.set(body, 1);
    frames.push(frame);
  }
  return result(frames);
}

/**
 * The patch of a file laid out as buildCurrentPatchSmf writes it, by parameter index (0..197,
 * normalized), or null for any other file: set 0 holds tone A and the patch, set 1 tone B and
 * the same patch, which names tones 0 and 1, and every later set is empty. Such a file cannot go
 * to the unit as a bulk load without blanking the slots after it; it goes as a patch instead.
 */
export function currentPatchOfDump(bytes: Uint8Array): Record<number, number> | null {
  const read = readMks80DumpFile(bytes);
  if (read.dats.some((d) => !d.sevenBit || !d.checksumOk)) return null;
  const data: number[] = [];
  for (const d of read.dats) data.push(...d.data);
  const sets: Uint8Array[] = [];
  for (let k = 0; k + kRecordSetLength <= data.length; k += kRecordSetLength) sets.push(Uint8Array.from(data.slice(k, k + kRecordSetLength)));
  if (sets.length < 2 || !sets.slice(2).every((set) => set.every((b) => b === 0))) return null;
  if (!isPlausibleRecord(sets[0]) || !isPlausibleRecord(sets[1])) return null;
  const patchA = sets[0].subarray(kToneRecordLength);
  const patchB = sets[1].subarray(kToneRecordLength);
  if (!patchA.every((b, i) => b === patchB[i])) return null;
  const patch = decodePatchRecord(patchA);
  if (patch.upperTone !== 0 || patch.lowerTone !== 1) return null;
  const upper = decodeToneRecord(sets[0].subarray(0, kToneRecordLength));
  const lower = decodeToneRecord(sets[1].subarray(0, kToneRecordLength));
  const values: Record<number, number> = {};
  for (let index = 0; index < 198; index++) {
    const key = recordKeyOfIndex(index);
    if (key === null) continue;
    const isUpper = (index >= 17 && index <= 65) || (index >= 189 && index <= 192);
    const isLower = (index >= 66 && index <= 114) || (index >= 193 && index <= 196);
    const value = (isUpper ? upper : isLower ? lower : patch.params)[key];
    if (value !== undefined) values[index] = value;
  }
  return values;
}
