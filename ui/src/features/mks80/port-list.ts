// The host's port list (tag 208): the store takes the lists; a port another application holds
// is reported with the busy dialog.
import { useDialogStore } from '../../stores/dialog-store';
import { useUiPrefsStore } from '../../stores/ui-prefs-store';
import { Translate } from '../../texts';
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
  const lang = useUiPrefsStore.getState().lang;
  void useDialogStore.getState().showDialog({
    title: Translate('midiPortBusyTitle', lang),
    content: Translate('midiPortOpenFailed', lang),
    primaryButton: Translate('dialogOk', lang),
  });
}
