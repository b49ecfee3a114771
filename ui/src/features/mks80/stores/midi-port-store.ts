// The MKS-80's MIDI ports: the lists and open names the host sends (tag 208), and the choices
// the page sends (tags 209 and 210). A choice shows at once; the host's next list says what
// really opened.
import { create } from 'zustand';
import { bridge } from '../../../bridge';

export type PortDirection = 'in' | 'out';

export interface PortOpenFailure {
  direction: string;
  name: string;
}

export interface MidiPortState {
  inputs: string[];
  outputs: string[];
  selectedIn: string;
  selectedOut: string;
  /** Frames still travel while no own port is chosen (the host's or the standalone's MIDI). */
  fallbackIn: boolean;
  fallbackOut: boolean;
  setFromHost(list: unknown): void;
  selectIn(name: string): void;
  selectOut(name: string): void;
  refresh(): void;
}

function Names(v: unknown): string[] {
  return Array.isArray(v) ? v.filter((n): n is string => typeof n === 'string') : [];
}

function Text(v: unknown): string {
  return typeof v === 'string' ? v : '';
}

/** What an MKS-80 transfer lacks: a route to the unit, one from it, or both; null when none. */
export type Mks80RouteGap = 'noOutput' | 'noInput' | 'noPorts';

export function RouteGapOf(
  state: Pick<MidiPortState, 'selectedIn' | 'selectedOut' | 'fallbackIn' | 'fallbackOut'>,
  needsOutput: boolean,
  needsInput: boolean,
): Mks80RouteGap | null {
  const noOutput = needsOutput && state.selectedOut === '' && !state.fallbackOut;
  const noInput = needsInput && state.selectedIn === '' && !state.fallbackIn;
  if (noOutput && noInput) return 'noPorts';
  if (noOutput) return 'noOutput';
  return noInput ? 'noInput' : null;
}

/** The failure a port list reports, or null (none, or no name). */
export function OpenFailureOf(list: unknown): PortOpenFailure | null {
  if (typeof list !== 'object' || list === null) return null;
  const failed = (list as Record<string, unknown>).openFailed;
  if (typeof failed !== 'object' || failed === null) return null;
  const { direction, name } = failed as Record<string, unknown>;
  return Text(name) === '' ? null : { direction: Text(direction), name: Text(name) };
}

export const useMidiPortStore = create<MidiPortState>()((set) => ({
  inputs: [],
  outputs: [],
  selectedIn: '',
  selectedOut: '',
  // Until the host says otherwise the route is assumed: a host that does not tell keeps working.
  fallbackIn: true,
  fallbackOut: true,

  setFromHost(list) {
    const l = typeof list === 'object' && list !== null && !Array.isArray(list) ? (list as Record<string, unknown>) : {};
    set({
      inputs: Names(l.inputs),
      outputs: Names(l.outputs),
      selectedIn: Text(l.selectedIn),
      selectedOut: Text(l.selectedOut),
      fallbackIn: l.fallbackIn !== false,
      fallbackOut: l.fallbackOut !== false,
    });
  },

  selectIn(name) {
    set({ selectedIn: name });
    bridge.selectMidiPort('in', name);
  },

  selectOut(name) {
    set({ selectedOut: name });
    bridge.selectMidiPort('out', name);
  },

  refresh() {
    bridge.refreshMidiPorts();
  },
}));
