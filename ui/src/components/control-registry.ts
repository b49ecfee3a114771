// Where the editor's controls and module panels announce themselves. Controls register their
// module identifier with their element and kind (MIDI learn draws a box over each one whose
// identifier names a parameter or action); module panels register under their signal-flow
// identifier (the flow overlay joins and dims them). Views subscribe to the version.
import { useCallback, useRef, useSyncExternalStore } from 'react';
import { ParseModuleId, type ModuleTarget } from '../params/module-ids';

export type ControlKind = 'fader' | 'knob' | 'selector' | 'switch';

export interface RegisteredControl {
  id: string;
  element: HTMLElement;
  kind: ControlKind;
  /** The parameter index or action MIDI learn assigns a CC to; null when there is none. */
  learnTarget: number | null;
}

let version = 0;
const controls = new Set<RegisteredControl>();
const modules = new Map<string, Set<HTMLElement>>();
const listeners = new Set<() => void>();

function Changed() {
  version++;
  for (const listener of listeners) listener();
}

export function LearnTargetOf(target: ModuleTarget | null): number | null {
  if (target === null) return null;
  return target.kind === 'param' ? target.index : target.target;
}

/**
 * Adds a control; returns the function that removes it. `learnTarget` replaces the target the
 * identifier names (effect knobs learn by the position they are shown at).
 */
export function RegisterControl(id: string, element: HTMLElement, kind: ControlKind, learnTarget?: number): () => void {
  const entry: RegisteredControl = { id, element, kind, learnTarget: learnTarget ?? LearnTargetOf(ParseModuleId(id)) };
  controls.add(entry);
  Changed();
  return () => {
    controls.delete(entry);
    Changed();
  };
}

/** Adds a module panel under its flow identifier ("upper:vcf", "effects-slot-1"). */
export function RegisterModulePanel(flowId: string, element: HTMLElement): () => void {
  let set = modules.get(flowId);
  if (!set) modules.set(flowId, (set = new Set()));
  set.add(element);
  Changed();
  return () => {
    set.delete(element);
    if (set.size === 0) modules.delete(flowId);
    Changed();
  };
}

export function RegisteredControls(): RegisteredControl[] {
  return [...controls];
}

/** The element of a module panel (the last one registered under the identifier), or null. */
export function ModulePanelElement(flowId: string): HTMLElement | null {
  const set = modules.get(flowId);
  if (!set || set.size === 0) return null;
  const all = [...set];
  return all[all.length - 1] ?? null;
}

export function ModulePanels(): [string, HTMLElement][] {
  const out: [string, HTMLElement][] = [];
  for (const [id, set] of modules) for (const element of set) out.push([id, element]);
  return out;
}

export function SubscribeRegistry(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** Re-renders the caller whenever a control or panel comes or goes. */
export function useRegistryVersion(): number {
  return useSyncExternalStore(SubscribeRegistry, () => version);
}

/**
 * A ref callback that keeps an element registered while it is mounted. The identifier and
 * kind are read when the element attaches; a change of identifier re-registers it.
 */
export function useRegisteredControl<T extends HTMLElement>(id: string, kind: ControlKind, learnTarget?: number): (element: T | null) => void {
  const remove = useRef<(() => void) | null>(null);
  return useCallback(
    (element: T | null) => {
      remove.current?.();
      remove.current = element ? RegisterControl(id, element, kind, learnTarget) : null;
    },
    [id, kind, learnTarget],
  );
}

export function useRegisteredModulePanel<T extends HTMLElement>(flowId: string | null): (element: T | null) => void {
  const remove = useRef<(() => void) | null>(null);
  return useCallback(
    (element: T | null) => {
      remove.current?.();
      remove.current = element && flowId ? RegisterModulePanel(flowId, element) : null;
    },
    [flowId],
  );
}
