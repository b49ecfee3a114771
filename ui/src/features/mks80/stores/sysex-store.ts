// What the SysEx flows keep between replies: the received dump the user has not saved yet (the
// host keeps its bytes), and the progress of a file being loaded into the unit.
import { create } from 'zustand';

export interface LoadProgress {
  sent: number;
  total: number;
}

export interface SysExState {
  /** DAT messages of the received dump that is still unsaved; null when there is none. */
  receivedDump: { datMessages: number } | null;
  loadProgress: LoadProgress | null;
  setReceivedDump(dump: { datMessages: number } | null): void;
  setLoadProgress(progress: LoadProgress | null): void;
}

export const useSysExStore = create<SysExState>()((set) => ({
  receivedDump: null,
  loadProgress: null,
  setReceivedDump: (receivedDump) => set({ receivedDump }),
  setLoadProgress: (loadProgress) => set({ loadProgress }),
}));
