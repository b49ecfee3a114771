// Numbers and record layouts shared with the native side: message tags, control tags,
// editor geometry (CSS pixels) and the fixed-size binary records.

export const UiMessageTag = {
  ParamSchema: -1,
  ResizeEditor: 100,
  BankState: 200,
  BankStateRestore: 201,
  PresetAction: 202,
  PresetActionResult: 203,
  PresetLibrary: 204,
  UIPrefs: 205,
  OpenUrl: 206,
  ParamRealValue: 207,
  MidiPortList: 208,
  MidiPortSelect: 209,
  MidiPortRefresh: 210,
  PluginVariant: 211,
  ForwardKeyEvent: 212,
  ClipboardWrite: 215,
  ClipboardReadRequest: 216,
  ClipboardReadResult: 217,
  MidiLearnRequest: 218,
  MidiLearnState: 219,
  MidiLearnActionResult: 220,
  OpenManualPdf: 221,
  RequestInit: 222,
  HostKeyMode: 223,
  KeyFocusRequest: 224,
  ScopeConfig: 225,
  ScopeFrame: 226,
  PageVisibility: 227,
  ScreenRoom: 228,
} as const;
export type UiMessageTag = (typeof UiMessageTag)[keyof typeof UiMessageTag];

/** Name of a tag for console lines; the number itself for a tag the page does not know. */
export function TagName(tag: number): string {
  for (const [name, value] of Object.entries(UiMessageTag)) {
    if (value === tag) return name;
  }
  return String(tag);
}

export const UiControlTag = {
  OutMeterL: 0, // dB
  OutMeterR: 1, // dB
  PitchBend: 2, // (bend + 1) / 2, 0.5 = centre
  ModWheel: 3, // 0..1
  PerfVolume: 4, // controller 7 position 0..1
  HostTempo: 5, // beats per minute / 1000
} as const;
export type UiControlTag = (typeof UiControlTag)[keyof typeof UiControlTag];

export const kEditorGeometry = {
  defaultWidth: 1180,
  defaultHeight: 760,
  minWidth: 910,
  minHeight: 650,
  minHeightExpanded: 1000,
  maxWidth: 100000,
  maxHeight: 100000,
} as const;

/** Parameter index (int32) + plain value (float64), packed little-endian. */
export const kParamRealValueRecordSize = 12;

/** Messages the page posts; each is serialised as one JSON text. */
export type PageMessage =
  | { msg: 'SPVFUI'; paramIdx: number; value: number }
  | { msg: 'BPCFUI'; paramIdx: number }
  | { msg: 'EPCFUI'; paramIdx: number }
  | { msg: 'SMMFUI'; statusByte: number; dataByte1: number; dataByte2: number }
  | { msg: 'SAMFUI'; msgTag: number; ctrlTag: number; data: string }
  | {
      msg: 'SKPFUI';
      keyCode: number;
      utf8: string;
      S: boolean;
      C: boolean;
      A: boolean;
      isUp: boolean;
    };

/** The key event the page forwards to the host (tag ForwardKeyEvent). */
export interface ForwardedKeyEvent {
  type: 'keydown' | 'keyup';
  key: string;
  code: string;
  keyCode: number;
  repeat: boolean;
  altKey: boolean;
  ctrlKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
}

/** Decodes floor(size / 12) records; a trailing remainder is ignored. */
export function DecodeParamRealValues(bytes: Uint8Array): Map<number, number> {
  const out = new Map<number, number>();
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const count = Math.floor(bytes.byteLength / kParamRealValueRecordSize);
  for (let i = 0; i < count; i++) {
    const at = i * kParamRealValueRecordSize;
    out.set(view.getInt32(at, true), view.getFloat64(at + 4, true));
  }
  return out;
}
