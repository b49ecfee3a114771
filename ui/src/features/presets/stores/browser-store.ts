// The preset browser's state and every preset action the browser and the patch bar send
// (tag 202): loads, restore, tag writes, the navigation scope and the stored browser state.
import { create } from 'zustand';
import { bridge } from '../../../bridge';
import type { ToneSide } from '../../../params/param-ids';
import { IsPatchModified, kInitialPersistedBank, kPersistedMembers, ParseBankState, type PersistedBank } from '../../../stores/bank-state';
import { useBankStore } from '../../../stores/bank-store';
import { useDialogStore } from '../../../stores/dialog-store';
import { useParamStore } from '../../../stores/param-store';
import { useUiPrefsStore } from '../../../stores/ui-prefs-store';
import { Translate, type TextKey, type TextValues } from '../../../texts';
import {
  ClearedFileTags,
  IsFilterActive,
  kDefaultFilter,
  kTagVocabulary,
  NavScopeOf,
  SameScope,
  SanitizeFilter,
  ToggledFileTags,
  VisibleRows,
  type NavScope,
  type PresetFilter,
  type PresetRow,
  type ToneSource,
} from '../library-model';
import { PresetTextNow, ViewWordsNow } from '../preset-texts';
import { useLibraryStore } from './library-store';

export type LoadTarget = 'patch' | 'upper' | 'lower';

export interface RestorePoint {
  bank: PersistedBank;
  name: string;
  dirty: boolean;
}

/** The members that are stored with "setBrowserState". */
export interface StoredBrowserState {
  open: boolean;
  filter: PresetFilter;
  navScope: NavScope | null;
  loadTarget: LoadTarget;
  tagEdit: boolean;
  restorePoint: RestorePoint | null;
  auditioned: boolean;
}

export interface BrowserState extends StoredBrowserState {
  selectedPath: string | null;
  stickyPath: string | null;
  /** A short note under the list (a refused tag edit). */
  notice: string | null;
}

export const kQueryDebounceMs = 300;
export const kRecentDelayMs = 15000;

const kClosedState: BrowserState = {
  open: false,
  filter: kDefaultFilter,
  navScope: null,
  loadTarget: 'patch',
  tagEdit: false,
  restorePoint: null,
  auditioned: false,
  selectedPath: null,
  stickyPath: null,
  notice: null,
};

export const useBrowserStore = create<BrowserState>()(() => ({ ...kClosedState }));

function T(key: TextKey, values?: TextValues): string {
  return Translate(key, useUiPrefsStore.getState().lang, values);
}

export function SendPresetAction(action: Record<string, unknown>): void {
  bridge.requestPresetAction(action);
}

export function ShowPresetError(message: string | null | undefined): void {
  void useDialogStore.getState().showDialog({ title: T('presetErrorTitle'), content: message || T('presetErrorFallback') });
}

// ---- Navigation scope -------------------------------------------------------------------

let sentScope: NavScope | null = null;
let scopeTimer: ReturnType<typeof setTimeout> | undefined;

function FilterContextNow() {
  const prefs = useUiPrefsStore.getState();
  return { favorites: new Set(prefs.favoritePatches), recent: prefs.recentPatches };
}

/** The rows the list shows now. */
export function CurrentVisibleRows(): PresetRow[] {
  const { filter, tagEdit, stickyPath } = useBrowserStore.getState();
  return VisibleRows(useLibraryStore.getState().rows, filter, FilterContextNow(), tagEdit ? stickyPath : null);
}

function SendScope(scope: NavScope | null) {
  clearTimeout(scopeTimer);
  scopeTimer = undefined;
  if (SameScope(scope, sentScope)) return;
  sentScope = scope;
  SendPresetAction({ operation: 'setNavScope', paths: scope ? scope.paths : null });
}

/** A pick from the patch menu leaves the browser's scope. */
export function ClearScope(): void {
  useBrowserStore.setState({ navScope: null });
  SendScope(null);
}

/** Sends a waiting scope at once. */
export function FlushScope(): void {
  if (scopeTimer === undefined) return;
  SendScope(useBrowserStore.getState().navScope);
}

/**
 * Takes a filter (or keeps the current one) and recomputes the scope in the same update; a
 * query-only change goes out after the typing pauses, others at once.
 */
function UpdateScope(queryOnly: boolean, filter = useBrowserStore.getState().filter) {
  const s = useBrowserStore.getState();
  const computed = NavScopeOf(filter, VisibleRows(useLibraryStore.getState().rows, filter, FilterContextNow(), s.tagEdit ? s.stickyPath : null), useLibraryStore.getState().sources, ViewWordsNow());
  const navScope = SameScope(computed, s.navScope) ? s.navScope : computed;
  if (filter !== s.filter || navScope !== s.navScope) useBrowserStore.setState({ filter, navScope });
  if (queryOnly) {
    clearTimeout(scopeTimer);
    scopeTimer = setTimeout(() => SendScope(useBrowserStore.getState().navScope), kQueryDebounceMs);
  } else {
    SendScope(navScope);
  }
}

/** The two filters differ in their query alone. */
function OnlyQueryDiffers(a: PresetFilter, b: PresetFilter): boolean {
  return a.query !== b.query && JSON.stringify({ ...a, query: '' }) === JSON.stringify({ ...b, query: '' });
}

// ---- Stored browser state -----------------------------------------------------------------

const kStoredMembers = ['open', 'filter', 'navScope', 'loadTarget', 'tagEdit', 'restorePoint', 'auditioned'] as const;
let stateTimer: ReturnType<typeof setTimeout> | undefined;
let replaying = false;

function StoredOf(s: BrowserState): StoredBrowserState {
  const out: Record<string, unknown> = {};
  for (const key of kStoredMembers) out[key] = s[key];
  return out as unknown as StoredBrowserState;
}

function SendBrowserState() {
  clearTimeout(stateTimer);
  stateTimer = undefined;
  SendPresetAction({ operation: 'setBrowserState', state: StoredOf(useBrowserStore.getState()) });
}

/** Starts sending the stored members on every change; returns the function that stops it. */
export function InstallBrowserStateSync(): () => void {
  return useBrowserStore.subscribe((s, prev) => {
    if (replaying) return;
    const changed = kStoredMembers.filter((key) => s[key] !== prev[key]);
    if (changed.length === 0) return;
    const queryOnly = changed.includes('filter') && changed.every((key) => key === 'filter' || key === 'navScope') && OnlyQueryDiffers(s.filter, prev.filter);
    if (queryOnly) {
      clearTimeout(stateTimer);
      stateTimer = setTimeout(SendBrowserState, kQueryDebounceMs);
    } else {
      SendBrowserState();
    }
  });
}

function IsObject(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

function SanitizeScope(v: unknown): NavScope | null {
  if (!IsObject(v) || typeof v.label !== 'string' || !Array.isArray(v.paths)) return null;
  const paths = v.paths.filter((p): p is string => typeof p === 'string');
  return paths.length > 0 ? { label: v.label, paths } : null;
}

function SanitizeRestorePoint(v: unknown): RestorePoint | null {
  if (!IsObject(v) || !IsObject(v.bank) || typeof v.name !== 'string') return null;
  return { bank: { ...kInitialPersistedBank, ...ParseBankState(v.bank) }, name: v.name, dirty: v.dirty === true };
}

/** The native side's replay of the stored state at the page's start; not sent back. */
export function ReplayBrowserState(state: unknown): void {
  if (!IsObject(state)) return;
  const open = state.open === true;
  const navScope = SanitizeScope(state.navScope);
  replaying = true;
  try {
    useBrowserStore.setState({
      open,
      filter: SanitizeFilter(state.filter),
      navScope,
      loadTarget: state.loadTarget === 'upper' || state.loadTarget === 'lower' ? state.loadTarget : 'patch',
      tagEdit: open && state.tagEdit === true,
      auditioned: open && state.auditioned === true,
      restorePoint: open ? SanitizeRestorePoint(state.restorePoint) : null,
      selectedPath: useBankStore.getState().patch.path,
      stickyPath: null,
    });
  } finally {
    replaying = false;
  }
  sentScope = null;
  SendScope(navScope);
}

// ---- Loads ----------------------------------------------------------------------------------

function PersistedOf(bank: PersistedBank): PersistedBank {
  const out: Record<string, unknown> = {};
  for (const key of kPersistedMembers) out[key] = bank[key];
  return out as unknown as PersistedBank;
}

function IsPatchEdited(): boolean {
  return IsPatchModified(useBankStore.getState(), useParamStore.getState().values);
}

// A held arrow key must not queue one load per repeat: while a "loadPatch" is unanswered, the
// next one waits, and only the last wish is sent when the reply arrives. A reply that never
// comes frees the way after a while, so later loads are not held for good.
export const kLoadReplyTimeoutMs = 4000;
let patchLoadInFlight = false;
let waitingPatchPath: string | null = null;
let loadReplyTimer: ReturnType<typeof setTimeout> | undefined;

export function RequestPatchLoad(path: string): void {
  useBankStore.getState().setLoadingPreset(true);
  if (patchLoadInFlight) {
    waitingPatchPath = path;
    return;
  }
  patchLoadInFlight = true;
  loadReplyTimer = setTimeout(PatchLoadAnswered, kLoadReplyTimeoutMs);
  SendPresetAction({ operation: 'loadPatch', path });
}

/** A "loadPatch" reply arrived: true when a waiting load was sent in its place. */
export function PatchLoadAnswered(): boolean {
  clearTimeout(loadReplyTimer);
  patchLoadInFlight = false;
  const next = waitingPatchPath;
  waitingPatchPath = null;
  if (next === null) return false;
  RequestPatchLoad(next);
  return true;
}

export function ToneCursorOf(path: string, source: ToneSource): number {
  return useLibraryStore.getState().toneList.findIndex((t) => t.path === path && t.source === source);
}

export function RequestToneLoad(slot: ToneSide, path: string, name: string, source: ToneSource): void {
  const bank = useBankStore.getState();
  bank.setLoadingPreset(true);
  SendPresetAction({ operation: 'loadTone', slot, path, source });
  bank.flashToneBadge(slot, name, source === 'lower' ? 'L' : 'U');
  bank.setToneNavCursor(slot, ToneCursorOf(path, source));
}

/** Loads a row as the browser's load target asks. */
export function LoadRow(row: PresetRow, toneSource?: ToneSource): void {
  const { loadTarget } = useBrowserStore.getState();
  if (loadTarget === 'patch' && toneSource === undefined) {
    FlushScope();
    useBrowserStore.setState({ selectedPath: row.path, auditioned: true });
    RequestPatchLoad(row.path);
    return;
  }
  const slot: ToneSide = loadTarget === 'lower' ? 'lower' : 'upper';
  const source = toneSource ?? (loadTarget === 'lower' && !row.isWhole ? 'lower' : 'upper');
  useBrowserStore.setState({ selectedPath: row.path });
  RequestToneLoad(slot, row.path, row.name, source);
}

// ---- Open, close, restore -------------------------------------------------------------------

export function OpenBrowser(): void {
  const s = useBrowserStore.getState();
  if (s.open) return;
  SendPresetAction({ operation: 'captureSnapshot' });
  SendPresetAction({ operation: 'refreshLibrary' });
  const bank = useBankStore.getState();
  useBrowserStore.setState({
    open: true,
    filter: { ...s.filter, untagged: false },
    selectedPath: bank.patch.path,
    stickyPath: null,
    tagEdit: false,
    loadTarget: 'patch',
    restorePoint: { bank: PersistedOf(bank), name: bank.patch.name, dirty: IsPatchEdited() },
    auditioned: false,
    notice: null,
  });
  UpdateScope(false);
}

export function CloseBrowser(): void {
  const s = useBrowserStore.getState();
  if (!s.open) return;
  FlushScope();
  SendPresetAction({ operation: 'discardSnapshot' });
  useBrowserStore.setState({
    open: false,
    filter: { ...s.filter, untagged: false },
    restorePoint: null,
    auditioned: false,
    tagEdit: false,
    stickyPath: null,
    notice: null,
  });
  UpdateScope(false);
}

/** Enter in the list: the current patch goes to the recent list, then the browser closes. */
export function ConfirmBrowser(): void {
  const path = useBankStore.getState().patch.path;
  if (path !== null && IsRecentCandidate(path)) useUiPrefsStore.getState().pushRecentPatch(path);
  CloseBrowser();
}

export function CanRestore(s: Pick<BrowserState, 'restorePoint' | 'auditioned'>, currentPath: string | null): boolean {
  return s.restorePoint !== null && (s.auditioned || currentPath !== s.restorePoint.bank.patch.path);
}

let restoring: RestorePoint | null = null;

export function RestoreSound(): void {
  const s = useBrowserStore.getState();
  if (!CanRestore(s, useBankStore.getState().patch.path) || s.restorePoint === null) return;
  restoring = s.restorePoint;
  useBankStore.getState().setLoadingPreset(true);
  SendPresetAction({ operation: 'restoreSnapshot' });
  useBrowserStore.setState({ selectedPath: s.restorePoint.bank.patch.path, auditioned: false });
}

/** The restore point a "restoreSnapshot" reply puts back; taken once. */
export function TakeRestoring(): RestorePoint | null {
  const r = restoring ?? useBrowserStore.getState().restorePoint;
  restoring = null;
  return r;
}

// ---- Filters ----------------------------------------------------------------------------------

export function SetFilter(filter: PresetFilter): void {
  UpdateScope(OnlyQueryDiffers(filter, useBrowserStore.getState().filter), filter);
}

export function ClearFilter(): void {
  SetFilter(kDefaultFilter);
}

export function SetLoadTarget(loadTarget: LoadTarget): void {
  useBrowserStore.setState({ loadTarget });
}

export function SelectPath(path: string | null): void {
  useBrowserStore.setState({ selectedPath: path });
}

/** After a snapshot, favourites or the recent list change, the scope follows the visible rows. */
export function RefreshScope(): void {
  if (IsFilterActive(useBrowserStore.getState().filter)) UpdateScope(false);
}

// ---- Tags --------------------------------------------------------------------------------------

export function SetTagEdit(on: boolean): void {
  const s = useBrowserStore.getState();
  if (s.tagEdit === on) return;
  if (on) {
    useBrowserStore.setState({ tagEdit: true });
    return;
  }
  useBrowserStore.setState({ tagEdit: false, stickyPath: null, filter: { ...s.filter, untagged: false }, notice: null });
  UpdateScope(false);
}

function WriteTags(row: PresetRow, tags: string[] | null) {
  if (!row.taggable) {
    useBrowserStore.setState({ notice: PresetTextNow('tagsLocked') });
    return;
  }
  if (tags === null) {
    useBrowserStore.setState({ notice: PresetTextNow('tagsTooMany') });
    return;
  }
  useLibraryStore.getState().setEntryTags(row.path, tags);
  useBrowserStore.setState({ selectedPath: row.path, stickyPath: row.path, notice: null });
  SendPresetAction({ operation: 'setTags', path: row.path, tags });
}

/** Digit 1-9 in tag edit: toggles that vocabulary tag on the row. */
export function ToggleRowTag(row: PresetRow, digit: number): void {
  const tag = kTagVocabulary[digit - 1];
  if (tag === undefined) return;
  WriteTags(row, row.taggable ? ToggledFileTags(row, tag) : []);
}

export function ClearRowTags(row: PresetRow): void {
  WriteTags(row, ClearedFileTags(row));
}

// ---- Recent list ---------------------------------------------------------------------------------

let recentTimer: ReturnType<typeof setTimeout> | undefined;
let recentPath: string | null = null;
let stopRecentWatch: (() => void) | null = null;

function IsRecentCandidate(path: string): boolean {
  const entry = useLibraryStore.getState().library.patches.find((e) => e.path === path);
  return entry !== undefined && entry.isBuiltin !== true;
}

function CancelRecent() {
  clearTimeout(recentTimer);
  recentTimer = undefined;
  recentPath = null;
  stopRecentWatch?.();
  stopRecentWatch = null;
}

function PushRecentIfCurrent() {
  const path = recentPath;
  CancelRecent();
  if (path !== null && useBankStore.getState().patch.path === path) useUiPrefsStore.getState().pushRecentPatch(path);
}

/** After a patch load: it joins the recent list in 15 s, or at its first edit. */
export function StartRecentTimer(path: string | null): void {
  CancelRecent();
  if (path === null || !IsRecentCandidate(path)) return;
  recentPath = path;
  recentTimer = setTimeout(PushRecentIfCurrent, kRecentDelayMs);
  stopRecentWatch = useParamStore.subscribe(() => {
    if (IsPatchEdited()) PushRecentIfCurrent();
  });
}

export function PushRecentNow(path: string | null): void {
  if (path !== null && IsRecentCandidate(path)) useUiPrefsStore.getState().pushRecentPatch(path);
}

/** Resets the module's timers and the store (tests). */
export function ResetBrowserForTests(): void {
  clearTimeout(scopeTimer);
  clearTimeout(stateTimer);
  scopeTimer = stateTimer = undefined;
  sentScope = null;
  clearTimeout(loadReplyTimer);
  patchLoadInFlight = false;
  waitingPatchPath = null;
  restoring = null;
  CancelRecent();
  useBrowserStore.setState({ ...kClosedState });
}
