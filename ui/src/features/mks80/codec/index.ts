// The MKS-80 dump codec of the page: reads dump files into patches and writes patches and
// memories as DAT frames and MIDI files. Pure and synchronous over Uint8Array.
export {
  kPatchRecordLength,
  kRecordSetLength,
  kToneRecordLength,
  kToneKeys,
  kToneRangeKeys,
  kPatchRecordKeys,
  recordKeyOfIndex,
  encodeToneRecord,
  encodePatchRecord,
  decodeToneRecord,
  decodePatchRecord,
  toneAprToRecord,
  patchAprsToRecord,
  isPlausibleRecord,
  type Mks80Values,
  type DecodedPatchRecord,
} from './records';
export {
  kMaxDumpFileBytes,
  parseSmfSysEx,
  scanRawSysEx,
  parseHexSysEx,
  stripRealtime,
  joinBytes,
  SmfReadError,
  type SysExEvent,
} from './sysex-read';
export {
  readMks80DumpFile,
  type Mks80DumpStats,
  type Mks80DumpRead,
  type AcceptedDat,
  type AprSnapshot,
  type AprStats,
} from './dump-read';
export {
  decodeDumpToPatches,
  patchSlotLabel,
  buildMks80PatchDocument,
  describeImportFailure,
  type Mks80PatchDocument,
  type Mks80DecodedPatch,
  type Mks80FailureStats,
  type Mks80ImportStats,
  type Mks80SnapshotStats,
} from './dump-decode';
export {
  buildDatFrame,
  writeSysExSmf,
  buildCurrentPatchSmf,
  buildBankSmf,
  reframeDatsForDump,
  currentPatchOfDump,
  patchDocumentParts,
  kDatDataLength,
  type ReframedDump,
  type ReframeStats,
  type RefusalReason,
} from './dump-write';
