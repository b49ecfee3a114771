// Sends keys the page has no use for to the host (so its shortcuts keep working while the
// editor has focus), and keeps text fields, preset-browser navigation, dialogs, Tab and the keys a
// focused control uses (its data-page-keys) to the page, focus included. Space goes to the host.
import type { KeyLike } from '../bridge';
import { kPageKeysAttribute } from '../components/control-keys';
import { IsZoomKey } from './zoom-guard';

export type HostKeyMode = 'send' | 'chain';

/** A second identical non-repeat key within this window (ms) is a duplicate. */
export const kDuplicateKeyWindowMs = 200;

const kNonTextInputTypes = new Set([
  'range', 'checkbox', 'radio', 'button', 'submit', 'reset', 'color', 'file', 'image',
]);
const kBrowserNavKeys = new Set([
  'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Home', 'End', 'PageUp', 'PageDown', 'Enter', 'Escape',
]);

export function IsEditableElement(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  if (target.closest('.block-host-shortcuts')) return true;
  if (target instanceof HTMLElement && target.isContentEditable) return true;
  if (target.tagName === 'TEXTAREA') return true;
  if (target.tagName === 'INPUT') {
    const type = ((target as HTMLInputElement).type || 'text').toLowerCase();
    return !kNonTextInputTypes.has(type);
  }
  return false;
}

function IsPresetBrowserKey(event: KeyboardEvent): boolean {
  if (event.ctrlKey || event.metaKey || event.altKey) return false;
  if (!(event.target instanceof Element)) return false;
  const area = event.target.closest('[data-preset-browser-keys]');
  if (!area) return false;
  if (kBrowserNavKeys.has(event.key)) return true;
  const isTags = area.getAttribute('data-preset-browser-keys') === 'tags';
  return isTags && (/^[0-9]$/.test(event.key) || event.key === 'Backspace' || event.key === 'Delete');
}

/** Tab moves the focus; a focused control keeps the keys it names. */
function IsFocusedControlKey(event: KeyboardEvent): boolean {
  if (event.ctrlKey || event.metaKey || event.altKey) return false;
  if (event.key === 'Tab') return true;
  if (!(event.target instanceof Element)) return false;
  const keys = event.target.closest(`[${kPageKeysAttribute}]`)?.getAttribute(kPageKeysAttribute);
  return keys ? keys.split(' ').includes(event.key) : false;
}

function IsPlainSpace(event: KeyboardEvent): boolean {
  return (event.key === ' ' || event.code === 'Space') &&
    !event.ctrlKey && !event.metaKey && !event.altKey && !event.shiftKey;
}

export interface HostKeyForwardingOptions {
  hasHostBridge(): boolean;
  forwardHostKeyEvent(event: KeyLike): void;
  requestKeyFocus(flag: boolean): void;
  getHostKeyMode(): HostKeyMode;
  now?: () => number;
}

/** Installs the keydown/keyup listeners (capture phase); returns a function that removes them. */
export function InstallHostKeyForwarding(win: Window, options: HostKeyForwardingOptions): () => void {
  const doc = win.document;
  const now = options.now ?? (() => Date.now());
  const isMac = /Mac/i.test(win.navigator.userAgent);
  const lastForwarded = new Map<string, number>();

  const blurFocus = () => {
    const active = doc.activeElement;
    if (active && active !== doc.body && !IsEditableElement(active) && active instanceof HTMLElement) active.blur();
  };

  const onKey = (event: KeyboardEvent) => {
    if (!options.hasHostBridge()) return;
    if (event.defaultPrevented && !IsZoomKey(event)) return;
    if (event.isComposing || event.keyCode === 229) return;
    if (IsEditableElement(event.target)) return;
    if (IsPresetBrowserKey(event)) return;
    if (IsFocusedControlKey(event)) return;
    const modalOpen = doc.querySelector('.MuiModal-root') !== null;
    if (modalOpen && !IsPlainSpace(event)) return;

    if (isMac && options.getHostKeyMode() === 'chain' && event.type === 'keydown' && event.key !== 'Tab') {
      blurFocus();
      event.stopPropagation();
      return;
    }

    const isRepeat = (event.type === 'keydown' && event.repeat) || (isMac && event.type === 'keyup');
    const id = `${event.type}:${event.code}`;
    const t = now();
    for (const [key, at] of lastForwarded) {
      if (t - at >= kDuplicateKeyWindowMs) lastForwarded.delete(key);
    }
    if (!isRepeat && lastForwarded.has(id)) {
      event.preventDefault();
      event.stopPropagation();
      return;
    }
    if (!modalOpen) blurFocus();
    if (!isRepeat) lastForwarded.set(id, t);
    options.forwardHostKeyEvent(event);
    event.preventDefault();
    event.stopPropagation();
  };

  win.addEventListener('keydown', onKey, true);
  win.addEventListener('keyup', onKey, true);
  const removeFocusTracking = isMac ? TrackEditableFocus(win, options) : () => {};
  return () => {
    win.removeEventListener('keydown', onKey, true);
    win.removeEventListener('keyup', onKey, true);
    removeFocusTracking();
  };
}

// With a Mac host in "chain" mode the host routes keys itself; it is told whenever an editable
// element gains or loses focus so typing reaches the page. Checks coalesce to one per task.
function TrackEditableFocus(win: Window, options: HostKeyForwardingOptions): () => void {
  const doc = win.document;
  let last: boolean | null = null;
  let scheduled = false;
  const check = () => {
    scheduled = false;
    if (!options.hasHostBridge() || options.getHostKeyMode() !== 'chain') return;
    const editable = IsEditableElement(doc.activeElement);
    if (editable === last) return;
    last = editable;
    options.requestKeyFocus(editable);
  };
  const schedule = () => {
    if (scheduled) return;
    scheduled = true;
    setTimeout(check, 0);
  };
  const events = ['pointerdown', 'focusin', 'focusout'];
  for (const e of events) win.addEventListener(e, schedule, true);
  const observer = new MutationObserver(schedule);
  observer.observe(doc.documentElement, { childList: true, subtree: true });
  return () => {
    for (const e of events) win.removeEventListener(e, schedule, true);
    observer.disconnect();
  };
}
