// The page's preferences (the keys of preferences.json): their defaults and how each value
// from the native side or a setter is checked. A check returns the value to store, or
// undefined when the value is invalid.
import type { Lang } from '../texts/lang';

export type KnobMode = 'jump' | 'pickup' | 'scaling';
export type ValueEntryMode = 'panel' | 'raw';
export type ToneTabOrder = readonly ['upper', 'lower'] | readonly ['lower', 'upper'];

export interface TutorialProgress {
  currentLesson?: string;
  currentScene?: string;
  completedLessons: readonly string[];
  dismissedHints: readonly string[];
}

export interface ScopePrefs {
  view: 'fx' | 'scope';
  mode: 'wave' | 'env';
  cycles: 1 | 2 | 4 | 8;
  envSeconds: 0.25 | 0.5 | 1 | 2 | 5 | 10;
  source: 'pre' | 'post';
  waveScale: 'auto' | 'fixed';
  envScale: 'lin' | 'db';
}

export interface UiPrefs {
  lang: Lang;
  flowOverlayEnabled: boolean;
  tutorialProgress: TutorialProgress;
  toneTabOrder: ToneTabOrder;
  knobMode: KnobMode;
  valueEntryMode: ValueEntryMode;
  presetMenuPinned: boolean;
  presetBrowserSidebarWidth: number;
  favoritePatches: readonly string[];
  recentPatches: readonly string[];
  scope: ScopePrefs;
}
export type PrefKey = keyof UiPrefs;

/** Names in preferences.json where they differ from the page's. */
export const kStoredPrefName: Partial<Record<PrefKey, string>> = { valueEntryMode: 'valueEntryMode2' };
export function StoredPrefName(key: PrefKey): string {
  return kStoredPrefName[key] ?? key;
}

export const kMaxRecentPatches = 30;
export const kSidebarWidthRange = [140, 480] as const;

export const kDefaultScopePrefs: ScopePrefs = {
  view: 'fx',
  mode: 'wave',
  cycles: 2,
  envSeconds: 2,
  source: 'pre',
  waveScale: 'auto',
  envScale: 'lin',
};

export function DefaultLang(languages: readonly string[] | undefined): Lang {
  return (languages ?? []).some((l) => typeof l === 'string' && l.toLowerCase().startsWith('ja')) ? 'ja' : 'en';
}

export function DefaultPrefs(languages?: readonly string[]): UiPrefs {
  return {
    lang: DefaultLang(languages),
    flowOverlayEnabled: true,
    tutorialProgress: { completedLessons: [], dismissedHints: [] },
    toneTabOrder: ['upper', 'lower'],
    knobMode: 'scaling',
    valueEntryMode: 'panel',
    presetMenuPinned: false,
    presetBrowserSidebarWidth: 200,
    favoritePatches: [],
    recentPatches: [],
    scope: kDefaultScopePrefs,
  };
}

function OneOf<T>(allowed: readonly T[]) {
  return (v: unknown): T | undefined => (allowed.includes(v as T) ? (v as T) : undefined);
}
function Bool(v: unknown): boolean | undefined {
  return typeof v === 'boolean' ? v : undefined;
}
function IsRecord(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}
function StringList(v: unknown): string[] | undefined {
  if (!Array.isArray(v) || !v.every((s) => typeof s === 'string')) return undefined;
  return v as string[];
}
/** Distinct non-empty strings, in order; entries of other types are dropped. */
function PathList(v: unknown): string[] | undefined {
  if (!Array.isArray(v)) return undefined;
  return [...new Set(v.filter((s): s is string => typeof s === 'string' && s !== ''))];
}

function Tutorial(v: unknown): TutorialProgress | undefined {
  if (!IsRecord(v)) return undefined;
  const completedLessons = StringList(v.completedLessons);
  const dismissedHints = StringList(v.dismissedHints);
  if (!completedLessons || !dismissedHints) return undefined;
  for (const key of ['currentLesson', 'currentScene'] as const) {
    if (v[key] !== undefined && typeof v[key] !== 'string') return undefined;
  }
  return {
    ...(typeof v.currentLesson === 'string' ? { currentLesson: v.currentLesson } : {}),
    ...(typeof v.currentScene === 'string' ? { currentScene: v.currentScene } : {}),
    completedLessons,
    dismissedHints,
  };
}

function TabOrder(v: unknown): ToneTabOrder | undefined {
  if (!Array.isArray(v) || v.length !== 2) return undefined;
  if (v[0] === 'upper' && v[1] === 'lower') return ['upper', 'lower'];
  if (v[0] === 'lower' && v[1] === 'upper') return ['lower', 'upper'];
  return undefined;
}

function SidebarWidth(v: unknown): number | undefined {
  if (typeof v !== 'number' || !Number.isFinite(v)) return undefined;
  return Math.min(kSidebarWidthRange[1], Math.max(kSidebarWidthRange[0], Math.round(v)));
}

/** Each scope key falls back to its default when invalid; a non-object is invalid whole. */
export function Scope(v: unknown, base: ScopePrefs = kDefaultScopePrefs): ScopePrefs | undefined {
  if (!IsRecord(v)) return undefined;
  const pick = <K extends keyof ScopePrefs>(key: K, check: (x: unknown) => ScopePrefs[K] | undefined) =>
    v[key] === undefined ? base[key] : (check(v[key]) ?? kDefaultScopePrefs[key]);
  return {
    view: pick('view', OneOf(['fx', 'scope'] as const)),
    mode: pick('mode', OneOf(['wave', 'env'] as const)),
    cycles: pick('cycles', OneOf([1, 2, 4, 8] as const)),
    envSeconds: pick('envSeconds', OneOf([0.25, 0.5, 1, 2, 5, 10] as const)),
    source: pick('source', OneOf(['pre', 'post'] as const)),
    waveScale: pick('waveScale', OneOf(['auto', 'fixed'] as const)),
    envScale: pick('envScale', OneOf(['lin', 'db'] as const)),
  };
}

export const kPrefChecks: { readonly [K in PrefKey]: (v: unknown) => UiPrefs[K] | undefined } = {
  lang: OneOf(['en', 'ja'] as const),
  flowOverlayEnabled: Bool,
  tutorialProgress: Tutorial,
  toneTabOrder: TabOrder,
  knobMode: OneOf(['jump', 'pickup', 'scaling'] as const),
  valueEntryMode: OneOf(['panel', 'raw'] as const),
  presetMenuPinned: Bool,
  presetBrowserSidebarWidth: SidebarWidth,
  favoritePatches: PathList,
  recentPatches: (v) => PathList(v)?.slice(0, kMaxRecentPatches),
  scope: (v) => Scope(v),
};

/** Deep equality for the JSON-like preference values. */
export function SamePref(a: unknown, b: unknown): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}
