// What the page does with the native side's preset replies (tag 203) and library snapshots
// (tag 204).
import { useBankStore } from '../../stores/bank-store';
import type { FileRef } from '../../stores/bank-state';
import { useDialogStore } from '../../stores/dialog-store';
import { useParamStore } from '../../stores/param-store';
import { useUiPrefsStore } from '../../stores/ui-prefs-store';
import { Translate, type TextKey, type TextValues } from '../../texts';
import { ParseLibrarySnapshot, RemapFavorites } from './library-model';
import {
  PatchLoadAnswered,
  PushRecentNow,
  RefreshScope,
  ReplayBrowserState,
  SendPresetAction,
  ShowPresetError,
  StartRecentTimer,
  TakeRestoring,
} from './stores/browser-store';
import { useLibraryStore } from './stores/library-store';

export type PresetReply = Record<string, unknown>;

function T(key: TextKey, values?: TextValues): string {
  return Translate(key, useUiPrefsStore.getState().lang, values);
}

/** What adding the missing factory presets did: "Added 1 file." for one. */
function AddedText(count: number): string {
  return count === 1 ? T('factoryPresetsAddedOne') : T('factoryPresetsAdded', { count });
}

function ShowDialog(titleKey: TextKey, content: string) {
  void useDialogStore.getState().showDialog({ title: T(titleKey), content });
}

function RefOf(v: unknown): FileRef | null {
  if (typeof v !== 'object' || v === null) return null;
  const { name, path } = v as Record<string, unknown>;
  return typeof name === 'string' && (typeof path === 'string' || path === null) ? { name, path } : null;
}

/** The reply's "values": members named by an index whose value is a finite number. */
function ApplyValues(reply: PresetReply) {
  const values = reply.values;
  if (typeof values !== 'object' || values === null || Array.isArray(values)) return;
  const map = new Map<number, number>();
  for (const [key, value] of Object.entries(values as Record<string, unknown>)) {
    if (/^\d+$/.test(key) && typeof value === 'number' && Number.isFinite(value)) map.set(Number(key), value);
  }
  if (map.size > 0) useParamStore.getState().setManyFromHost(map);
}

function Message(reply: PresetReply): string | null {
  return typeof reply.message === 'string' && reply.message !== '' ? reply.message : null;
}

function HandleRestore(reply: PresetReply) {
  const bank = useBankStore.getState();
  const point = TakeRestoring();
  if (reply.status === 'ok') {
    ApplyValues(reply);
    if (point) useBankStore.setState({ ...point.bank });
  } else if (reply.status === 'error') {
    ShowPresetError(Message(reply));
  }
  bank.setLoadingPreset(false);
}

function HandleLoadOrSave(operation: unknown, reply: PresetReply) {
  const bank = useBankStore.getState();
  if (reply.status === 'error') ShowPresetError(Message(reply));
  if (reply.status === 'ok') {
    ApplyValues(reply);
    const fileRef = RefOf(reply.fileRef);
    if (operation === 'savePatch' && fileRef) {
      bank.markPatchSaved(fileRef);
      PushRecentNow(fileRef.path);
    } else if (operation === 'loadPatch' && fileRef) {
      const upper = RefOf(reply.upperTone);
      const lower = RefOf(reply.lowerTone);
      if (upper && lower) {
        bank.markPatchLoaded(fileRef, upper, lower);
        StartRecentTimer(fileRef.path);
      }
    } else if (operation === 'loadTone' && fileRef && (reply.slot === 'upper' || reply.slot === 'lower')) {
      bank.markToneLoaded(reply.slot, fileRef);
    }
  }
  bank.setLoadingPreset(false);
  // A load that waited behind this one goes out now (and sets the flag again).
  if (operation === 'loadPatch') PatchLoadAnswered();
}

/** Takes a preset reply; false for a reply that is not one (no "operation" or "status"). */
export function HandlePresetReply(reply: PresetReply): boolean {
  const { operation, status } = reply;
  if (typeof operation !== 'string') return false;
  switch (operation) {
    case 'browserState':
      ReplayBrowserState(reply.state);
      return true;
    case 'setTags':
      if (status === 'ok' && typeof reply.path === 'string' && Array.isArray(reply.tags)) {
        useLibraryStore.getState().setEntryTags(
          reply.path,
          reply.tags.filter((t): t is string => typeof t === 'string'),
        );
      } else if (status === 'error') {
        SendPresetAction({ operation: 'refreshLibrary' });
        ShowPresetError(Message(reply));
      }
      return true;
    case 'restoreSnapshot':
      HandleRestore(reply);
      return true;
    case 'checkFactoryPresets':
      if (typeof reply.factoryPresetsMissing === 'boolean') useLibraryStore.getState().setFactoryPresetsMissing(reply.factoryPresetsMissing);
      return true;
    case 'addMissingFactoryPresets':
      if (status === 'ok') ShowDialog('addMissingFactoryPresets', AddedText(Number(reply.copied ?? 0)));
      else if (status === 'error') ShowDialog('addMissingFactoryPresets', T('factoryPresetsFailed', { detail: Message(reply) ?? '' }));
      return true;
  }
  if (status !== 'ok' && status !== 'error' && status !== 'cancelled') return false;
  HandleLoadOrSave(operation, reply);
  return true;
}

/**
 * A library snapshot (tag 204): replaces the library, follows moved favourites and reports a
 * factory failure or a library that became unreadable. A text that is not a snapshot keeps
 * the previous library.
 */
export function HandleLibrarySnapshot(text: string): void {
  const library = ParseLibrarySnapshot(text);
  if (library === null) {
    console.warn('[presets] library snapshot ignored: not a JSON object');
    return;
  }
  const store = useLibraryStore.getState();
  const hadAccessError = store.received && store.library.accessError;
  store.setLibrary(library);
  const prefs = useUiPrefsStore.getState();
  const remap = RemapFavorites(prefs.favoritePatches, useLibraryStore.getState().previousPaths, library);
  if (remap.changed) prefs.setFavoritePatches(remap.favorites);
  RefreshScope();
  if (library.factorySyncError !== null) ShowDialog('addMissingFactoryPresets', T('factoryPresetsFailed', { detail: library.factorySyncError }));
  if (library.accessError && !hadAccessError) {
    const detail = library.accessErrorDetail ? `\n(${library.accessErrorDetail})` : '';
    ShowDialog('presetLibraryAccessErrorTitle', T('presetLibraryAccessErrorBody', { root: library.presetRoot }) + detail);
  }
}
