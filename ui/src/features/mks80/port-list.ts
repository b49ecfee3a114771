// The host's port list (tag 208): the store takes the lists; a port another application holds
// is reported with the busy dialog.
import { TextNow } from '../../components/use-text';
import { useDialogStore } from '../../stores/dialog-store';
import { OpenFailureOf, useMidiPortStore } from './stores/midi-port-store';

export function HandleMidiPortList(text: string): void {
  let list: unknown;
  try {
    list = JSON.parse(text);
  } catch {
    console.warn('[midi] port list ignored: not JSON');
    return;
  }
  useMidiPortStore.getState().setFromHost(list);
  if (OpenFailureOf(list) === null) return;
  void useDialogStore.getState().showDialog({
    title: TextNow('midiPortBusyTitle'),
    content: TextNow('midiPortOpenFailed'),
    primaryButton: TextNow('dialogOk'),
  });
}
