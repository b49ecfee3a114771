// Copy and paste through the clipboard: one module's parameters, or any other document a panel
// builds (the effect chain). With a host the text goes through the native clipboard (a read
// times out after 1500 ms), in browser mode through the browser's. A refused paste turns the
// control red for a moment and changes nothing; each pasted parameter is one gesture.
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

/**
 * Copy and paste of one clipboard document: `text` builds it from the values, `writes` turns a
 * pasted text into the parameter writes (null refuses it: a red flash, nothing written). Each
 * write is one gesture; failures of the clipboard itself show a dialog.
 */
export function useClipboardActions(
  text: (values: Readonly<Record<number, number>>) => string,
  writes: (pasted: string) => readonly (readonly [number, number])[] | null,
  flashMs = kClipboardFlashMs,
) {
  const t = useText();
  const [copyState, flashCopy] = useFlash(flashMs);
  const [pasteState, flashPaste] = useFlash(flashMs);

  const copy = async () => {
    if (await WriteClipboardText(text(useParamStore.getState().values))) flashCopy('ok');
    else void useDialogStore.getState().showDialog({ title: t('clipboardCopyFailedTitle'), content: t('clipboardCopyFailedBody') });
  };

  const paste = async () => {
    let pasted: string;
    try {
      pasted = await ReadClipboardText();
    } catch {
      void useDialogStore.getState().showDialog({ title: t('clipboardPasteFailedTitle'), content: t('clipboardReadFailedBody') });
      return;
    }
    const values = writes(pasted);
    if (!values) {
      flashPaste('fail');
      return;
    }
    const store = useParamStore.getState();
    for (const [index, value] of values) store.setAsGesture(index, value);
    flashPaste('ok');
  };

  return { copy, paste, copyState, pasteState };
}

export function useModuleClipboard(name: ModuleName, side: ToneSide) {
  return useClipboardActions(
    (values) => ModuleClipboardText(name, side, values),
    (pasted) => {
      const clip = ParseModuleClipboard(pasted);
      return clip ? ModulePasteValues(clip, name, side, useParamStore.getState().metas) : null;
    },
  );
}
