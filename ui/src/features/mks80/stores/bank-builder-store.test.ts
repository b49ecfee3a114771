import { readFileSync } from 'node:fs';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DecodeBase64, UiMessageTag } from '../../../bridge';
import { useDialogStore } from '../../../stores/dialog-store';
import { ResetFileDialog, SendWithFileDialog } from '../../../stores/file-dialog-store';
import { InstallFakeHost, type FakeHost } from '../../../testing/fake-host';
import * as codec from '../codec';
import { HandleMks80Reply } from '../sysex-flows';
import {
  AbandonBankBuild,
  kInitPath,
  NeededPaths,
  StartBankBuild,
  useBankBuilderStore,
  type BankEntry,
} from './bank-builder-store';

vi.mock('../codec', async (original) => {
  const actual = await original<typeof import('../codec')>();
  return { ...actual, buildBankSmf: vi.fn(actual.buildBankSmf) };
});

// The tests run in ui/; the factory patches are the repository's.
const Factory = (file: string) => JSON.parse(new TextDecoder().decode(readFileSync(`../presets/factory/${file}`))) as unknown;
const kBass = Factory('Bass/Amber Turbine.hvp');
const kBrass = Factory('- Ansel Brightwater/Bright Herald.hvp');
// The Init patch as the library holds it: a factory sound stands in for its values.
const kInit = Factory('Bass/Bold Sinker.hvp');

let host: FakeHost;

const Requests = () => host.texts(UiMessageTag.PresetAction).map((t) => JSON.parse(t) as Record<string, unknown>);
const Reads = () => Requests().filter((r) => r.operation === 'readPatchDocuments').map((r) => r.paths as string[]);
const Entry = (k: number): BankEntry => ({ name: `P${k}`, path: `User/P${k}.hvp` });
const Answer = (paths: readonly string[], doc: (path: string) => unknown) =>
  HandleMks80Reply({ operation: 'readPatchDocuments', status: 'ok', documents: paths.map((path) => ({ path, document: doc(path) })) });
const Slots = (...chosen: (BankEntry | null)[]) => [...chosen, ...Array.from({ length: 32 - chosen.length }, () => null)];

beforeEach(() => {
  host = InstallFakeHost();
  ResetFileDialog();
  useBankBuilderStore.getState().openBuilder();
});

afterEach(() => {
  AbandonBankBuild();
  useDialogStore.getState().handleClose(null);
  host.remove();
});

describe('bank builder reads', () => {
  it('asks for 30 distinct patches in chunks of 12, 12 and 7 paths, the Init patch last', () => {
    StartBankBuild(Array.from({ length: 32 }, (_, k) => (k < 30 ? Entry(k) : null)));
    const reads = Reads();
    expect(reads.map((r) => r.length)).toEqual([12, 12, 7]);
    expect(reads.flat()).toEqual([...Array.from({ length: 30 }, (_, k) => Entry(k).path), kInitPath]);
    expect(useBankBuilderStore.getState().building).toBe(true);
  });

  it('reads a patch chosen twice once, and the Init entry only as the Init patch', () => {
    expect(NeededPaths(Slots(Entry(1), Entry(2), Entry(1), { name: 'Init', path: kInitPath }))).toEqual([Entry(1).path, Entry(2).path, kInitPath]);
  });
});

describe('bank builder export', () => {
  it('stays open and sends nothing when another file dialog opened while it read', () => {
    StartBankBuild(Slots({ name: 'Bass', path: 'Bass.hvp' }));
    SendWithFileDialog(['savePatch'], () => {});
    Answer(Reads()[0], (p) => (p === 'Bass.hvp' ? kBass : kInit));
    expect(Requests().some((r) => r.operation === 'exportCurrentAsMid')).toBe(false);
    expect(useBankBuilderStore.getState()).toMatchObject({ open: true, building: false });
  });

  it('exports 64 patches with the first selection in "11", then closes', () => {
    StartBankBuild(Slots({ name: 'Bass', path: 'Bass.hvp' }, null, { name: 'Brass', path: 'Brass.hvp' }));
    Answer(Reads()[0], (p) => (p === 'Bass.hvp' ? kBass : p === 'Brass.hvp' ? kBrass : kInit));
    const exported = Requests().find((r) => r.operation === 'exportCurrentAsMid');
    expect(exported?.defaultName).toBe('MKS-80 Bank');
    const { patches } = codec.decodeDumpToPatches(DecodeBase64(exported?.data as string));
    expect(patches.length).toBe(64);
    expect(patches[0].name).toBe('11');
    // The bank holds the chosen sounds: "11" decodes to the selection, "12" to Init.
    const cutoff = (doc: unknown) => (codec.patchDocumentParts(doc)?.toneA['vcf.cutoff'] ?? NaN);
    expect(cutoff(patches[0].document)).toBeCloseTo(cutoff(kBass), 2);
    expect(cutoff(patches[1].document)).toBeCloseTo(cutoff(kInit), 2);
    expect(cutoff(patches[2].document)).toBeCloseTo(cutoff(kBrass), 2);
    expect(useBankBuilderStore.getState()).toMatchObject({ open: false, building: false });
  });

  it('builds unreadable and non-patch documents as Init and names their slots in the export dialog', async () => {
    StartBankBuild(Slots(Entry(0), Entry(1), Entry(2)));
    const tone = { format: 'com.halvora.tone', kind: 'tone', tone: {} };
    HandleMks80Reply({
      operation: 'readPatchDocuments',
      status: 'ok',
      documents: [{ path: Entry(0).path, document: kBass }, { path: Entry(1).path, document: tone }, { path: kInitPath, document: kInit }],
    });
    const exported = Requests().find((r) => r.operation === 'exportCurrentAsMid');
    expect(exported).toBeDefined();
    const shown = useDialogStore.getState();
    HandleMks80Reply({ operation: 'exportCurrentAsMid', status: 'ok', filePath: '/tmp/MKS-80 Bank.mid' });
    await Promise.resolve();
    expect(useDialogStore.getState().seq).toBe(shown.seq + 1);
    expect(useDialogStore.getState().options).toMatchObject({
      title: 'SysEx export complete',
      content: 'Wrote to /tmp/MKS-80 Bank.mid.\n\nThese slots could not be read and hold the Init patch: 12, 13',
    });
  });

  const failures: [string, () => void, string][] = [
    [
      'a read error',
      () => HandleMks80Reply({ operation: 'readPatchDocuments', status: 'error', message: 'Permission denied' }),
      'The chosen patches could not be read.\nPermission denied',
    ],
    [
      'no Init document',
      () => Answer(Reads()[0], (p) => (p === kInitPath ? null : kBass)),
      'Init patch could not be loaded. Cannot build the bank.',
    ],
    [
      'a throw while building',
      () => {
        vi.mocked(codec.buildBankSmf).mockImplementationOnce(() => {
          throw new Error('bad tone');
        });
        Answer(Reads()[0], () => kBass);
      },
      'The bank could not be built.\nbad tone',
    ],
  ];
  it.each(failures)('ends the build on %s with a dialog, and ignores late replies', (_, fail, content) => {
    StartBankBuild(Slots(Entry(0)));
    fail();
    expect(useBankBuilderStore.getState()).toMatchObject({ open: true, building: false });
    expect(useDialogStore.getState().options).toMatchObject({ title: 'Bank Builder — MKS-80 8 bank (64 patches + 64 tones)', content });
    // A late reply is taken and changes nothing.
    expect(HandleMks80Reply({ operation: 'readPatchDocuments', status: 'ok', documents: [] })).toBe(true);
    expect(Requests().some((r) => r.operation === 'exportCurrentAsMid')).toBe(false);
    // The next build starts afresh.
    StartBankBuild(Slots(Entry(0)));
    expect(Reads().length).toBe(2);
  });
});
