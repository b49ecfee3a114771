// MIDI learn on the page: learn mode, the selected target, the CC of each target and the last
// file result. The native side's state (tag 219) is authoritative and replaces the page's
// copy; every action sends its request on tag 218 (a map file's only while no file dialog is
// open).
import { create } from 'zustand';
import { bridge } from '../../../bridge';
import { SendWithFileDialog } from '../../../stores/file-dialog-store';
import type { LearnActionResult, LearnState } from './learn-validate';

/** The CCs a target can be given from the page. */
export const kLearnCcMax = 119;

export interface LearnStore extends LearnState {
  lastResult: LearnActionResult | null;
  open(): void;
  close(): void;
  selectTarget(target: number | null): void;
  assignTarget(target: number, cc: number): void;
  clearTarget(target: number): void;
  clearAll(): void;
  save(): void;
  load(): void;
  setAsDefault(): void;
  applyHostState(state: LearnState): void;
  applyActionResult(result: LearnActionResult): void;
}

export const useLearnStore = create<LearnStore>()((set, get) => ({
  active: false,
  selectedParamIdx: null,
  assignments: {},
  lastResult: null,

  open() {
    set({ active: true });
    bridge.sendMidiLearnRequest({ op: 'setActive', active: true });
  },
  close() {
    set({ active: false, selectedParamIdx: null });
    bridge.sendMidiLearnRequest({ op: 'setActive', active: false });
  },
  selectTarget(target) {
    const next = target === null || target === get().selectedParamIdx ? null : target;
    set({ selectedParamIdx: next });
    bridge.sendMidiLearnRequest({ op: 'selectTarget', paramIdx: next });
  },
  assignTarget(target, cc) {
    const value = Math.min(127, Math.max(0, Math.round(cc)));
    set((s) => ({ assignments: { ...s.assignments, [target]: value }, selectedParamIdx: null }));
    bridge.sendMidiLearnRequest({ op: 'assign', paramIdx: target, cc });
  },
  clearTarget: (target) => bridge.sendMidiLearnRequest({ op: 'clearTarget', paramIdx: target }),
  clearAll: () => bridge.sendMidiLearnRequest({ op: 'clearAll' }),
  save: () => void SendWithFileDialog(['midiMap:save'], () => bridge.sendMidiLearnRequest({ op: 'save' })),
  load: () => void SendWithFileDialog(['midiMap:load'], () => bridge.sendMidiLearnRequest({ op: 'load' })),
  setAsDefault: () => bridge.sendMidiLearnRequest({ op: 'setDefault' }),
  applyHostState: (state) =>
    set({ active: state.active, selectedParamIdx: state.selectedParamIdx, assignments: state.assignments }),
  applyActionResult: (result) => set({ lastResult: result }),
}));
