import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { UiMessageTag } from '../../../bridge';
import { useDialogStore } from '../../../stores/dialog-store';
import { InstallFakeHost, type FakeHost } from '../../../testing/fake-host';
import { HandleMidiPortList } from '../port-list';
import { OpenFailureOf, useMidiPortStore } from './midi-port-store';

let host: FakeHost;

beforeEach(() => {
  host = InstallFakeHost();
});

afterEach(() => {
  useDialogStore.getState().handleClose(null);
  host.remove();
});

describe('midiPortStore', () => {
  it('takes arrays and strings where the host gives them, empty otherwise', () => {
    const cases: [unknown, object][] = [
      [{ inputs: ['A', 3, 'B'], outputs: ['C'], selectedIn: 'A', selectedOut: 'C' }, { inputs: ['A', 'B'], outputs: ['C'], selectedIn: 'A', selectedOut: 'C' }],
      [{ inputs: 'A', outputs: null, selectedIn: 5 }, { inputs: [], outputs: [], selectedIn: '', selectedOut: '' }],
      [[], { inputs: [], outputs: [], selectedIn: '', selectedOut: '' }],
      [null, { inputs: [], outputs: [], selectedIn: '', selectedOut: '' }],
    ];
    for (const [list, expected] of cases) {
      useMidiPortStore.getState().setFromHost(list);
      expect(useMidiPortStore.getState()).toMatchObject(expected);
    }
  });

  it('shows a choice at once and sends it; refresh asks for the list', () => {
    const store = useMidiPortStore.getState();
    store.selectOut('Synth Out');
    store.selectIn('');
    store.refresh();
    expect(useMidiPortStore.getState()).toMatchObject({ selectedOut: 'Synth Out', selectedIn: '' });
    expect(host.texts(UiMessageTag.MidiPortSelect).map((t) => JSON.parse(t))).toEqual([
      { direction: 'out', name: 'Synth Out' },
      { direction: 'in', name: '' },
    ]);
    expect(host.messages().filter((m) => m.msgTag === UiMessageTag.MidiPortRefresh)).toHaveLength(1);
  });

  it('opens the busy dialog only for a failure with a name', () => {
    expect(OpenFailureOf({ openFailed: { direction: 'out', name: '' } })).toBeNull();
    expect(OpenFailureOf({ openFailed: 'x' })).toBeNull();
    HandleMidiPortList(JSON.stringify({ outputs: ['X'], openFailed: { direction: 'out', name: '' } }));
    expect(useDialogStore.getState().isOpen).toBe(false);
    HandleMidiPortList('{ not json');
    expect(useDialogStore.getState().isOpen).toBe(false);
    HandleMidiPortList(JSON.stringify({ outputs: ['X'], selectedOut: '', openFailed: { direction: 'out', name: 'X' } }));
    expect(useMidiPortStore.getState()).toMatchObject({ outputs: ['X'], selectedOut: '' });
    expect(useDialogStore.getState().options).toMatchObject({
      title: 'MIDI Port',
      content: 'The port could not be selected because it is already in use.',
    });
  });
});
