// Selections of one parameter from the store: its value, its schema entry and its read-out.
// Each follows its own index and selects primitives, so a view re-renders only when its own
// parameter changes, and the changes of other parameters do not even run its selection.
import { FormatReadout, ReadoutText } from '../params/value-format';
import type { ParamMeta } from '../params/param-meta';
import { HostRealValue, useParamSelect } from '../stores/param-store';

export function useParamValue(index: number): number {
  return useParamSelect(index, (s) => s.values[index] ?? 0);
}

export function useParamMeta(index: number): ParamMeta | undefined {
  return useParamSelect(index, (s) => s.metas[index]);
}

/** The read-out text ("4.00 kHz", "Sawtooth") of the parameter's current value. */
export function useReadoutText(index: number, bare = false): string {
  return useParamSelect(index, (s) => {
    const r = FormatReadout(index, s.values[index] ?? 0, s.metas[index], HostRealValue(s, index));
    return bare ? r.value : ReadoutText(r);
  });
}

/** Switch position of a value among n choices: round(v x (n - 1)), clamped. */
export function ChoiceOf(value: number, count: number): number {
  if (count <= 1) return 0;
  const v = Number.isFinite(value) ? Math.min(1, Math.max(0, value)) : 0;
  return Math.min(count - 1, Math.max(0, Math.round(v * (count - 1))));
}

/** The normalized value of choice t of n (0 for a single choice). */
export function ChoiceValue(t: number, count: number): number {
  return count <= 1 ? 0 : t / (count - 1);
}
