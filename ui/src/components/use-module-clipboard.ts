// Copy and paste of one module's parameters. With a host the text goes through the native
// clipboard (a read times out after 1500 ms), in browser mode through the browser's. A paste
// that is not a module of the same kind and size turns the icon red for 900 ms and changes
// nothing; each pasted parameter is one gesture.
import { useEffect, useRef, useState } from 'react';
import { bridge } from '../bridge';
import { ModuleClipboardText, ModulePasteValues, ParseModuleClipboard } from '../params/module-clipboard';
import type { ModuleName } from '../params/module-kinds';
import type { ToneSide } from '../params/param-ids';
import { useDialogStore } from '../stores/dialog-store';
import { useParamStore } from '../stores/param-store';
import { useText } from './use-text';

export const kClipboardFlashMs = 900;
export type FlashState = 'idle' | 'ok' | 'fail';

/** A state that falls back to 'idle' `ms` after each flash. */
export function useFlash(ms = kClipboardFlashMs): [FlashState, (state: FlashState) => void] {
  const [state, setState] = useState<FlashState>('idle');
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const flash = (next: FlashState) => {
    clearTimeout(timer.current);
    setState(next);
    timer.current = setTimeout(() => setState('idle'), ms);
  };
  return [state, flash];
}

/** Writes through the host when bridged (which reports no failure); false when the browser's write fails. */
export async function WriteClipboardText(text: string): Promise<boolean> {
  if (bridge.hasHostBridge()) {
    bridge.writeClipboard(text);
    return true;
  }
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    return false;
  }
}

export async function ReadClipboardText(): Promise<string> {
  if (bridge.hasHostBridge()) return bridge.readClipboardViaHost();
  return navigator.clipboard.readText();
}

export function useModuleClipboard(name: ModuleName, side: ToneSide) {
  const t = useText();
  const [copyState, flashCopy] = useFlash();
  const [pasteState, flashPaste] = useFlash();

  const copy = async () => {
    const text = ModuleClipboardText(name, side, useParamStore.getState().values);
    if (await WriteClipboardText(text)) flashCopy('ok');
    else void useDialogStore.getState().showDialog({ title: t('clipboardCopyFailedTitle'), content: t('clipboardCopyFailedBody') });
  };

  const paste = async () => {
    let text: string;
    try {
      text = await ReadClipboardText();
    } catch {
      void useDialogStore.getState().showDialog({ title: t('clipboardPasteFailedTitle'), content: t('clipboardReadFailedBody') });
      return;
    }
    const clip = ParseModuleClipboard(text);
    const store = useParamStore.getState();
    const values = clip ? ModulePasteValues(clip, name, side, store.metas) : null;
    if (!values) {
      flashPaste('fail');
      return;
    }
    for (const [index, value] of values) store.setAsGesture(index, value);
    flashPaste('ok');
  };

  return { copy, paste, copyState, pasteState };
}
