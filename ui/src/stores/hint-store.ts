// How many hint popovers are open; the signal-flow overlay stays still while any is.
import { create } from 'zustand';

export interface HintState {
  openHints: number;
  hintOpened(): void;
  hintClosed(): void;
}

export const useHintStore = create<HintState>()((set) => ({
  openHints: 0,
  hintOpened: () => set((s) => ({ openHints: s.openHints + 1 })),
  hintClosed: () => set((s) => ({ openHints: Math.max(0, s.openHints - 1) })),
}));
