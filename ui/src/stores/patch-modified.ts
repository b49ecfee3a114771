// The patch's edited mark (IsPatchModified), kept by one listener for the views that show it. A
// host automates a patch parameter fifty times a second: a value change compares only the values
// it changed with the patch's, so the mark costs a lookup or two per change; a change of the bank
// (a load, a save, a preset in progress) or of every value compares them all again.
import { useSyncExternalStore } from 'react';
import { kLowerToneSet, kPerformanceSet, kUpperToneSet } from '../params/param-ids';
import { kModifiedTolerance, type ParamValueMap, type PersistedBank } from './bank-state';
import { useBankStore, type BankState } from './bank-store';
import { SubscribeParams, useParamStore } from './param-store';

type Baseline = 'loadedPerfParams' | 'loadedPatchUpperToneParams' | 'loadedPatchLowerToneParams';

/** Per parameter of the patch, the loaded values it is compared with. */
const kBaselineOf = new Map<number, Baseline>([
  ...kPerformanceSet.map((i) => [i, 'loadedPerfParams'] as const),
  ...kUpperToneSet.map((i) => [i, 'loadedPatchUpperToneParams'] as const),
  ...kLowerToneSet.map((i) => [i, 'loadedPatchLowerToneParams'] as const),
]);
const kPatchIndices = [...kBaselineOf.keys()];

function Differs(bank: PersistedBank, values: ParamValueMap, index: number): boolean {
  const baseline = kBaselineOf.get(index);
  if (baseline === undefined) return false;
  return Math.abs((values[index] ?? 0) - (bank[baseline][index] ?? 0)) > kModifiedTolerance;
}

/** Whether a bank change can change the mark: a load, a save, a preset in progress. */
function BankChanged(bank: BankState, prev: BankState): boolean {
  return (
    bank.isLoadingPreset !== prev.isLoadingPreset ||
    bank.loadedPerfParams !== prev.loadedPerfParams ||
    bank.loadedPatchUpperToneParams !== prev.loadedPatchUpperToneParams ||
    bank.loadedPatchLowerToneParams !== prev.loadedPatchLowerToneParams
  );
}

const views = new Set<() => void>();
/** The patch parameters whose values differ from the patch's. */
let differing = new Set<number>();
let modified = false;
let stopFollowing: (() => void) | null = null;

function Announce() {
  const bank = useBankStore.getState();
  const now = !bank.isLoadingPreset && Object.keys(bank.loadedPerfParams).length > 0 && differing.size > 0;
  if (now === modified) return;
  modified = now;
  for (const view of [...views]) view();
}

function CompareAll() {
  const bank = useBankStore.getState();
  const { values } = useParamStore.getState();
  differing = new Set(kPatchIndices.filter((i) => Differs(bank, values, i)));
  Announce();
}

function OnValues(changed: readonly number[] | null) {
  if (changed === null) {
    CompareAll();
    return;
  }
  const bank = useBankStore.getState();
  const { values } = useParamStore.getState();
  for (const i of changed) {
    if (Differs(bank, values, i)) differing.add(i);
    else differing.delete(i);
  }
  Announce();
}

function Subscribe(view: () => void): () => void {
  if (stopFollowing === null) {
    const stopValues = SubscribeParams(kPatchIndices, OnValues);
    const stopBank = useBankStore.subscribe((bank, prev) => {
      if (BankChanged(bank, prev)) CompareAll();
    });
    stopFollowing = () => {
      stopValues();
      stopBank();
    };
    CompareAll();
  }
  views.add(view);
  return () => {
    views.delete(view);
    if (views.size > 0 || stopFollowing === null) return;
    stopFollowing();
    stopFollowing = null;
  };
}

/**
 * The patch counts as edited (the bar's mark); follows both the bank and the values of the
 * patch's parameters, and re-renders its view only when the mark comes or goes.
 */
export function useIsPatchModified(): boolean {
  return useSyncExternalStore(Subscribe, () => (stopFollowing === null ? IsModifiedNow() : modified));
}

/** The mark worked out from scratch (for a view not yet subscribed). */
function IsModifiedNow(): boolean {
  const bank = useBankStore.getState();
  const { values } = useParamStore.getState();
  if (bank.isLoadingPreset || Object.keys(bank.loadedPerfParams).length === 0) return false;
  return kPatchIndices.some((i) => Differs(bank, values, i));
}
