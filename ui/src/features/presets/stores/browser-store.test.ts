import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { UiMessageTag } from '../../../bridge';
import { kInitialBankState, useBankStore } from '../../../stores/bank-store';
import { useDialogStore } from '../../../stores/dialog-store';
import { kPerformanceSet } from '../../../params/param-ids';
import { useParamStore } from '../../../stores/param-store';
import { useUiPrefsStore } from '../../../stores/ui-prefs-store';
import { DefaultPrefs } from '../../../stores/ui-prefs-validate';
import { InstallFakeHost, type FakeHost } from '../../../testing/fake-host';
import snapshot from '../fixtures/library-snapshot.json';
import { HandleLibrarySnapshot, HandlePresetReply } from '../preset-replies';
import {
  CanRestore,
  CloseBrowser,
  InstallBrowserStateSync,
  kLoadReplyTimeoutMs,
  kRecentDelayMs,
  LoadRow,
  OpenBrowser,
  ResetBrowserForTests,
  RestoreSound,
  SetFilter,
  SetTagEdit,
  ToggleRowTag,
  useBrowserStore,
} from './browser-store';
import { useLibraryStore } from './library-store';

const kSnapshot = JSON.stringify(snapshot);
const kVol = kPerformanceSet[0];
let host: FakeHost;
let stopSync: () => void;
const initialParams = useParamStore.getState();
const initialLibrary = useLibraryStore.getState();

/** The preset actions sent since the last clear, as compact texts without "state" details. */
const Sent = () =>
  host.texts(UiMessageTag.PresetAction).map((t) => {
    const a = JSON.parse(t) as Record<string, unknown>;
    return a.operation === 'setBrowserState' ? 'setBrowserState' : t;
  });
const row = (path: string) => useLibraryStore.getState().rows.find((r) => r.path === path)!;
const browser = () => useBrowserStore.getState();
const bank = () => useBankStore.getState();

function LoadReply(path: string, name: string, values: Record<string, number> = {}) {
  return {
    operation: 'loadPatch',
    status: 'ok',
    fileRef: { name, path },
    upperTone: { name, path },
    lowerTone: { name, path },
    values,
  };
}

beforeEach(() => {
  ResetBrowserForTests();
  vi.useFakeTimers();
  host = InstallFakeHost();
  useUiPrefsStore.setState(DefaultPrefs(['en-US']));
  useParamStore.setState(initialParams, true);
  useBankStore.setState({ ...kInitialBankState, patch: { name: 'Zed', path: 'Drafts/Zed.hvp' }, loadedPerfParams: { [kVol]: 0.5 } });
  useParamStore.setState({ values: { [kVol]: 0.5 } });
  useLibraryStore.setState(initialLibrary, true);
  ResetBrowserForTests();
  HandleLibrarySnapshot(kSnapshot);
  stopSync = InstallBrowserStateSync();
  host.clear();
});
afterEach(() => {
  stopSync();
  useDialogStore.getState().handleClose(null);
  host.remove();
  vi.useRealTimers();
});

describe('opening and closing', () => {
  it('sends capture and refresh once on opening, discard once on closing, and the state each time', () => {
    OpenBrowser();
    OpenBrowser();
    CloseBrowser();
    CloseBrowser();
    expect(Sent()).toEqual([
      '{"operation":"captureSnapshot"}',
      '{"operation":"refreshLibrary"}',
      'setBrowserState',
      '{"operation":"discardSnapshot"}',
      'setBrowserState',
    ]);
  });

  it('sends one scope 300 ms after the last of five letters, and one at once for a tag click', () => {
    OpenBrowser();
    host.clear();
    for (const q of ['c', 'ch', 'cho', 'choi', 'choir']) {
      SetFilter({ ...browser().filter, query: q });
      vi.advanceTimersByTime(100);
    }
    expect(Sent().filter((t) => t.includes('setNavScope'))).toEqual([]);
    vi.advanceTimersByTime(200);
    expect(Sent().sort()).toEqual(['setBrowserState', '{"operation":"setNavScope","paths":["- Nova/Pads/Glass Choir.hvp"]}']);
    host.clear();
    SetFilter({ ...browser().filter, query: '', tags: ['Lead'] });
    expect(Sent()).toEqual([
      'setBrowserState',
      '{"operation":"setNavScope","paths":["Leads/LD Sync.hvp","Leads/BS Deep.hvp","Mine/SYN Brass.hvp"]}',
    ]);
  });
});

describe('auditioning and restoring', () => {
  it('disables Restore after opening and restores the first sound with its edits', () => {
    useParamStore.setState({ values: { [kVol]: 0.7 } }); // an unsaved edit
    OpenBrowser();
    expect(CanRestore(browser(), bank().patch.path)).toBe(false);
    expect(browser().restorePoint).toMatchObject({ name: 'Zed', dirty: true });
    for (const [path, name] of [['Pads/Pad.hvp', 'Pad'], ['Mine/Odd.hvp', 'Odd']]) {
      LoadRow(row(path));
      HandlePresetReply(LoadReply(path, name, { [kVol]: 0.1 }));
    }
    expect(bank().patch.name).toBe('Odd');
    expect(CanRestore(browser(), bank().patch.path)).toBe(true);
    host.clear();
    RestoreSound();
    expect(Sent()).toEqual(['{"operation":"restoreSnapshot"}', 'setBrowserState']);
    expect(bank().isLoadingPreset).toBe(true);
    HandlePresetReply({ operation: 'restoreSnapshot', status: 'ok', values: { [kVol]: 0.7 } });
    expect(bank().patch).toEqual({ name: 'Zed', path: 'Drafts/Zed.hvp' });
    expect(bank().loadedPerfParams).toEqual({ [kVol]: 0.5 });
    expect(useParamStore.getState().values[kVol]).toBe(0.7);
    expect([bank().isLoadingPreset, browser().auditioned]).toEqual([false, false]);
  });

  it('keeps the patch bar on a load error and shows it under "Preset error"', () => {
    LoadRow(row('Pads/Pad.hvp'));
    HandlePresetReply({ operation: 'loadPatch', status: 'error', message: 'Invalid patch path' });
    expect(bank().patch.name).toBe('Zed');
    expect(bank().isLoadingPreset).toBe(false);
    expect(useDialogStore.getState().options).toMatchObject({ title: 'Preset error', content: 'Invalid patch path' });
  });

  it.each([
    [0, 'en', 'Added 0 files. Existing files were preserved.'],
    [1, 'en', 'Added 1 file. Existing files were preserved.'],
    [2, 'en', 'Added 2 files. Existing files were preserved.'],
    [1, 'ja', '1 個のファイルを追加しました。既存のファイルはそのままです。'],
  ] as const)('reports %i added factory presets (%s) as "%s"', (copied, lang, text) => {
    useUiPrefsStore.getState().setLang(lang);
    HandlePresetReply({ operation: 'addMissingFactoryPresets', status: 'ok', copied, failed: 0 });
    expect(useDialogStore.getState().options).toMatchObject({ title: lang === 'en' ? 'Add missing factory presets' : '足りないファクトリープリセットを追加', content: text });
  });

  it('sends one load per reply while a key is held, the last selection when the reply comes', () => {
    const paths = ['Bass/BS Deep.hvp', 'Keys/EP Tines.hvp', 'Bass/Fat Bottom.hvp', 'Leads/LD Sync.hvp'];
    for (const p of paths) LoadRow(row(p));
    const Loads = () => Sent().filter((t) => t.includes('loadPatch'));
    expect(Loads()).toEqual(['{"operation":"loadPatch","path":"Bass/BS Deep.hvp"}']);
    expect(browser().selectedPath).toBe('Leads/LD Sync.hvp');
    HandlePresetReply(LoadReply(paths[0], 'BS Deep'));
    expect(Loads()).toEqual(['{"operation":"loadPatch","path":"Bass/BS Deep.hvp"}', '{"operation":"loadPatch","path":"Leads/LD Sync.hvp"}']);
    expect(bank().isLoadingPreset).toBe(true);
    HandlePresetReply(LoadReply(paths[3], 'LD Sync'));
    expect(Loads()).toHaveLength(2);
    expect([bank().patch.name, bank().isLoadingPreset]).toEqual(['LD Sync', false]);
  });

  it('frees the way for the waiting load when a reply never comes', () => {
    LoadRow(row('Pads/Pad.hvp'));
    LoadRow(row('Mine/Odd.hvp'));
    vi.advanceTimersByTime(kLoadReplyTimeoutMs);
    expect(Sent().filter((t) => t.includes('loadPatch'))).toEqual([
      '{"operation":"loadPatch","path":"Pads/Pad.hvp"}',
      '{"operation":"loadPatch","path":"Mine/Odd.hvp"}',
    ]);
  });

  it('puts a loaded patch on the recent list after 15 s, or at its first edit', () => {
    LoadRow(row('Pads/Pad.hvp'));
    HandlePresetReply(LoadReply('Pads/Pad.hvp', 'Pad', { [kVol]: 0.2 }));
    vi.advanceTimersByTime(kRecentDelayMs - 1);
    expect(useUiPrefsStore.getState().recentPatches).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(useUiPrefsStore.getState().recentPatches).toEqual(['Pads/Pad.hvp']);
    LoadRow(row('Mine/Odd.hvp'));
    HandlePresetReply(LoadReply('Mine/Odd.hvp', 'Odd', { [kVol]: 0.2 }));
    useParamStore.getState().setFromUI(kVol, 0.9);
    expect(useUiPrefsStore.getState().recentPatches).toEqual(['Mine/Odd.hvp', 'Pads/Pad.hvp']);
  });
});

describe('tag edit', () => {
  it.each([
    ['a factory patch in folder Bass', 'Bass/Fat Bottom.hvp', 4, ['Bass', 'Lead']],
    ["the file's own tags stay", 'Mine/SYN Brass.hvp', 1, ['Lead', 'mine']],
  ])('%s: digit %i writes %j', (_, path, digit, tags) => {
    OpenBrowser();
    SetTagEdit(true);
    host.clear();
    ToggleRowTag(row(path), digit);
    expect(Sent()[0]).toBe(JSON.stringify({ operation: 'setTags', path, tags }));
    expect([browser().selectedPath, browser().stickyPath]).toEqual([path, path]);
    expect(row(path).tags).toEqual(tags.filter((t) => t !== 'mine'));
  });

  it('writes ["Bass","Lead","mine"] for file tags ["Bass","mine"] and key 4', () => {
    HandleLibrarySnapshot(JSON.stringify({ patches: [{ name: 'Mix', path: 'Mine/Mix.hvp', tags: ['Bass', 'mine'] }] }));
    host.clear();
    ToggleRowTag(row('Mine/Mix.hvp'), 4);
    expect(Sent()).toEqual(['{"operation":"setTags","path":"Mine/Mix.hvp","tags":["Bass","Lead","mine"]}']);
  });

  it('refuses the built-in patch and a 33rd tag with a note, sending nothing', () => {
    const own = Array.from({ length: 32 }, (_, i) => `t${i}`);
    HandleLibrarySnapshot(JSON.stringify({ patches: [{ name: 'Full', path: 'Full.hvp', tags: own }] }));
    host.clear();
    ToggleRowTag(row('builtin:init'), 1);
    expect(browser().notice).toBe("This patch's tags can't be changed");
    ToggleRowTag(row('Full.hvp'), 1);
    expect(browser().notice).toMatch(/at most 32 tags/);
    expect(Sent()).toEqual([]);
  });

  it('asks for a fresh library and shows the error when a write fails', () => {
    HandlePresetReply({ operation: 'setTags', status: 'error', message: 'Read-only file' });
    expect(Sent()).toEqual(['{"operation":"refreshLibrary"}']);
    expect(useDialogStore.getState().options?.content).toBe('Read-only file');
  });
});

describe('snapshots and the stored state', () => {
  it('replays a stored state without sending it back, sending its scope at once', () => {
    HandlePresetReply({
      operation: 'browserState',
      status: 'ok',
      state: {
        open: true,
        filter: { source: { kind: 'favorites' }, tags: ['Lead', 'bogus'], untagged: true, query: 'x' },
        navScope: { label: '★', paths: ['Pads/Pad.hvp', 3] },
        loadTarget: 'sideways',
        tagEdit: true,
        auditioned: true,
        restorePoint: { bank: { patch: { name: 'Old', path: 'Old.hvp' }, loadedPerfParams: { 3: 'x', 4: 0.5 } }, name: 'Old', dirty: false },
      },
    });
    expect(Sent()).toEqual(['{"operation":"setNavScope","paths":["Pads/Pad.hvp"]}']);
    const s = browser();
    expect(s.filter).toEqual({ source: { kind: 'favorites' }, query: 'x', tags: ['Lead'], untagged: false, keyModes: [] });
    expect([s.open, s.loadTarget, s.tagEdit, s.auditioned, s.selectedPath]).toEqual([true, 'patch', true, true, 'Drafts/Zed.hvp']);
    expect(s.restorePoint?.bank.patch).toEqual({ name: 'Old', path: 'Old.hvp' });
    expect(s.restorePoint?.bank.loadedPerfParams).toEqual({ 4: 0.5 });
    expect(s.restorePoint?.bank.upperTone).toEqual({ name: 'Init', path: null });
  });

  it('drops tag edit, audition and restore point from a replay of a closed browser', () => {
    HandlePresetReply({ operation: 'browserState', status: 'ok', state: { open: false, tagEdit: true, auditioned: true, navScope: { label: 'x', paths: [] } } });
    expect([browser().tagEdit, browser().auditioned, browser().restorePoint, browser().navScope]).toEqual([false, false, null, null]);
    expect(Sent()).toEqual([]);
  });

  it('keeps the previous library for a snapshot that does not parse, and reports an access error once', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    HandleLibrarySnapshot('{"patches": [');
    expect(warn).toHaveBeenCalledTimes(1);
    expect(useLibraryStore.getState().rows).toHaveLength(17);
    const broken = JSON.stringify({ presetRoot: '/r', accessError: true, accessErrorDetail: 'Permission denied', patches: [] });
    HandleLibrarySnapshot(broken);
    expect(useDialogStore.getState().options).toMatchObject({
      title: 'Preset library unavailable',
      content: 'Halvora could not read its preset folder:\n/r\n(Permission denied)',
    });
    useDialogStore.getState().handleClose(null);
    HandleLibrarySnapshot(broken);
    expect(useDialogStore.getState().isOpen).toBe(false);
  });

  it('follows a favourite moved between two snapshots and saves the list', () => {
    useUiPrefsStore.getState().setFavoritePatches(['Mine/Odd.hvp']);
    const moved = structuredClone(snapshot);
    moved.patches = moved.patches.map((e) => (e.path === 'Mine/Odd.hvp' ? { ...e, path: 'Drafts/Odd.hvp' } : e));
    host.clear();
    HandleLibrarySnapshot(JSON.stringify(moved));
    expect(useUiPrefsStore.getState().favoritePatches).toEqual(['Drafts/Odd.hvp']);
    expect(host.texts(UiMessageTag.UIPrefs)).toEqual(['{"favoritePatches":["Drafts/Odd.hvp"]}']);
  });
});
