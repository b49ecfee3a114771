// The page's preferences. Each setter checks its value and does nothing when it does not
// change; otherwise it stores it and sends only that key to the native side, which merges it
// into preferences.json (in browser mode the whole object goes to local storage instead).
import { create } from 'zustand';
import { bridge } from '../bridge';
import type { Lang } from '../texts/lang';
import {
  DefaultPrefs,
  kMaxRecentPatches,
  kPrefChecks,
  SamePref,
  Scope,
  StoredPrefName,
  type KnobMode,
  type PrefKey,
  type ScopePrefs,
  type ToneTabOrder,
  type TutorialProgress,
  type UiPrefs,
  type ValueEntryMode,
} from './ui-prefs-validate';

export const kDevPrefsStorageKey = 'halvora.ui-prefs.dev';

export interface UiPrefsState extends UiPrefs {
  setLang(lang: Lang): void;
  setFlowOverlayEnabled(on: boolean): void;
  /** null returns to the default (nothing completed). */
  setTutorialProgress(progress: TutorialProgress | null): void;
  setToneTabOrder(order: ToneTabOrder): void;
  setKnobMode(mode: KnobMode): void;
  setValueEntryMode(mode: ValueEntryMode): void;
  setPresetMenuPinned(pinned: boolean): void;
  setPresetBrowserSidebarWidth(width: number): void;
  toggleFavoritePatch(path: string): void;
  setFavoritePatches(paths: readonly string[]): void;
  /** Puts the path first (moved up when present), keeping 30. */
  pushRecentPatch(path: string): void;
  /** Merges a partial update of the scope settings. */
  setScopePrefs(update: Partial<ScopePrefs>): void;
  /** Applies the native side's preferences: every valid key that differs, in one update. */
  hydrateFromHost(text: string): void;
}

function PrefsOf(s: UiPrefs): UiPrefs {
  const out = {} as Record<string, unknown>;
  for (const key of Object.keys(kPrefChecks)) out[key] = s[key as PrefKey];
  return out as unknown as UiPrefs;
}

function StoredForm(prefs: Partial<UiPrefs>): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(prefs)) out[StoredPrefName(key as PrefKey)] = value;
  return out;
}

/** The valid keys of a stored preferences object, under their page names. */
export function ValidPrefs(doc: unknown): Partial<UiPrefs> {
  if (typeof doc !== 'object' || doc === null || Array.isArray(doc)) return {};
  const d = doc as Record<string, unknown>;
  const out: Partial<Record<PrefKey, unknown>> = {};
  for (const key of Object.keys(kPrefChecks) as PrefKey[]) {
    const raw = d[StoredPrefName(key)];
    if (raw === undefined) continue;
    const value = kPrefChecks[key](raw);
    if (value !== undefined) out[key] = value;
  }
  return out as Partial<UiPrefs>;
}

/** Defaults with a host bridge; in browser mode local storage when it holds a valid "lang". */
export function InitialPrefs(win: Window = window): UiPrefs {
  const defaults = DefaultPrefs(win.navigator?.languages);
  if (bridge.hasHostBridge()) return defaults;
  try {
    const stored = ValidPrefs(JSON.parse(win.localStorage.getItem(kDevPrefsStorageKey) ?? 'null'));
    if (stored.lang !== undefined) return { ...defaults, ...stored };
  } catch {
    // Unreadable storage: the defaults.
  }
  return defaults;
}

export const useUiPrefsStore = create<UiPrefsState>()((set, get) => {
  const change = <K extends PrefKey>(key: K, raw: unknown) => {
    const value = kPrefChecks[key](raw);
    if (value === undefined || SamePref(value, get()[key])) return;
    set({ [key]: value } as Partial<UiPrefsState>);
    if (bridge.hasHostBridge()) {
      bridge.sendUIPrefs(JSON.stringify(StoredForm({ [key]: value })));
    } else {
      try {
        window.localStorage.setItem(kDevPrefsStorageKey, JSON.stringify(StoredForm(PrefsOf(get()))));
      } catch {
        // No storage in this browser: the change lives as long as the page.
      }
    }
  };
  return {
    ...InitialPrefs(),
    setLang: (lang) => change('lang', lang),
    setFlowOverlayEnabled: (on) => change('flowOverlayEnabled', on),
    setTutorialProgress: (progress) =>
      change('tutorialProgress', progress ?? DefaultPrefs().tutorialProgress),
    setToneTabOrder: (order) => change('toneTabOrder', order),
    setKnobMode: (mode) => change('knobMode', mode),
    setValueEntryMode: (mode) => change('valueEntryMode', mode),
    setPresetMenuPinned: (pinned) => change('presetMenuPinned', pinned),
    setPresetBrowserSidebarWidth: (width) => change('presetBrowserSidebarWidth', width),
    toggleFavoritePatch(path) {
      const list = get().favoritePatches;
      change('favoritePatches', list.includes(path) ? list.filter((p) => p !== path) : [...list, path]);
    },
    setFavoritePatches: (paths) => change('favoritePatches', paths),
    pushRecentPatch(path) {
      const list = get().recentPatches;
      if (list[0] === path) return;
      change('recentPatches', [path, ...list.filter((p) => p !== path)].slice(0, kMaxRecentPatches));
    },
    setScopePrefs: (update) => change('scope', Scope(update, get().scope)),
    hydrateFromHost(text) {
      let doc: unknown;
      try {
        doc = JSON.parse(text);
      } catch {
        console.warn('[uiPrefsStore] failed to parse host prefs JSON');
        return;
      }
      const current = get();
      const update = Object.fromEntries(
        Object.entries(ValidPrefs(doc)).filter(([key, value]) => !SamePref(value, current[key as PrefKey])),
      );
      if (Object.keys(update).length > 0) set(update);
    },
  };
});

export type { KnobMode, ScopePrefs, ToneTabOrder, TutorialProgress, UiPrefs, ValueEntryMode } from './ui-prefs-validate';
