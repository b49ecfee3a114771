// Whether a file dialog of the host is open for the page. The dialog runs outside the page (in
// the host's process or the editor helper) while the page stays live; the request that showed
// it is answered when the user closes it, and that reply is the only sign that it closed. Set
// as the page sends such a request, cleared by its reply whatever the status: meanwhile the
// controls that open dialogs are off, the header says a dialog is open, and no second request
// is sent (the host would refuse it).
import { create } from 'zustand';

export interface FileDialogState {
  open: boolean;
  /** The replies that end the open dialog's request: tag-203 operations, "midiMap:<op>" for tag 220. */
  answeredBy: readonly string[];
}

const kClosed: FileDialogState = { open: false, answeredBy: [] };

export const useFileDialogStore = create<FileDialogState>()(() => ({ ...kClosed }));

/**
 * Runs `send` (a request the host answers after a file dialog) unless a dialog is open; true
 * when it ran. `answeredBy`: the replies that end it.
 */
export function SendWithFileDialog(answeredBy: readonly string[], send: () => void): boolean {
  if (useFileDialogStore.getState().open) return false;
  useFileDialogStore.setState({ open: true, answeredBy });
  send();
  return true;
}

/** A reply arrived (its operation, or "midiMap:<op>"); the one the open dialog waits for closes it. */
export function FileDialogReplied(reply: string): void {
  const { open, answeredBy } = useFileDialogStore.getState();
  if (open && answeredBy.includes(reply)) useFileDialogStore.setState({ ...kClosed });
}

/** Forgets an open dialog (a new page, tests). */
export function ResetFileDialog(): void {
  useFileDialogStore.setState({ ...kClosed });
}
