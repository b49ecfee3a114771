// The bank state's traffic with the native side: every change of a persisted member (other
// than the edited side alone) is sent as tag 200; a restore (tag 201) is applied without being
// sent back, except when the screen is too short for the expanded tones it asks for.
import { bridge } from '../bridge';
import { kEditorGeometry } from '../bridge/protocol';
import { BankStateText, kInitialPersistedBank, kPersistedMembers, ParseBankState, type PersistedBank } from './bank-state';
import { CancelExpandSteps, useBankStore, type BankState } from './bank-store';
import { useLayoutStore } from './layout-store';

let applyingRestore = false;
let sendBankState: (text: string) => void = (text) => bridge.sendBankState(text);

function PersistedOf(s: BankState): PersistedBank {
  const out = {} as Record<string, unknown>;
  for (const key of kPersistedMembers) out[key] = s[key];
  return out as unknown as PersistedBank;
}

/** Sends the bank state as it is now. */
export function SendBankStateNow(): void {
  sendBankState(BankStateText(PersistedOf(useBankStore.getState())));
}

/**
 * Starts sending the bank state on every change of its persisted members; `send` replaces
 * the bridge (tests). Returns the function that stops it.
 */
export function InstallBankStateSync(send?: (text: string) => void): () => void {
  if (send) sendBankState = send;
  const unsubscribe = useBankStore.subscribe((state, prev) => {
    if (applyingRestore) return;
    const changed = kPersistedMembers.some((key) => key !== 'editTarget' && state[key] !== prev[key]);
    if (changed) SendBankStateNow();
  });
  return () => {
    unsubscribe();
    sendBankState = (text) => bridge.sendBankState(text);
  };
}

/**
 * The tallest editor the screen has room for: as the host measured it (a plug-in host's window,
 * with the host's top-level window, its title bar and frame around the page), else the screen's
 * height less what the window around the page takes (the standalone's menu bar, a frame).
 * Infinity when the screen's height cannot be read.
 */
export function EditorRoomHeight(win: Window = window, told = useLayoutStore.getState().screenRoomHeight): number {
  if (told > 0) return told;
  const height = win.screen?.availHeight || win.screen?.height;
  if (!(typeof height === 'number' && height > 0)) return Infinity;
  const around = win.outerHeight > win.innerHeight ? win.outerHeight - win.innerHeight : 0;
  return height - around;
}

/**
 * Expanded tones need room for an editor 1000 pixels high. On a screen only 1000 high the window
 * with its menu bar, or a plug-in's with the host's title bar, would reach past the screen's
 * bottom edge, hiding the effect panel and the output.
 */
export function ScreenAllowsExpandedTones(win: Window = window, told?: number): boolean {
  return EditorRoomHeight(win, told) >= kEditorGeometry.minHeightExpanded;
}

/**
 * Applies a restored bank-state text (tag 201): its valid members replace the store's, an
 * empty text resets the bank. Throws on text that is not JSON, for the dispatcher to log.
 */
export function RestoreBankState(text: string, win: Window = window): void {
  const members: Partial<PersistedBank> = text.trim() === '' ? { ...kInitialPersistedBank } : ParseBankState(JSON.parse(text));
  CancelExpandSteps();
  const overridden = members.expandedTones === true && !ScreenAllowsExpandedTones(win);
  if (overridden) members.expandedTones = false;
  const expanded = members.expandedTones ?? useBankStore.getState().expandedTones;
  applyingRestore = true;
  try {
    useBankStore.setState({ ...members, renderedLower: expanded, upperHidden: false });
  } finally {
    applyingRestore = false;
  }
  // The native side keeps the taller minimum size for the expanded tones it stored until it
  // hears that the page shows them collapsed. Sent after this script has returned: the native
  // side drops bank states that reach it before a restore's script has completed.
  if (overridden) setTimeout(SendBankStateNow, 0);
}
