// The bank state: which patch and tones are loaded, what their values were when loaded, the
// link and expand switches. Its JSON form (13 members) travels as tags 200 and 201; the
// native side stores it verbatim and reads only "expandedTones".
import {
  Counterpart,
  kLowerToneSet,
  kNumPageParams,
  kPerformanceSet,
  kUpperToneSet,
  type ToneSide,
} from '../params/param-ids';

/** A patch or tone as the page names it: its name and file reference (null: none). */
export interface FileRef {
  name: string;
  path: string | null;
}

/** Normalized values by parameter index (each side's tone maps use that side's indices). */
export type ParamValueMap = Readonly<Record<number, number>>;

export type EditTarget = 'upperTone' | 'lowerTone';

/** The members that the bank-state JSON carries. */
export interface PersistedBank {
  patch: FileRef;
  upperTone: FileRef;
  lowerTone: FileRef;
  editTarget: EditTarget;
  linkEnabled: boolean;
  expandedTones: boolean;
  loadedPerfParams: ParamValueMap;
  loadedPatchUpperToneParams: ParamValueMap;
  loadedPatchLowerToneParams: ParamValueMap;
  loadedUpperToneParams: ParamValueMap;
  loadedLowerToneParams: ParamValueMap;
  patchUpperTonePath: string | null;
  patchLowerTonePath: string | null;
}
export const kPersistedMembers = [
  'patch', 'upperTone', 'lowerTone', 'editTarget', 'linkEnabled', 'expandedTones', 'loadedPerfParams',
  'loadedPatchUpperToneParams', 'loadedPatchLowerToneParams', 'loadedUpperToneParams', 'loadedLowerToneParams',
  'patchUpperTonePath', 'patchLowerTonePath',
] as const satisfies readonly (keyof PersistedBank)[];

export const kInitRef: FileRef = { name: 'Init', path: null };
export const kInitialPersistedBank: PersistedBank = {
  patch: kInitRef,
  upperTone: kInitRef,
  lowerTone: kInitRef,
  editTarget: 'upperTone',
  linkEnabled: true,
  expandedTones: false,
  loadedPerfParams: {},
  loadedPatchUpperToneParams: {},
  loadedPatchLowerToneParams: {},
  loadedUpperToneParams: {},
  loadedLowerToneParams: {},
  patchUpperTonePath: null,
  patchLowerTonePath: null,
};

/** The 13-member JSON text, members in byte-wise order. */
export function BankStateText(bank: PersistedBank): string {
  const doc: Record<string, unknown> = {};
  for (const key of [...kPersistedMembers].sort()) doc[key] = bank[key];
  return JSON.stringify(doc);
}

function ParseRef(v: unknown): FileRef | undefined {
  if (typeof v !== 'object' || v === null || Array.isArray(v)) return undefined;
  const { name, path } = v as Record<string, unknown>;
  if (typeof name !== 'string' || !(typeof path === 'string' || path === null)) return undefined;
  return { name, path };
}

/** Entries whose key is a page parameter index and whose value is finite; others are dropped. */
function ParseValueMap(v: unknown): ParamValueMap | undefined {
  if (typeof v !== 'object' || v === null || Array.isArray(v)) return undefined;
  const out: Record<number, number> = {};
  for (const [key, value] of Object.entries(v as Record<string, unknown>)) {
    const index = Number(key);
    if (!/^\d+$/.test(key) || index >= kNumPageParams) continue;
    if (typeof value !== 'number' || !Number.isFinite(value)) continue;
    out[index] = Math.min(1, Math.max(0, value));
  }
  return out;
}

function ParsePath(v: unknown): string | null | undefined {
  return typeof v === 'string' || v === null ? v : undefined;
}

/**
 * The valid members of a bank-state document; invalid or missing ones are left out one by
 * one. States from before the patch's own tone copies take them from the last-loaded ones.
 */
export function ParseBankState(doc: unknown): Partial<PersistedBank> {
  if (typeof doc !== 'object' || doc === null || Array.isArray(doc)) return {};
  const d = doc as Record<string, unknown>;
  const out: Partial<PersistedBank> = {};
  const put = <K extends keyof PersistedBank>(key: K, value: PersistedBank[K] | undefined) => {
    if (value !== undefined) out[key] = value;
  };
  put('patch', ParseRef(d.patch));
  put('upperTone', ParseRef(d.upperTone));
  put('lowerTone', ParseRef(d.lowerTone));
  put('editTarget', d.editTarget === 'upperTone' || d.editTarget === 'lowerTone' ? d.editTarget : undefined);
  put('linkEnabled', typeof d.linkEnabled === 'boolean' ? d.linkEnabled : undefined);
  put('expandedTones', typeof d.expandedTones === 'boolean' ? d.expandedTones : undefined);
  put('loadedPerfParams', ParseValueMap(d.loadedPerfParams));
  put('loadedUpperToneParams', ParseValueMap(d.loadedUpperToneParams));
  put('loadedLowerToneParams', ParseValueMap(d.loadedLowerToneParams));
  put('loadedPatchUpperToneParams', ParseValueMap(d.loadedPatchUpperToneParams) ?? out.loadedUpperToneParams);
  put('loadedPatchLowerToneParams', ParseValueMap(d.loadedPatchLowerToneParams) ?? out.loadedLowerToneParams);
  put('patchUpperTonePath', ParsePath(d.patchUpperTonePath));
  put('patchLowerTonePath', ParsePath(d.patchLowerTonePath));
  return out;
}

/** The current values of a set of indices. */
export function PickValues(values: ParamValueMap, indices: readonly number[]): Record<number, number> {
  const out: Record<number, number> = {};
  for (const i of indices) if (values[i] !== undefined) out[i] = values[i];
  return out;
}

export const kModifiedTolerance = 1e-6;
const kLinkTolerance = 1e-9;

function Differs(values: ParamValueMap, loaded: ParamValueMap, indices: readonly number[]): boolean {
  return indices.some((i) => Math.abs((values[i] ?? 0) - (loaded[i] ?? 0)) > kModifiedTolerance);
}

/** The patch counts as edited: a performance or tone value moved away from the patch's own. */
export function IsPatchModified(bank: PersistedBank & { isLoadingPreset: boolean }, values: ParamValueMap): boolean {
  if (bank.isLoadingPreset || Object.keys(bank.loadedPerfParams).length === 0) return false;
  return (
    Differs(values, bank.loadedPerfParams, kPerformanceSet) ||
    Differs(values, bank.loadedPatchUpperToneParams, kUpperToneSet) ||
    Differs(values, bank.loadedPatchLowerToneParams, kLowerToneSet)
  );
}

function SameTonePath(a: string | null, b: string | null): boolean {
  if (a === null || b === null) return false;
  if (a === b) return true;
  const embedded = 'embedded:';
  const strip = (p: string) => (p.includes('#') ? p.slice(0, p.lastIndexOf('#')) : p);
  return a.startsWith(embedded) && b.startsWith(embedded) && strip(a) === strip(b);
}

/** Both sides hold the same tone: one file (or one embedded tone) with the same loaded values. */
export function AreTonesLinked(bank: PersistedBank): boolean {
  if (!SameTonePath(bank.upperTone.path, bank.lowerTone.path)) return false;
  const upper = Object.entries(bank.loadedUpperToneParams);
  const lower = bank.loadedLowerToneParams;
  if (upper.length !== Object.keys(lower).length) return false;
  return upper.every(([key, value]) => {
    const other = lower[Counterpart(Number(key)) ?? -1];
    return other !== undefined && Math.abs(other - value) <= kLinkTolerance;
  });
}

export function IsLinkInEffect(bank: PersistedBank): boolean {
  return bank.linkEnabled && AreTonesLinked(bank);
}

export function SideOfEditTarget(target: EditTarget): ToneSide {
  return target === 'lowerTone' ? 'lower' : 'upper';
}

/** Key of a side's loaded-tone map, for callers that address a side by name. */
export function ToneMapKeys(side: ToneSide) {
  return side === 'upper'
    ? ({ tone: 'upperTone', loaded: 'loadedUpperToneParams', patch: 'loadedPatchUpperToneParams', path: 'patchUpperTonePath' } as const)
    : ({ tone: 'lowerTone', loaded: 'loadedLowerToneParams', patch: 'loadedPatchLowerToneParams', path: 'patchLowerTonePath' } as const);
}
