// Mirroring between Upper and Lower after the user changes a value: in Whole mode the common
// settings move together, and linked tones move together. Installed as the parameter store's
// after-change rule.
import {
  Counterpart,
  HasCounterpart,
  IsLfo2SyncIndex,
  IsLowerCommonIndex,
  IsUpperCommonIndex,
  KeyModeFromNormalized,
  kKeyModeWhole,
  kUpperCommonAndLfo2Sync,
  P,
  ToneSet,
  type ToneSide,
} from '../params/param-ids';
import { IsLinkInEffect } from './bank-state';
import { useBankStore } from './bank-store';
import { SetUiChangeHook, useParamStore, type ChangeSource } from './param-store';

function SetWhereDifferent(pairs: readonly (readonly [number, number])[], source: ChangeSource) {
  const store = useParamStore.getState();
  for (const [from, to] of pairs) {
    const v = store.values[from];
    if (v !== undefined && v !== useParamStore.getState().values[to]) store.setFromUIRaw(to, v, source);
  }
}

/** The rule run after every setFromUI. */
export function MirrorUiChange(index: number, value: number, source: ChangeSource): void {
  const params = useParamStore.getState();
  const whole = KeyModeFromNormalized(params.values[P.KeyMode] ?? 0) === kKeyModeWhole;
  if (index === P.KeyMode) {
    if (whole) SetWhereDifferent(kUpperCommonAndLfo2Sync.map((i) => [i, Counterpart(i)!] as const), source);
    return;
  }
  if (!HasCounterpart(index)) return;
  const patchWide = IsUpperCommonIndex(index) || IsLowerCommonIndex(index) || IsLfo2SyncIndex(index);
  if ((patchWide && whole) || IsLinkInEffect(useBankStore.getState())) {
    params.setFromUIRaw(Counterpart(index)!, value, source);
  }
}

/** Copies a whole tone to the other side: the tone set, the common block and LFO-2 sync. */
export function CopyToneToOtherSide(from: ToneSide, source: ChangeSource = 'user'): void {
  const fromSet = [...ToneSet(from), ...kUpperCommonAndLfo2Sync.map((i) => (from === 'upper' ? i : Counterpart(i)!))];
  SetWhereDifferent(fromSet.map((i) => [i, Counterpart(i)!] as const), source);
}

export function InstallToneMirroring(): () => void {
  SetUiChangeHook(MirrorUiChange);
  return () => SetUiChangeHook(null);
}
