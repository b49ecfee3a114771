// The bank builder: whether its dialog is open and building, and the one build that may be
// pending while the host reads the chosen patch documents in chunks.
import { create } from 'zustand';
import { bridge, EncodeBase64 } from '../../../bridge';
import { TextNow } from '../../../components/use-text';
import { useDialogStore } from '../../../stores/dialog-store';
import { SendWithFileDialog } from '../../../stores/file-dialog-store';
import { buildBankSmf, patchDocumentParts, patchSlotLabel } from '../codec';
import { M } from '../mks80-texts';

export const kBankSlotCount = 32;
export const kReadChunkSize = 12;
export const kInitPath = 'builtin:init';
export const kBankDefaultName = 'MKS-80 Bank';

export interface BankEntry {
  name: string;
  path: string;
}

export interface BankBuilderState {
  open: boolean;
  building: boolean;
  openBuilder(): void;
  closeBuilder(): void;
  setBuilding(building: boolean): void;
}

export const useBankBuilderStore = create<BankBuilderState>()((set) => ({
  open: false,
  building: false,
  openBuilder: () => set({ open: true, building: false }),
  closeBuilder: () => set({ open: false, building: false }),
  setBuilding: (building) => set({ building }),
}));

interface PendingBuild {
  selections: readonly (BankEntry | null)[];
  /** The chunks still unanswered; the host answers them in order. */
  chunks: string[][];
  received: Map<string, unknown>;
}

let pending: PendingBuild | null = null;
/** The slot labels of the last build that fell back to Init, for its export dialog. */
let exportInitSlots: string[] = [];

/** The distinct paths of the chosen slots, then the Init patch's. */
export function NeededPaths(selections: readonly (BankEntry | null)[]): string[] {
  const paths = new Set<string>();
  for (const s of selections) if (s !== null && s.path !== kInitPath) paths.add(s.path);
  return [...paths, kInitPath];
}

export function Chunks<T>(items: readonly T[], size: number): T[][] {
  const out: T[][] = [];
  for (let i = 0; i < items.length; i += size) out.push(items.slice(i, i + size));
  return out;
}

/** A patch document: anything else (a tone, a damaged file) stands for an unreadable one. */
export function IsPatchDocument(doc: unknown): boolean {
  if (typeof doc !== 'object' || doc === null || Array.isArray(doc)) return false;
  return (doc as Record<string, unknown>).kind === 'patch' && patchDocumentParts(doc) !== null;
}

function ShowBuilderDialog(content: string) {
  void useDialogStore.getState().showDialog({
    title: TextNow('bankBuilderTitle'),
    content,
    primaryButton: TextNow('dialogOk'),
  });
}

export function StartBankBuild(selections: readonly (BankEntry | null)[]): void {
  if (pending !== null) return;
  const chunks = Chunks(NeededPaths(selections), kReadChunkSize);
  pending = { selections: [...selections], chunks: chunks.map((c) => [...c]), received: new Map() };
  useBankBuilderStore.getState().setBuilding(true);
  for (const paths of chunks) bridge.requestPresetAction({ operation: 'readPatchDocuments', paths });
}

function EndBuild(build: PendingBuild) {
  const store = useBankBuilderStore.getState();
  try {
    const init = build.received.get(kInitPath);
    if (!IsPatchDocument(init)) {
      ShowBuilderDialog(TextNow('bankBuilderInitMissing'));
      return;
    }
    const initSlots: string[] = [];
    const documents = build.selections.map((s, k) => {
      if (s === null) return null;
      const doc = s.path === kInitPath ? init : build.received.get(s.path);
      if (IsPatchDocument(doc)) return doc;
      initSlots.push(patchSlotLabel(k));
      return null;
    });
    const bytes = buildBankSmf(documents, init);
    // Another file dialog opened while the documents were read: the builder stays, to try again.
    const sent = SendWithFileDialog(['exportCurrentAsMid'], () => {
      exportInitSlots = initSlots;
      bridge.requestPresetAction({ operation: 'exportCurrentAsMid', defaultName: kBankDefaultName, data: EncodeBase64(bytes) });
    });
    if (sent) store.closeBuilder();
  } catch (err) {
    ShowBuilderDialog(`${M('bankBuilderBuildFailed')}\n${err instanceof Error ? err.message : String(err)}`);
  } finally {
    useBankBuilderStore.getState().setBuilding(false);
  }
}

/** A "readPatchDocuments" reply: one chunk's documents, or the error that ends the build. */
export function HandleBankBuilderReply(reply: Record<string, unknown>): void {
  const build = pending;
  if (build === null) return;
  if (reply.status === 'error') {
    pending = null;
    try {
      const message = typeof reply.message === 'string' && reply.message !== '' ? `\n${reply.message}` : '';
      ShowBuilderDialog(M('bankBuilderReadFailed') + message);
    } finally {
      useBankBuilderStore.getState().setBuilding(false);
    }
    return;
  }
  const chunk = build.chunks.shift() ?? [];
  const found = new Map<string, unknown>();
  if (Array.isArray(reply.documents)) {
    for (const d of reply.documents) {
      if (typeof d !== 'object' || d === null) continue;
      const { path, document } = d as Record<string, unknown>;
      if (typeof path === 'string') found.set(path, document ?? null);
    }
  }
  for (const path of chunk) build.received.set(path, found.get(path) ?? null);
  if (build.chunks.length > 0) return;
  pending = null;
  EndBuild(build);
}

/** The slots of the last bank that fell back to Init; taken once, by the export's reply. */
export function TakeExportInitSlots(): string[] {
  const slots = exportInitSlots;
  exportInitSlots = [];
  return slots;
}

/** Drops a pending build: its late replies are then ignored (closing the dialog, tests). */
export function AbandonBankBuild(): void {
  pending = null;
  exportInitSlots = [];
  useBankBuilderStore.getState().setBuilding(false);
}
