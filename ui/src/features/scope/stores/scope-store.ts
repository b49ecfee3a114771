// The oscilloscope's view state: HOLD, whether a canvas is mounted, the read-out (at most one
// update per 100 ms), the canvases that take each frame, and the ScopeConfig message that tells
// the host what to capture.
import { create } from 'zustand';
import { bridge } from '../../../bridge';
import { useUiPrefsStore } from '../../../stores/ui-prefs-store';
import { DecodeScopeFrame, type ScopeFrame } from '../scope-packet';
import { RoundedReadout, SameReadout, type ScopeReadout } from '../scope-readout';

export const kReadoutIntervalMs = 100;

export interface ScopeViewState {
  frozen: boolean;
  mounted: boolean;
  readout: ScopeReadout | null;
  setFrozen(on: boolean): void;
  toggleFrozen(): void;
}

export const useScopeStore = create<ScopeViewState>()((set, get) => ({
  frozen: false,
  mounted: false,
  readout: null,
  setFrozen: (on) => set({ frozen: on }),
  toggleFrozen: () => set({ frozen: !get().frozen }),
}));

// ---- Canvases ------------------------------------------------------------------------------
type FrameSink = (frame: ScopeFrame) => void;
const sinks = new Set<FrameSink>();

/** A canvas takes every frame while it is mounted; the returned function unmounts it. */
export function RegisterScopeCanvas(sink: FrameSink): () => void {
  sinks.add(sink);
  useScopeStore.setState({ mounted: true });
  return () => {
    sinks.delete(sink);
    useScopeStore.setState({ mounted: sinks.size > 0, frozen: false });
  };
}

// ---- Read-out --------------------------------------------------------------------------------
let readoutAt = -Infinity;
let pendingReadout: ScopeReadout | null = null;
let readoutTimer: ReturnType<typeof setTimeout> | null = null;

function FlushReadout() {
  readoutTimer = null;
  readoutAt = Date.now();
  const next = pendingReadout;
  pendingReadout = null;
  if (next && !SameReadout(useScopeStore.getState().readout, next)) useScopeStore.setState({ readout: next });
}

/** The newest frame's values reach the store at most once per 100 ms; the last one wins. */
export function OfferReadout(r: ScopeReadout): void {
  pendingReadout = RoundedReadout(r);
  if (readoutTimer !== null) return;
  const wait = readoutAt + kReadoutIntervalMs - Date.now();
  if (wait <= 0) FlushReadout();
  else readoutTimer = setTimeout(FlushReadout, wait);
}

// ---- Frames from the host --------------------------------------------------------------------
/** Tag ScopeFrame: a valid frame goes to every canvas and the read-out unless HOLD is on. */
export function HandleScopeFrame(bytes: Uint8Array): void {
  const frame = DecodeScopeFrame(bytes);
  if (!frame || useScopeStore.getState().frozen) return;
  for (const sink of sinks) sink(frame);
  OfferReadout({ freqHz: frame.freqHz, peak: frame.peak, status: frame.status, windowSeconds: frame.windowSeconds });
}

// ---- ScopeConfig to the host -------------------------------------------------------------------
let lastConfigText: string | null = null;

/** Sends what to capture when it differs from what was sent last. */
export function EvaluateScopeConfig(): void {
  const prefs = useUiPrefsStore.getState().scope;
  const { mounted, frozen } = useScopeStore.getState();
  const config = {
    active: mounted && prefs.view === 'scope' && !frozen,
    mode: prefs.mode,
    source: prefs.source,
    cycles: prefs.cycles,
    envSeconds: prefs.envSeconds,
  };
  const text = JSON.stringify(config);
  if (text === lastConfigText || !bridge.hasHostBridge()) return;
  lastConfigText = text;
  bridge.sendScopeConfig(config);
}

/** Re-sends the settings whenever the scope preferences, HOLD or the mounted canvas change. */
export function InstallScopeConfigSync(): () => void {
  const stopPrefs = useUiPrefsStore.subscribe((s, prev) => {
    if (s.scope !== prev.scope) EvaluateScopeConfig();
  });
  const stopView = useScopeStore.subscribe((s, prev) => {
    if (s.frozen !== prev.frozen || s.mounted !== prev.mounted) EvaluateScopeConfig();
  });
  return () => {
    stopPrefs();
    stopView();
  };
}

/** Test support: forgets the sent text, the canvases and the read-out timing. */
export function ResetScopeViewForTests(): void {
  lastConfigText = null;
  sinks.clear();
  if (readoutTimer !== null) clearTimeout(readoutTimer);
  readoutTimer = null;
  readoutAt = -Infinity;
  pendingReadout = null;
  useScopeStore.setState({ frozen: false, mounted: false, readout: null });
}
