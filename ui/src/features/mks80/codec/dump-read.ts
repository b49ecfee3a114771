// Reads an MKS-80 dump file (Standard MIDI File, raw SysEx bytes or hex text): the unit's DAT
// frames with counts of what was seen, or failing those the snapshots that program and APR
// messages of a patch send make.
import { kPatchAprValues, kRecordSetLength, kToneAprValues } from './records';
import {
  kMaxDumpFileBytes,
  parseHexSysEx,
  parseSmfSysEx,
  scanRawSysEx,
  stripRealtime,
  type SysExEvent,
} from './sysex-read';

export interface Mks80DumpStats {
  sysexMessages: number;
  rolandDatFrames: number;
  acceptedDatFrames: number;
  rejectedBadLength: number;
  checksumMismatches: number;
  foreignManufacturerIds: string[];
  rolandOtherOpcodes: number[];
  datFormatTypes: number[];
  /** True when the file was larger than the reader looks at; nothing else was read. */
  fileTooLarge: boolean;
}

export interface AcceptedDat {
  unit: number;
  data: Uint8Array; // a multiple of 62 bytes
  checksumOk: boolean;
  /** False when a data or checksum byte was 0x80 or above (the file is damaged). */
  sevenBit: boolean;
}

export interface AprSnapshot {
  programNumber: number | null;
  patchUpper: Uint8Array | null;
  patchLower: Uint8Array | null;
  toneUpper: Uint8Array | null;
  toneLower: Uint8Array | null;
}

export interface AprStats {
  pgrMessages: number;
  aprMessages: number;
  snapshotsTotal: number;
  snapshotsIncomplete: number;
}

export interface Mks80DumpRead {
  dats: AcceptedDat[];
  stats: Mks80DumpStats;
  aprSnapshots: AprSnapshot[];
  aprStats: AprStats;
}

export function emptyDumpStats(): Mks80DumpStats {
  return {
    sysexMessages: 0,
    rolandDatFrames: 0,
    acceptedDatFrames: 0,
    rejectedBadLength: 0,
    checksumMismatches: 0,
    foreignManufacturerIds: [],
    rolandOtherOpcodes: [],
    datFormatTypes: [],
    fileTooLarge: false,
  };
}

function emptyAprStats(): AprStats {
  return { pgrMessages: 0, aprMessages: 0, snapshotsTotal: 0, snapshotsIncomplete: 0 };
}

function addDistinct<T>(list: T[], value: T): void {
  if (!list.includes(value)) list.push(value);
}

function hex2(b: number): string {
  return b.toString(16).toUpperCase().padStart(2, '0');
}

/** Position of `a b` at one of the first five places of payload, or -1. */
function findPair(p: Uint8Array, a: number, b: (x: number) => boolean): number {
  for (let i = 0; i < 5 && i <= p.length - 2; i++) if (p[i] === a && b(p[i + 1])) return i;
  return -1;
}

function withoutEnd(payload: Uint8Array): Uint8Array {
  const p = stripRealtime(payload);
  return p.length > 0 && p[p.length - 1] === 0xf7 ? p.subarray(0, p.length - 1) : p;
}

function gatherDatFrames(events: SysExEvent[]): { dats: AcceptedDat[]; stats: Mks80DumpStats } {
  const stats = emptyDumpStats();
  const dats: AcceptedDat[] = [];
  for (const event of events) {
    if (event.payload.length === 0) continue;
    stats.sysexMessages++;
    const p = withoutEnd(event.payload);
    if (p.length < 2) continue;
    const at = findPair(p, 0x41, (x) => x === 0x42);
    if (at < 0) {
      if (p[0] === 0x41) addDistinct(stats.rolandOtherOpcodes, p[1]);
      else if (p[0] < 0x80) {
        const id = p[0] === 0 && p.length >= 3 ? `00 ${hex2(p[1])} ${hex2(p[2])}` : hex2(p[0]);
        addDistinct(stats.foreignManufacturerIds, id);
      }
      continue;
    }
    stats.rolandDatFrames++;
    // 41 42 unit format, data, checksum
    const dataLength = p.length - at - 5;
    if (dataLength <= 0 || dataLength % kRecordSetLength !== 0) {
      stats.rejectedBadLength++;
      continue;
    }
    const data = p.slice(at + 4, at + 4 + dataLength);
    const checksum = p[at + 4 + dataLength];
    addDistinct(stats.datFormatTypes, p[at + 3]);
    let sum = checksum;
    let sevenBit = checksum < 0x80;
    for (const b of data) {
      sum += b;
      if (b >= 0x80) sevenBit = false;
    }
    const checksumOk = (sum & 0x7f) === 0;
    if (!checksumOk) stats.checksumMismatches++;
    stats.acceptedDatFrames++;
    dats.push({ unit: p[at + 2] & 15, data, checksumOk, sevenBit });
  }
  return { dats, stats };
}

function gatherAprSnapshots(events: SysExEvent[]): { snapshots: AprSnapshot[]; stats: AprStats } {
  const stats = emptyAprStats();
  const open: AprSnapshot[] = [];
  const created: AprSnapshot[] = [];
  const complete = (s: AprSnapshot) => s.patchUpper && s.patchLower && s.toneUpper && s.toneLower;
  const fresh = (programNumber: number | null): AprSnapshot => {
    const s = { programNumber, patchUpper: null, patchLower: null, toneUpper: null, toneLower: null };
    open.push(s);
    created.push(s);
    stats.snapshotsTotal++;
    return s;
  };
  for (const event of events) {
    const stripped = stripRealtime(event.payload);
    const whole = stripped.length > 0 && stripped[stripped.length - 1] === 0xf7;
    const p = whole ? stripped.subarray(0, stripped.length - 1) : stripped;
    if (p.length < 8) continue;
    const at = findPair(p, 0x41, (x) => x === 0x34 || x === 0x35);
    if (at < 0) continue;
    const m = p.subarray(at);
    if (m.length < 8 || m[3] !== 0x20) continue;
    if (m[1] === 0x34) {
      // 41 34 u 20 30 00 p 00: the program number is the byte before the closing pad byte.
      // Public listings of this message differ by one byte, so it is read from the end of a
      // complete frame, and the level byte is not checked.
      if (!whole) continue;
      stats.pgrMessages++;
      fresh(m[m.length - 2] & 63);
      continue;
    }
    const level = m[4];
    const group = m[5];
    const count = level === 0x20 ? kToneAprValues : level === 0x30 ? kPatchAprValues : 0;
    if (count === 0 || (group !== 1 && group !== 2) || m.length < 6 + count) continue;
    stats.aprMessages++;
    const values = m.slice(6, 6 + count);
    const part =
      level === 0x20 ? (group === 1 ? 'toneUpper' : 'toneLower') : group === 1 ? 'patchUpper' : 'patchLower';
    const target = open.find((s) => s[part] === null) ?? fresh(null);
    target[part] = values;
    if (complete(target)) open.splice(open.indexOf(target), 1);
  }
  stats.snapshotsIncomplete = open.length;
  return { snapshots: created.filter(complete), stats };
}

function candidatesOf(bytes: Uint8Array): SysExEvent[][] {
  const isSmf = bytes.length >= 4 && bytes[0] === 0x4d && bytes[1] === 0x54 && bytes[2] === 0x68 && bytes[3] === 0x64;
  if (isSmf) {
    const candidates: SysExEvent[][] = [];
    try {
      candidates.push(parseSmfSysEx(bytes));
    } catch {
      // a damaged MIDI file still gets the raw scan below
    }
    candidates.push(scanRawSysEx(bytes));
    return candidates;
  }
  const raw = scanRawSysEx(bytes);
  if (raw.length > 0) return [raw];
  const text = new TextDecoder('utf-8', { fatal: false }).decode(bytes);
  return [parseHexSysEx(text) ?? []];
}

/** The DAT frames of a dump file, or failing those its complete patch-send snapshots. */
export function readMks80DumpFile(bytes: Uint8Array): Mks80DumpRead {
  if (bytes.length > kMaxDumpFileBytes) {
    return { dats: [], stats: { ...emptyDumpStats(), fileTooLarge: true }, aprSnapshots: [], aprStats: emptyAprStats() };
  }
  const candidates = candidatesOf(bytes);
  const gathered = candidates.map(gatherDatFrames);
  const withDats = gathered.find((g) => g.dats.length > 0);
  if (withDats) return { dats: withDats.dats, stats: withDats.stats, aprSnapshots: [], aprStats: emptyAprStats() };

  const snaps = candidates.map(gatherAprSnapshots);
  let best = -1;
  snaps.forEach((s, i) => {
    if (s.snapshots.length > 0 && (best < 0 || s.snapshots.length > snaps[best].snapshots.length)) best = i;
  });
  if (best >= 0) return { dats: [], stats: gathered[best].stats, aprSnapshots: snaps[best].snapshots, aprStats: snaps[best].stats };

  const score = (s: Mks80DumpStats) => (s.rolandDatFrames > 0 ? 2 : s.rolandOtherOpcodes.length > 0 ? 1 : 0);
  let pick = 0;
  gathered.forEach((g, i) => {
    const cur = gathered[pick].stats;
    if (score(g.stats) > score(cur) || (score(g.stats) === score(cur) && g.stats.sysexMessages > cur.sysexMessages)) pick = i;
  });
  return { dats: [], stats: gathered[pick].stats, aprSnapshots: [], aprStats: snaps[pick].stats };
}
