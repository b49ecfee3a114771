// Turns a dump file into patch documents: the unit's record sets (tone k with patch k), or,
// for a file of patch sends, one patch per complete snapshot. Also the slot names and the
// reason shown when a file yields nothing.
import { readMks80DumpFile, type Mks80DumpStats } from './dump-read';
import {
  decodePatchRecord,
  decodeToneRecord,
  implausibleBytes,
  isPlausibleRecord,
  kRecordSetLength,
  kToneRecordLength,
  patchAprsToRecord,
  toneAprToRecord,
  type Mks80Values,
} from './records';

export interface Mks80PatchDocument {
  format: 'com.halvora.patch';
  formatVersion: 1;
  kind: 'patch';
  createdWith: { name: string; version: string };
  patch: {
    params: Record<string, number>;
    toneA: { modelRevision: string; params: Record<string, number> };
    toneB: { modelRevision: string; params: Record<string, number> };
  };
}

export interface Mks80SnapshotStats {
  pgrMessages: number;
  aprMessages: number;
  snapshotsTotal: number;
  snapshotsIncomplete: number;
  snapshotsInvalid: number;
  snapshotsDuplicate: number;
}

export interface Mks80ImportStats extends Mks80DumpStats {
  setsTotal: number;
  setsEmpty: number;
  setsInvalid: number;
  /** Sets that gave no patch: empty plus invalid. */
  setsSkipped: number;
  apr: Mks80SnapshotStats;
}

export interface Mks80DecodedPatch {
  name: string;
  document: Mks80PatchDocument;
}

const kCreatedWith = { name: 'Halvora', version: '1.0.28' };
const kLfo2SyncDivDefault = 8 / 21; // the 1/4 division

/** The settings a patch document needs that the unit's records do not carry. */
const kDefaultPerformance: Readonly<Record<string, number>> = (() => {
  const params: Record<string, number> = {
    'patch.tune': 0.5,
    'patch.dynamicsSens': 1,
    'patch.volume': 0.5,
    'patch.stereoMode': 0,
    'patch.lfo2Sync': 0,
    'patch.lfo2SyncDiv': kLfo2SyncDivDefault,
    'patch.lower.lfo2Sync': 0,
    'patch.lower.lfo2SyncDiv': kLfo2SyncDivDefault,
  };
  for (let slot = 1; slot <= 5; slot++) {
    params[`patch.fx${slot}.type`] = 0;
    for (let p = 0; p < 8; p++) params[`patch.fx${slot}.p${p}`] = 0;
  }
  return Object.freeze(params);
})();

/** A patch document of decoded performance and tone values. */
export function buildMks80PatchDocument(
  performance: Mks80Values,
  toneA: Mks80Values,
  toneB: Mks80Values,
): Mks80PatchDocument {
  return {
    format: 'com.halvora.patch',
    formatVersion: 1,
    kind: 'patch',
    createdWith: { ...kCreatedWith },
    patch: {
      params: { ...kDefaultPerformance, ...performance },
      toneA: { modelRevision: 'rev4', params: { ...toneA } },
      toneB: { modelRevision: 'rev4', params: { ...toneB } },
    },
  };
}

/** "11".."88" for memory slots 0..63 (bank, then number); other values in decimal. */
export function patchSlotLabel(index: number): string {
  if (Number.isInteger(index) && index >= 0 && index <= 63) return `${Math.floor(index / 8) + 1}${(index % 8) + 1}`;
  return String(index);
}

function toHex(bytes: Uint8Array): string {
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

/** The patches of a dump file, with what was seen and skipped. */
export function decodeDumpToPatches(bytes: Uint8Array): { patches: Mks80DecodedPatch[]; stats: Mks80ImportStats } {
  const read = readMks80DumpFile(bytes);
  const apr: Mks80SnapshotStats = { ...read.aprStats, snapshotsInvalid: 0, snapshotsDuplicate: 0 };
  const stats: Mks80ImportStats = { ...read.stats, setsTotal: 0, setsEmpty: 0, setsInvalid: 0, setsSkipped: 0, apr };
  const patches: Mks80DecodedPatch[] = [];

  let total = 0;
  for (const dat of read.dats) total += dat.data.length;
  const all = new Uint8Array(total);
  let at = 0;
  for (const dat of read.dats) {
    all.set(dat.data, at);
    at += dat.data.length;
  }
  const sets: Uint8Array[] = [];
  for (let k = 0; (k + 1) * kRecordSetLength <= all.length; k++) sets.push(all.subarray(k * kRecordSetLength, (k + 1) * kRecordSetLength));
  stats.setsTotal = sets.length;
  const tones = sets.map((s) => decodeToneRecord(s.subarray(0, kToneRecordLength)));
  sets.forEach((set, k) => {
    if (set.every((b) => b === 0)) {
      stats.setsEmpty++;
      return;
    }
    if (!isPlausibleRecord(set)) {
      stats.setsInvalid++;
      return;
    }
    const patch = decodePatchRecord(set.subarray(kToneRecordLength));
    const upper = tones[Math.min(patch.upperTone, tones.length - 1)];
    const lower = tones[Math.min(patch.lowerTone, tones.length - 1)];
    patches.push({ name: patchSlotLabel(k), document: buildMks80PatchDocument(patch.params, upper, lower) });
  });
  stats.setsSkipped = stats.setsEmpty + stats.setsInvalid;
  if (patches.length > 0 || read.aprSnapshots.length === 0) return { patches, stats };

  const seen = new Set<string>();
  const uses = new Map<string, number>();
  for (const snap of read.aprSnapshots) {
    if (!snap.patchUpper || !snap.patchLower || !snap.toneUpper || !snap.toneLower) continue;
    const patchRecord = patchAprsToRecord(snap.patchUpper, snap.patchLower);
    const toneUpper = toneAprToRecord(snap.toneUpper);
    const toneLower = toneAprToRecord(snap.toneLower);
    const key = `${snap.programNumber ?? -1}:${toHex(patchRecord)}:${toHex(toneUpper)}:${toHex(toneLower)}`;
    if (seen.has(key)) {
      apr.snapshotsDuplicate++;
      continue;
    }
    seen.add(key);
    if (implausibleBytes(toneUpper, patchRecord) > 2 || implausibleBytes(toneLower, patchRecord) > 2) {
      apr.snapshotsInvalid++;
      continue;
    }
    const base = snap.programNumber !== null ? patchSlotLabel(snap.programNumber) : `patch-${patches.length + 1}`;
    const count = (uses.get(base) ?? 0) + 1;
    uses.set(base, count);
    const name = count === 1 ? base : `${base} (${count})`;
    const patch = decodePatchRecord(patchRecord);
    patches.push({
      name,
      document: buildMks80PatchDocument(patch.params, decodeToneRecord(toneUpper), decodeToneRecord(toneLower)),
    });
  }
  return { patches, stats };
}

/** What the failure key is told from: the reader's counts and the APR message counts. */
export type Mks80FailureStats = Mks80DumpStats & { apr: Pick<Mks80SnapshotStats, 'pgrMessages' | 'aprMessages'> };

/**
 * The text key of why a file gave no patch. The foreign-ID text takes the IDs joined by ", "
 * from stats.foreignManufacturerIds.
 */
export function describeImportFailure(stats: Mks80FailureStats): string {
  if (stats.fileTooLarge) return 'sysexImportTooLarge';
  if (stats.sysexMessages === 0) return 'sysexImportNoDat';
  if (stats.rolandDatFrames === 0) {
    if (stats.apr.pgrMessages > 0 || stats.apr.aprMessages > 0) return 'sysexImportAprUnusable';
    if (stats.rolandOtherOpcodes.length > 0) {
      return stats.rolandOtherOpcodes.every((op) => op === 0x36) ? 'sysexImportIprOnly' : 'sysexImportNoDatInSysex';
    }
    if (stats.foreignManufacturerIds.length > 0) return 'sysexImportForeignManufacturer';
    return 'sysexImportNoDatInSysex';
  }
  return 'sysexImportDatUnusable';
}
