// The bank store: the loaded patch and tones, their values as loaded, link and expand, and the
// transient state around them (preset loading, tone badges, navigation cursors). The traffic
// with the native side (tags 200 and 201) is bank-sync's.
import { create } from 'zustand';
import { kLowerToneSet, kPerformanceSet, kUpperToneSet, type ToneSide } from '../params/param-ids';
import {
  kInitialPersistedBank,
  PickValues,
  ToneMapKeys,
  type EditTarget,
  type FileRef,
  type ParamValueMap,
  type PersistedBank,
} from './bank-state';
import { useParamStore } from './param-store';

export interface ToneBadge {
  name: string;
  source: string;
  /** Counts flashes, so a view can restart its animation for the same text. */
  seq: number;
}

export interface BankState extends PersistedBank {
  /** The expand animation: the Lower tone is rendered / the Upper area is hidden. */
  renderedLower: boolean;
  upperHidden: boolean;
  isLoadingPreset: boolean;
  toneBadgeUpper: ToneBadge | null;
  toneBadgeLower: ToneBadge | null;
  toneNavCursorUpper: number;
  toneNavCursorLower: number;

  markPatchLoaded(fileRef: FileRef, upper: FileRef, lower: FileRef): void;
  markPatchSaved(fileRef: FileRef): void;
  savePatchAs(name: string): void;
  markToneLoaded(side: ToneSide, ref: FileRef): void;
  setEditTarget(target: EditTarget): void;
  toggleLink(): void;
  setLoadingPreset(loading: boolean): void;
  setToneNavCursor(side: ToneSide, cursor: number): void;
  flashToneBadge(side: ToneSide, name: string, source: string): void;
  setExpandedTones(expanded: boolean): void;
  /** The current values become the loaded values, when no bank state gave any. */
  captureBaselineIfEmpty(): void;
}

export const kToneBadgeMs = 6200;
export const kExpandHideMs = 180;
export const kCollapseHideMs = 200;
export const kCollapseUnrenderMs = 180;

const kTransientInitial = {
  renderedLower: false,
  upperHidden: false,
  isLoadingPreset: false,
  toneBadgeUpper: null,
  toneBadgeLower: null,
  toneNavCursorUpper: -1,
  toneNavCursorLower: -1,
} as const;

/** The loaded-value maps of every set, from the current parameter values. */
function CurrentLoadedMaps() {
  const values = useParamStore.getState().values;
  const upper = PickValues(values, kUpperToneSet);
  const lower = PickValues(values, kLowerToneSet);
  return {
    loadedPerfParams: PickValues(values, kPerformanceSet),
    loadedPatchUpperToneParams: upper,
    loadedPatchLowerToneParams: lower,
    loadedUpperToneParams: upper,
    loadedLowerToneParams: lower,
  };
}

// The pending steps of the expand animation, and the badge timers, per store.
let expandSteps: { timers: ReturnType<typeof setTimeout>[]; frames: number[] } = { timers: [], frames: [] };
const badgeTimers: Partial<Record<ToneSide, ReturnType<typeof setTimeout>>> = {};

/** Cancels the expand steps still pending. */
export function CancelExpandSteps(): void {
  for (const t of expandSteps.timers) clearTimeout(t);
  for (const f of expandSteps.frames) cancelAnimationFrame(f);
  expandSteps = { timers: [], frames: [] };
}

function After(ms: number, step: () => void) {
  expandSteps.timers.push(setTimeout(step, ms));
}

function AfterTwoFrames(step: () => void) {
  const steps = expandSteps;
  steps.frames.push(requestAnimationFrame(() => steps.frames.push(requestAnimationFrame(step))));
}

export const useBankStore = create<BankState>()((set, get) => ({
  ...kInitialPersistedBank,
  ...kTransientInitial,

  markPatchLoaded(fileRef, upper, lower) {
    set({
      patch: fileRef,
      upperTone: upper,
      lowerTone: lower,
      ...CurrentLoadedMaps(),
      patchUpperTonePath: upper.path,
      patchLowerTonePath: lower.path,
      toneNavCursorUpper: -1,
      toneNavCursorLower: -1,
    });
  },

  markPatchSaved(fileRef) {
    set({ patch: fileRef, ...CurrentLoadedMaps(), patchUpperTonePath: get().upperTone.path, patchLowerTonePath: get().lowerTone.path });
  },

  savePatchAs(name) {
    const trimmed = name.trim();
    if (trimmed === '') return;
    set({ patch: { name: trimmed, path: null }, ...CurrentLoadedMaps() });
  },

  markToneLoaded(side, ref) {
    const keys = ToneMapKeys(side);
    const values = useParamStore.getState().values;
    const loaded: ParamValueMap = PickValues(values, side === 'upper' ? kUpperToneSet : kLowerToneSet);
    set({ [keys.tone]: ref, [keys.loaded]: loaded } as Partial<BankState>);
  },

  setEditTarget(target) {
    if (get().editTarget !== target) set({ editTarget: target });
  },

  toggleLink() {
    set((s) => ({ linkEnabled: !s.linkEnabled }));
  },

  setLoadingPreset(loading) {
    if (get().isLoadingPreset !== loading) set({ isLoadingPreset: loading });
  },

  setToneNavCursor(side, cursor) {
    set(side === 'upper' ? { toneNavCursorUpper: cursor } : { toneNavCursorLower: cursor });
  },

  flashToneBadge(side, name, source) {
    const key = side === 'upper' ? 'toneBadgeUpper' : 'toneBadgeLower';
    const seq = (get()[key]?.seq ?? 0) + 1;
    set({ [key]: { name, source, seq } } as Partial<BankState>);
    clearTimeout(badgeTimers[side]);
    badgeTimers[side] = setTimeout(() => {
      if (get()[key]?.seq === seq) set({ [key]: null } as Partial<BankState>);
    }, kToneBadgeMs);
  },

  setExpandedTones(expanded) {
    CancelExpandSteps();
    if (expanded) {
      if (get().renderedLower) {
        set({ expandedTones: true, upperHidden: false });
        return;
      }
      set({ upperHidden: true });
      After(kExpandHideMs, () => {
        set({ renderedLower: true });
        AfterTwoFrames(() => set({ expandedTones: true, upperHidden: false }));
      });
      return;
    }
    set({ expandedTones: false });
    After(kCollapseHideMs, () => {
      set({ upperHidden: true });
      After(kCollapseUnrenderMs, () => {
        set({ renderedLower: false });
        AfterTwoFrames(() => set({ upperHidden: false }));
      });
    });
  },

  captureBaselineIfEmpty() {
    if (Object.keys(get().loadedPerfParams).length === 0) set(CurrentLoadedMaps());
  },
}));

/** The store's initial state, persisted and transient members alike (for a reset and tests). */
export const kInitialBankState = { ...kInitialPersistedBank, ...kTransientInitial };
