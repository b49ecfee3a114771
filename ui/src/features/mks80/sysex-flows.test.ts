import { readFileSync } from 'node:fs';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { EncodeBase64, UiMessageTag } from '../../bridge';
import { useDialogStore } from '../../stores/dialog-store';
import { ResetFileDialog } from '../../stores/file-dialog-store';
import { useUiPrefsStore } from '../../stores/ui-prefs-store';
import { InstallFakeHost, type FakeHost } from '../../testing/fake-host';
import { buildDatFrame, currentPatchOfDump, reframeDatsForDump } from './codec';
import { RouteGapOf, useMidiPortStore } from './stores/midi-port-store';
import { HandleMks80Reply, ImportFromHardware, ResetFlows, SendCurrentPatch, SendMidFile, UniqueNamer, RefusalText } from './sysex-flows';

const Fixture = (name: string) => new Uint8Array(readFileSync(`src/features/mks80/codec/fixtures/${name}`));

/** A file of one DAT holding four record sets, with `edit` applied to the frame (F0 first). */
function OneDat(edit: (frame: Uint8Array) => void = () => {}): Uint8Array {
  const data = new Uint8Array(248).map((_, i) => 1 + (i % 50));
  const frame = new Uint8Array([0xf0, ...buildDatFrame(0, data)]);
  edit(frame);
  return frame;
}

describe('a file sent to the unit', () => {
  const cases: [string, Uint8Array, string | null][] = [
    ['a good memory', Fixture('native-memory.mid'), null],
    ['a good frame', OneDat(), null],
    ['a wrong checksum', OneDat((f) => (f[10] ^= 1)), 'Nothing was sent: 1 DAT message(s) in this file are damaged (wrong checksum).'],
    ['a byte of 80 hex', OneDat((f) => (f[10] = 0x90)), 'Nothing was sent: 1 DAT message(s) in this file are damaged (data byte of 80 hex or above).'],
    ['a current-patch file as a bulk load (it goes as a patch instead)', Fixture('corpus/page-current.mid'), 'Nothing was sent: this file does not fill whole DAT messages, and 2 empty record set(s)'],
    ['a patch send (APR)', Fixture('corpus/send-program-0.syx'), 'This file holds single-patch messages (APR), not a memory dump (DAT).'],
    ['foreign IDs', Fixture('corpus/foreign-ids.syx'), 'SysEx messages were found, but the manufacturer ID is not Roland (found: '],
    ['an empty file', new Uint8Array(0), 'No MKS-80 DAT messages found in file.'],
    ['a file over 1 MiB', new Uint8Array(1024 * 1024 + 1), 'This file is larger than 1 MiB and is not an MKS-80 dump.'],
  ];
  it.each(cases)('%s', (_, bytes, opening) => {
    const result = reframeDatsForDump(bytes);
    const text = RefusalText(result);
    if (opening === null) {
      expect(text).toBeNull();
      expect(result.frames.length).toBeGreaterThan(0);
    } else {
      expect(text?.startsWith(opening), text ?? 'null').toBe(true);
    }
  });
});

describe('import names', () => {
  it('numbers a name from its second use on, ignoring case', () => {
    const name = UniqueNamer();
    expect(['Pad', 'pad', 'Lead', 'PAD', 'Pad (2)'].map(name)).toEqual(['Pad', 'pad (2)', 'Lead', 'PAD (3)', 'Pad (2) (2)']);
  });
});

describe('MKS-80 transfers without a route to the unit', () => {
  let host: FakeHost;
  const Ports = (ports: object) =>
    useMidiPortStore.getState().setFromHost({ inputs: ['In A'], outputs: ['Out A'], selectedIn: '', selectedOut: '', ...ports });
  const Sent = () => host.texts(UiMessageTag.PresetAction).map((t) => JSON.parse(t).operation);
  const Shown = () => useDialogStore.getState().options;

  beforeEach(() => {
    host = InstallFakeHost();
    ResetFlows();
    ResetFileDialog();
    useUiPrefsStore.getState().setLang('en');
  });
  afterEach(() => {
    useDialogStore.getState().handleClose(null);
    host.remove();
  });

  it('names what is missing: the own port or, failing it, the host or standalone route', () => {
    const cases: [object, boolean, boolean, string | null][] = [
      [{ fallbackOut: false, fallbackIn: false }, true, true, 'noPorts'],
      [{ fallbackOut: false, fallbackIn: false }, true, false, 'noOutput'],
      [{ fallbackOut: false, fallbackIn: false, selectedOut: 'Out A' }, true, true, 'noInput'],
      [{ fallbackOut: false, fallbackIn: false, selectedOut: 'Out A', selectedIn: 'In A' }, true, true, null],
      [{ fallbackOut: true, fallbackIn: false }, true, false, null],
      [{ fallbackOut: true, fallbackIn: true }, true, true, null],
      // A host that says nothing of its routes keeps the transfers working.
      [{}, true, true, null],
    ];
    for (const [ports, out, inp, gap] of cases) {
      Ports(ports);
      expect(RouteGapOf(useMidiPortStore.getState(), out, inp), JSON.stringify(ports)).toBe(gap);
    }
  });

  it('each action says why at once and sends nothing, shows no waiting dialog', async () => {
    Ports({ fallbackOut: false, fallbackIn: false });
    const actions: [() => unknown, string, string][] = [
      [SendCurrentPatch, 'MIDI dump failed', 'No MIDI output is chosen for the MKS-80'],
      [ImportFromHardware, 'MKS-80 bulk dump error', 'No MIDI input or output is chosen for the MKS-80'],
      [SendMidFile, 'Bulk load to MKS-80 failed', 'No MIDI input or output is chosen for the MKS-80'],
    ];
    for (const [action, title, opening] of actions) {
      await action();
      expect(Shown()?.title).toBe(title);
      expect(String(Shown()?.content)).toMatch(new RegExp(`^${opening}`));
      useDialogStore.getState().handleClose(null);
    }
    expect(Sent()).toEqual([]);
  });

  it('an output alone is enough to send the patch; the dump request also needs the input', () => {
    Ports({ fallbackOut: false, fallbackIn: false, selectedOut: 'Out A' });
    SendCurrentPatch();
    expect(Sent()).toEqual(['dumpCurrentToMidi']);
    ImportFromHardware();
    expect(Shown()?.content).toMatch(/^No MIDI input is chosen/);
    expect(Sent()).toEqual(['dumpCurrentToMidi']);
  });

  it('words a refusal of the native side in the chosen language and closes the waiting dialog', () => {
    Ports({ fallbackOut: true, fallbackIn: true });
    ImportFromHardware();
    expect(Shown()?.title).toBe('Waiting for MKS-80');
    useUiPrefsStore.getState().setLang('ja');
    HandleMks80Reply({ operation: 'requestMksBulkDump', status: 'error', message: 'No MIDI input is chosen for the MKS-80.', reason: 'noInput' });
    expect(Shown()?.title).toBe('MKS-80 バルクダンプのエラー');
    expect(Shown()?.content).toMatch(/^MKS-80 用の MIDI 入力が選ばれていない/);
    useDialogStore.getState().handleClose(null);
    // A time-out keeps its check list.
    HandleMks80Reply({ operation: 'requestMksBulkDump', status: 'error', message: 'Bulk dump timed out' });
    expect(Shown()?.content).toMatch(/^MKS-80 から 5 秒以内に応答がありませんでした/);
  });
});

describe("the page's one-patch .mid sent to the unit", () => {
  let host: FakeHost;
  const Sent = () => host.texts(UiMessageTag.PresetAction).map((t) => JSON.parse(t));
  const Shown = () => useDialogStore.getState().options;
  const file = Fixture('corpus/page-current.mid');
  const Loaded = () => HandleMks80Reply({ operation: 'loadMksMidForDump', status: 'ok', data: EncodeBase64(file), sourceName: 'patch.mid' });
  const Settle = () => new Promise((resolve) => setTimeout(resolve, 0));

  beforeEach(() => {
    host = InstallFakeHost();
    ResetFlows();
    ResetFileDialog();
    useUiPrefsStore.getState().setLang('en');
    useMidiPortStore.getState().setFromHost({ inputs: ['In A'], outputs: ['Out A'], selectedIn: 'In A', selectedOut: 'Out A' });
  });
  afterEach(() => {
    useDialogStore.getState().handleClose(null);
    host.remove();
  });

  it('asks first, then sends the patch values the way the current patch goes, never its DAT', async () => {
    Loaded();
    expect(Shown()?.title).toBe('Send the patch to MKS-80');
    const text = String(Shown()?.content);
    for (const words of ['Patch 11 is selected', "edit buffer takes the file's patch settings and its upper and lower tones", 'No memory slot is written']) {
      expect(text).toContain(words);
    }
    expect(Sent()).toEqual([]);
    useDialogStore.getState().handleClose('Send');
    await Settle();
    expect(Sent()).toEqual([{ operation: 'dumpPatchValuesToMidi', values: JSON.parse(JSON.stringify(currentPatchOfDump(file))) }]);

    HandleMks80Reply({ operation: 'dumpPatchValuesToMidi', status: 'ok', sysexMessages: 5 });
    expect(Shown()?.title).toBe('MKS-80 patch sent');
    expect(Shown()?.content).toBe(
      "Sent the file's patch to the MKS-80 edit buffer: patch 11 with its patch settings and its upper and lower tones. No memory slot was written.",
    );
    useDialogStore.getState().handleClose(null);
    HandleMks80Reply({ operation: 'dumpPatchValuesToMidi', status: 'error' });
    expect([Shown()?.title, Shown()?.content]).toEqual(['MIDI dump failed', 'Failed to build APR sequence.']);
  });

  it('sends nothing when the question is cancelled, and speaks Japanese when asked', async () => {
    useUiPrefsStore.getState().setLang('ja');
    Loaded();
    expect(Shown()?.title).toBe('MKS-80 へパッチを送信');
    expect(String(Shown()?.content)).toContain('メモリースロットには何も書き込みません');
    useDialogStore.getState().handleClose(null);
    await Settle();
    expect(Sent()).toEqual([]);
  });
});
