import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { CreateHostFunctions, EncodeUtf8Base64, UiMessageTag } from '../bridge';
import { InstrumentHeader } from '../features/editor/components/editor-header';
import { LearnEntry } from '../features/midi-learn/components/learn-entry';
import { useLearnStore } from '../features/midi-learn/stores/learn-store';
import { SysExPanel } from '../features/mks80';
import { useSysExStore } from '../features/mks80/stores/sysex-store';
import { ResetFlows } from '../features/mks80/sysex-flows';
import { PresetBar } from '../features/presets';
import { useDialogStore } from '../stores/dialog-store';
import { ResetFileDialog, useFileDialogStore } from '../stores/file-dialog-store';
import { useUiPrefsStore } from '../stores/ui-prefs-store';
import { InstallFakeHost, type FakeHost } from '../testing/fake-host';
import { CreateHostTargets } from './host-handlers';

let host: FakeHost;
const fromHost = CreateHostFunctions(CreateHostTargets({ resolveClipboardRead: vi.fn() }));

function Reply(tag: number, reply: object) {
  act(() => fromHost.SAMFD(tag, 0, EncodeUtf8Base64(JSON.stringify(reply))));
}

// What the page asked for that shows a dialog: preset operations and map-file ops.
function DialogRequests(): string[] {
  const presets = host.texts(UiMessageTag.PresetAction).map((t) => JSON.parse(t).operation as string);
  const maps = host.texts(UiMessageTag.MidiLearnRequest).map((t) => `map ${JSON.parse(t).op as string}`);
  return [...presets, ...maps].filter((r) => r !== 'refreshLibrary' && r !== 'map setActive');
}

beforeEach(() => {
  host = InstallFakeHost();
  ResetFileDialog();
  ResetFlows();
  useSysExStore.getState().setReceivedDump(null);
  useUiPrefsStore.getState().setLang('en');
});
afterEach(() => {
  act(() => useDialogStore.getState().handleClose(null));
  useLearnStore.setState({ active: false });
  cleanup();
  host.remove();
});

describe('a file dialog of the host', () => {
  it('turns off what opens dialogs and shows it is open, until its own request is answered', () => {
    const { container } = render(
      <>
        <InstrumentHeader sysexMenu={<SysExPanel />} />
        <PresetBar />
      </>,
    );
    const save = screen.getByTestId('patch-save') as HTMLButtonElement;
    expect(screen.queryByTestId('file-dialog-open')).toBeNull();
    fireEvent.click(save);
    expect(DialogRequests()).toEqual(['savePatch']);
    expect(save.disabled).toBe(true);
    expect(screen.getByTestId('file-dialog-open').textContent).toBe('File dialog open');
    // The SysEx entries that end in a file dialog are off; the others stay on.
    fireEvent.click(screen.getByTestId('sysex-import'));
    expect(screen.getByTestId('sysex-import-file').getAttribute('aria-disabled')).toBe('true');
    expect(screen.getByTestId('sysex-import-hardware').getAttribute('aria-disabled')).toBeNull();
    fireEvent.click(screen.getByTestId('sysex-import-file'));
    expect(DialogRequests()).toEqual(['savePatch']);

    // Other replies leave it open; its own reply closes it, whatever it says.
    Reply(UiMessageTag.PresetActionResult, { operation: 'loadPatch', status: 'error', message: 'Invalid patch path' });
    act(() => useDialogStore.getState().handleClose(null));
    expect(useFileDialogStore.getState().open).toBe(true);
    Reply(UiMessageTag.PresetActionResult, { operation: 'savePatch', status: 'cancelled' });
    expect(save.disabled).toBe(false);
    expect(container.querySelector('[data-testid="file-dialog-open"]')).toBeNull();
    fireEvent.click(save);
    expect(DialogRequests()).toEqual(['savePatch', 'savePatch']);
  });

  it('counts a MIDI map file as one, ended by the reply of its op', () => {
    render(
      <>
        <PresetBar />
        <LearnEntry />
      </>,
    );
    act(() => useLearnStore.setState({ active: true }));
    fireEvent.click(screen.getByTestId('learn-load'));
    expect((screen.getByTestId('learn-save') as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByTestId('learn-load') as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByTestId('patch-save') as HTMLButtonElement).disabled).toBe(true);
    // Asked from anywhere else meanwhile, nothing goes out.
    useLearnStore.getState().save();
    expect(DialogRequests()).toEqual(['map load']);
    Reply(UiMessageTag.MidiLearnActionResult, { op: 'save', status: 'ok', filePath: '/m.hvm' });
    expect(useFileDialogStore.getState().open).toBe(true);
    Reply(UiMessageTag.MidiLearnActionResult, { op: 'load', status: 'cancel' });
    expect((screen.getByTestId('learn-load') as HTMLButtonElement).disabled).toBe(false);
  });

  it.each([
    ['its import reply', { operation: 'importMksDump', status: 'cancelled' }],
    ['its own reply (no dump left)', { operation: 'mksBulkDumpFormatChoice', status: 'cancelled' }],
  ])('takes a received dump stored as patches as answered by %s', async (_, reply) => {
    Reply(UiMessageTag.PresetActionResult, { operation: 'mksBulkDumpAvailable', status: 'ok', datMessages: 16 });
    const primary = useDialogStore.getState().options?.primaryButton;
    await act(async () => useDialogStore.getState().handleClose(typeof primary === 'object' ? primary.text : null));
    expect(DialogRequests()).toEqual(['mksBulkDumpFormatChoice']);
    expect(useFileDialogStore.getState().open).toBe(true);
    Reply(UiMessageTag.PresetActionResult, reply);
    expect(useFileDialogStore.getState().open).toBe(false);
  });
});
