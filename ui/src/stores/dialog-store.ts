// One dialog at a time: showDialog opens it and returns a promise of the clicked button's
// text (or the entered text of an input dialog), null when the dialog is dismissed.
import type { ReactNode } from 'react';
import { create } from 'zustand';

export interface DialogButton {
  text: string;
  color?: 'primary' | 'secondary' | 'error' | 'warning' | 'info' | 'success' | 'inherit';
  variant?: 'text' | 'outlined' | 'contained';
}

export interface DialogInput {
  defaultValue?: string;
  required?: boolean;
  /** A message to show under the field, or null/undefined when the text is valid. */
  validate?: (text: string) => string | null | undefined;
  label?: string;
  placeholder?: string;
  type?: string;
  helperText?: string;
}

export interface DialogOptions {
  title: string;
  /** Text shown with its line breaks, or a view. */
  content?: string | ReactNode;
  input?: DialogInput;
  /** Defaults to "OK". */
  primaryButton?: string | DialogButton;
  secondaryButton?: string | DialogButton;
  tertiaryButton?: string | DialogButton;
}

export interface DialogState {
  isOpen: boolean;
  options: DialogOptions | null;
  /** Counts the dialogs shown, so a view can start each one afresh. */
  seq: number;
  resolve: ((result: string | null) => void) | null;
  showDialog(options: DialogOptions): Promise<string | null>;
  handleClose(result: string | null): void;
}

export const kRequiredInputMessage = 'Input is required';
export const kInvalidInputMessage = 'Invalid input';

export function ButtonOf(b: string | DialogButton | undefined): DialogButton | null {
  if (b === undefined) return null;
  return typeof b === 'string' ? { text: b } : b;
}

/** The message an input shows for `text`, or null when it is acceptable. */
export function InputProblem(input: DialogInput, text: string): string | null {
  if (input.required && text.trim() === '') return kRequiredInputMessage;
  if (!input.validate) return null;
  try {
    return input.validate(text) ?? null;
  } catch {
    return kInvalidInputMessage;
  }
}

export const useDialogStore = create<DialogState>()((set, get) => ({
  isOpen: false,
  options: null,
  seq: 0,
  resolve: null,

  showDialog(options) {
    // A dialog still open when another is asked for counts as dismissed.
    get().resolve?.(null);
    return new Promise<string | null>((resolve) => set((s) => ({ isOpen: true, options, resolve, seq: s.seq + 1 })));
  },

  handleClose(result) {
    const { resolve } = get();
    set({ isOpen: false, resolve: null });
    resolve?.(result);
  },
}));
