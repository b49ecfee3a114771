// Parameter values: the normalized values as the host echoes them and the user sets them, the
// real values (the host's when it reported one, else the page's conversion) and the schema.
// Every change the user makes goes to the native side from here.
//
// A host automating one parameter changes it fifty times a second. Views therefore follow the
// parameters they show by index (SubscribeParams, useParamSelect): an update wakes only the
// views of the indices it changed, so a value nothing on screen shows costs next to nothing.
import { useCallback, useSyncExternalStore } from 'react';
import { create } from 'zustand';
import { bridge } from '../bridge';
import { ParamToNormalized, ParamToReal, ParseParamMeta, type ParamMeta } from '../params/param-meta';

export type ChangeSource = 'host' | 'user' | (string & {});

export interface ParamState {
  /** Per index, the schema entry of tag -1. */
  metas: Record<number, ParamMeta>;
  /** Per index, the normalized value 0..1. Once the schema is registered, the tables below change
   * in place: an update's indices tell what changed (SubscribeParams). */
  values: Record<number, number>;
  /** Per index, the real value in the parameter's own unit. */
  realValues: Record<number, number>;
  /** Per index, true while the real value is the one the native side reported (tag 207). */
  hostReal: Record<number, boolean>;
  isInitialized: boolean;
  lastChangeSource: ChangeSource;

  registerParams(list: unknown[]): void;
  setFromHost(index: number, normalized: number): void;
  setManyFromHost(values: ReadonlyMap<number, number>): void;
  setRealValueFromHost(index: number, real: number): void;
  setManyRealValuesFromHost(values: ReadonlyMap<number, number>): void;
  /** Sets a value from the page and sends it, without mirroring. */
  setFromUIRaw(index: number, normalized: number, source?: ChangeSource): void;
  /** Sets a value from the page and sends it; the mirroring rules then run. */
  setFromUI(index: number, normalized: number, source?: ChangeSource): void;
  beginGesture(index: number): void;
  endGesture(index: number): void;
  /** One complete gesture: begin, set (with mirroring), end. For selections, resets, entries. */
  setAsGesture(index: number, normalized: number, source?: ChangeSource): void;
}

export type UiChangeHook = (index: number, normalized: number, source: ChangeSource) => void;
let afterUiChange: UiChangeHook | null = null;

/** The rule that runs after every setFromUI (the Upper/Lower mirroring); null removes it. */
export function SetUiChangeHook(hook: UiChangeHook | null): void {
  afterUiChange = hook;
}

function Clamp01(v: number): number {
  return Math.min(1, Math.max(0, v));
}

function IsParamIndex(index: number): boolean {
  return Number.isInteger(index) && index >= 0;
}

/**
 * A per-index table to change. The tables the schema makes (arrays) are the store's own and change
 * in place: views follow their indices (SubscribeParams), not the tables, and a copy of three
 * tables of 396 entries for every value a host automates cost WebKit's engine tens of
 * microseconds each. A table set from elsewhere (a test's state) is copied.
 */
function Writable<T>(table: Record<number, T>): Record<number, T> {
  return Array.isArray(table) ? table : { ...table };
}

function With<T>(table: Record<number, T>, index: number, value: T): Record<number, T> {
  const out = Writable(table);
  out[index] = value;
  return out;
}

/** The members a new normalized value changes: the value, its real value, the host flag. */
function WithValue(s: ParamState, index: number, normalized: number): Pick<ParamState, 'values' | 'realValues' | 'hostReal'> {
  const meta = s.metas[index];
  return {
    values: With(s.values, index, normalized),
    realValues: meta ? With(s.realValues, index, ParamToReal(meta, normalized)) : s.realValues,
    hostReal: meta && s.hostReal[index] ? With(s.hostReal, index, false) : s.hostReal,
  };
}

/** The indices the update being published changed; null: it may have changed any. */
let changedNow: readonly number[] | null = null;

/** Runs a store update that changes only `indices`: views of other parameters are not woken. */
function Publish(indices: readonly number[], update: () => void): void {
  changedNow = indices;
  try {
    update();
  } finally {
    changedNow = null;
  }
}

export const useParamStore = create<ParamState>()((set, get) => ({
  metas: {},
  values: {},
  realValues: {},
  hostReal: {},
  isInitialized: false,
  lastChangeSource: 'host',

  registerParams(list) {
    const metas: Record<number, ParamMeta> = {};
    const values: number[] = [];
    const realValues: number[] = [];
    for (const entry of list) {
      const meta = ParseParamMeta(entry);
      if (!meta) continue;
      metas[meta.id] = meta;
      // The native side's own normalized default: a curve's inverse of the plain default may
      // land elsewhere (ENV-1 Decay's 200 ms reads back as 0.422 through its read-out curve).
      values[meta.id] = meta.defaultNormalized ?? ParamToNormalized(meta, meta.default);
      realValues[meta.id] = meta.default;
    }
    set({ metas, values, realValues, hostReal: [], isInitialized: true, lastChangeSource: 'host' });
  },

  setFromHost(index, normalized) {
    Publish([index], () => set((s) => ({ ...WithValue(s, index, normalized), lastChangeSource: 'host' })));
  },

  setManyFromHost(map) {
    Publish([...map.keys()], () => set((s) => {
      const values = Writable(s.values);
      const realValues = Writable(s.realValues);
      const hostReal = Writable(s.hostReal);
      for (const [index, normalized] of map) {
        values[index] = normalized;
        const meta = s.metas[index];
        if (meta) {
          realValues[index] = ParamToReal(meta, normalized);
          hostReal[index] = false;
        }
      }
      return { values, realValues, hostReal, lastChangeSource: 'host' };
    }));
  },

  setRealValueFromHost(index, real) {
    Publish([index], () => set((s) => ({
      realValues: With(s.realValues, index, real),
      hostReal: With(s.hostReal, index, true),
    })));
  },

  setManyRealValuesFromHost(map) {
    Publish([...map.keys()], () => set((s) => {
      const realValues = Writable(s.realValues);
      const hostReal = Writable(s.hostReal);
      for (const [index, real] of map) {
        realValues[index] = real;
        hostReal[index] = true;
      }
      return { realValues, hostReal };
    }));
  },

  setFromUIRaw(index, normalized, source = 'user') {
    if (!IsParamIndex(index) || !Number.isFinite(normalized)) return;
    const v = Clamp01(normalized);
    Publish([index], () => set((s) => ({ ...WithValue(s, index, v), lastChangeSource: source })));
    bridge.setParamValue(index, v);
  },

  setFromUI(index, normalized, source = 'user') {
    if (!IsParamIndex(index) || !Number.isFinite(normalized)) return;
    get().setFromUIRaw(index, normalized, source);
    afterUiChange?.(index, Clamp01(normalized), source);
  },

  beginGesture(index) {
    bridge.beginParamChange(index);
  },

  endGesture(index) {
    bridge.endParamChange(index);
  },

  setAsGesture(index, normalized, source = 'user') {
    const s = get();
    s.beginGesture(index);
    s.setFromUI(index, normalized, source);
    s.endGesture(index);
  },
}));

/** Told of an update that may have changed what it follows, with the indices the update changed
 * (null: it may have changed any). */
type Listener = (changed: readonly number[] | null) => void;
/** Per index, the views that show it. */
const keyedListeners = new Map<number, Set<Listener>>();

// The store's one listener hands each update to the views of the indices it changed; an update
// from elsewhere (the schema, a test's setState) may have changed any, so all hear of it.
useParamStore.subscribe(() => {
  const changed = changedNow;
  const woken = new Set<Listener>();
  if (changed === null) {
    for (const listeners of keyedListeners.values()) for (const l of listeners) woken.add(l);
  } else {
    for (const i of changed) for (const l of keyedListeners.get(i) ?? []) woken.add(l);
  }
  for (const l of woken) l(changed);
});

/** Calls `listener` after each update that may have changed one of `indices`; returns the remover. */
export function SubscribeParams(indices: readonly number[], listener: Listener): () => void {
  for (const i of indices) {
    let listeners = keyedListeners.get(i);
    if (!listeners) keyedListeners.set(i, (listeners = new Set()));
    listeners.add(listener);
  }
  return () => {
    for (const i of indices) {
      const listeners = keyedListeners.get(i);
      listeners?.delete(listener);
      if (listeners?.size === 0) keyedListeners.delete(i);
    }
  };
}

/**
 * A selection from the store that follows only `indices`: the view re-renders when an update of
 * one of them (or one from elsewhere) changes what `select` returns. `select` must return a
 * primitive or an object the store keeps (a meta), so that equal selections are identical.
 */
export function useParamSelect<T>(indices: number | readonly number[], select: (s: ParamState) => T): T {
  const key = typeof indices === 'number' ? String(indices) : indices.join(',');
  const subscribe = useCallback(
    (listener: () => void) => SubscribeParams(key === '' ? [] : key.split(',').map(Number), () => listener()),
    [key],
  );
  return useSyncExternalStore(subscribe, () => select(useParamStore.getState()));
}

/** The real value a read-out shows: the native side's when it reported one. */
export function HostRealValue(s: Pick<ParamState, 'realValues' | 'hostReal'>, index: number): number | undefined {
  return s.hostReal[index] ? s.realValues[index] : undefined;
}
