// The SysEx menu's flows: each entry sends a preset action, and the host's replies (tag 203)
// come back here, where the page's MKS-80 codec turns dump bytes into patches and back. Replies
// are handled also after the user closed a waiting dialog.
import Box from '@mui/material/Box';
import CircularProgress from '@mui/material/CircularProgress';
import LinearProgress from '@mui/material/LinearProgress';
import Typography from '@mui/material/Typography';
import { bridge, DecodeBase64, EncodeBase64 } from '../../bridge';
import { TextNow as T, useText } from '../../components/use-text';
import { useBankStore } from '../../stores/bank-store';
import { useDialogStore, type DialogOptions } from '../../stores/dialog-store';
import { SendWithFileDialog } from '../../stores/file-dialog-store';
import { useParamStore } from '../../stores/param-store';
import { kStrings, type TextKey, type TextValues } from '../../texts';
import {
  buildCurrentPatchSmf,
  currentPatchOfDump,
  decodeDumpToPatches,
  describeImportFailure,
  joinBytes,
  recordKeyOfIndex,
  reframeDatsForDump,
  type Mks80FailureStats,
  type Mks80Values,
  type ReframedDump,
} from './codec';
import { kMks80Texts, M, type Mks80TextKey } from './mks80-texts';
import { HandleBankBuilderReply, TakeExportInitSlots } from './stores/bank-builder-store';
import { RouteGapOf, useMidiPortStore, type Mks80RouteGap } from './stores/midi-port-store';
import { useSysExStore } from './stores/sysex-store';

export type Reply = Record<string, unknown>;

export function SendAction(action: Record<string, unknown>): void {
  bridge.requestPresetAction(action);
}

const kRouteGapTexts: Readonly<Record<Mks80RouteGap, TextKey>> = {
  noOutput: 'mks80NoOutput',
  noInput: 'mks80NoInput',
  noPorts: 'mks80NoPorts',
};

/** The reply's message: the words for a refused route when it names one, else its own text. */
function Message(reply: Reply): string | null {
  const reason = typeof reply.reason === 'string' ? reply.reason : '';
  if (Object.prototype.hasOwnProperty.call(kRouteGapTexts, reason)) return T(kRouteGapTexts[reason as Mks80RouteGap]);
  return typeof reply.message === 'string' && reply.message !== '' ? reply.message : null;
}

/**
 * Tells under `title` why a transfer cannot reach the unit and returns true, when no port (own,
 * host or standalone) carries what it needs; nothing is sent then and nothing waits.
 */
function RefusedForRoute(title: TextKey, needsOutput: boolean, needsInput: boolean): boolean {
  const gap = RouteGapOf(useMidiPortStore.getState(), needsOutput, needsInput);
  if (gap === null) return false;
  void ShowMessage(T(title), T(kRouteGapTexts[gap]));
  return true;
}

function Text(v: unknown, fallback: string): string {
  return typeof v === 'string' && v !== '' ? v : fallback;
}

function Count(v: unknown): number {
  return typeof v === 'number' && Number.isFinite(v) ? v : 0;
}

function ErrorText(err: unknown): string {
  return err instanceof Error ? err.message : String(err);
}

export function ShowMessage(title: string, content: string): Promise<string | null> {
  return useDialogStore.getState().showDialog({ title, content, primaryButton: T('dialogOk') });
}

// ---- Waiting dialogs ----------------------------------------------------------------------

type WaitKind = 'bulkDump' | 'load';
let waiting: { kind: WaitKind; seq: number } | null = null;

function ShowWaiting(kind: WaitKind, options: DialogOptions): Promise<string | null> {
  const result = useDialogStore.getState().showDialog(options);
  waiting = { kind, seq: useDialogStore.getState().seq };
  return result;
}

/** True when the waiting dialog of `kind` was still open and this call closed it. */
function CloseWaiting(kind: WaitKind): boolean {
  const w = waiting;
  if (w === null || w.kind !== kind) return false;
  waiting = null;
  const dialogs = useDialogStore.getState();
  if (!dialogs.isOpen || dialogs.seq !== w.seq) return false;
  dialogs.handleClose(null);
  return true;
}

function WaitingContent({ text, progress = false }: { text: TextKey; progress?: boolean }) {
  const t = useText();
  const load = useSysExStore((s) => s.loadProgress);
  return (
    <Box sx={{ display: 'flex', gap: 2, alignItems: 'flex-start' }} data-testid="sysex-waiting">
      <CircularProgress size={22} sx={{ flex: 'none', mt: 0.5 }} />
      <Box sx={{ flex: '1 1 auto' }}>
        <Typography variant="body2" sx={{ whiteSpace: 'pre-wrap' }}>
          {t(text)}
        </Typography>
        {progress && load !== null && (
          <Box sx={{ mt: 1.5 }} data-testid="sysex-load-progress">
            <Typography variant="body2">{t('dumpMidFileSendingContent', { sent: load.sent, total: load.total })}</Typography>
            <LinearProgress variant="determinate" value={load.total > 0 ? (100 * load.sent) / load.total : 0} sx={{ mt: 0.5 }} />
          </Box>
        )}
      </Box>
    </Box>
  );
}

// ---- Import ---------------------------------------------------------------------------------

interface Skipped {
  sourceName: string;
  reason: string;
}
let batchMemory: { fileCount: number; skipped: Skipped[]; subfolders: boolean } | null = null;
/** The running import writes the received dump, which the host keeps until it is written. */
let importFromReceivedDump = false;

/** The text of a failure key, from the shared texts or the feature's own. */
function KeyText(key: string, values?: TextValues): string {
  if (Object.prototype.hasOwnProperty.call(kStrings, key)) return T(key as TextKey, values);
  if (Object.prototype.hasOwnProperty.call(kMks80Texts, key)) return M(key as Mks80TextKey, values);
  return T('sysexImportFailedFallback');
}

function FailureText(stats: Mks80FailureStats): string {
  return KeyText(describeImportFailure(stats), { ids: stats.foreignManufacturerIds.join(', ') });
}

type Decoded = { patches: { name: string; document: unknown }[] } | { reason: string };

function DecodeFile(data: string): Decoded {
  try {
    const { patches, stats } = decodeDumpToPatches(DecodeBase64(data));
    return patches.length > 0 ? { patches } : { reason: FailureText(stats) };
  } catch (err) {
    return { reason: T('sysexImportDecodeFailed', { err: ErrorText(err) }) };
  }
}

/** Appends " (n)" from a name's second use on, ignoring case; never a name given out before. */
export function UniqueNamer(): (name: string) => string {
  const used = new Set<string>();
  return (name) => {
    let candidate = name;
    for (let n = 2; used.has(candidate.toLowerCase()); n++) candidate = `${name} (${n})`;
    used.add(candidate.toLowerCase());
    return candidate;
  };
}

function ImportError(content: string) {
  void ShowMessage(T('sysexImportErrorTitle'), content);
}

function SkippedLines(skipped: readonly Skipped[]): string {
  return skipped.map((s) => `• ${s.sourceName}: ${s.reason}`).join('\n');
}

/** The files of a batch: those with patches are written together; the others are listed. */
export function BuildBatch(files: readonly unknown[], folder: string): void {
  const skipped: Skipped[] = [];
  const patches: Record<string, unknown>[] = [];
  const names = UniqueNamer();
  const folders = UniqueNamer();
  let firstSource: string | null = null;
  let subfolders = false;
  for (const f of files) {
    const file = typeof f === 'object' && f !== null ? (f as Reply) : {};
    const sourceName = Text(file.sourceName, 'MKS80');
    let decoded: Decoded;
    if (typeof file.data === 'string' && file.data !== '') decoded = DecodeFile(file.data);
    else decoded = { reason: Text(file.error, T('sysexImportPayloadEmpty')) };
    if ('reason' in decoded) {
      skipped.push({ sourceName, reason: decoded.reason });
      continue;
    }
    firstSource ??= sourceName;
    if (decoded.patches.length === 1) {
      patches.push({ name: names(sourceName), document: decoded.patches[0].document });
    } else {
      subfolders = true;
      const folderName = folders(sourceName);
      for (const p of decoded.patches) patches.push({ name: p.name, document: p.document, folder: folderName });
    }
  }
  if (firstSource === null) {
    ImportError(`${T('sysexImportBatchNothing', { count: files.length })}\n${SkippedLines(skipped)}`);
    return;
  }
  batchMemory = { fileCount: files.length, skipped, subfolders };
  SendAction({ operation: 'bulkImportComplete', patchFolderPath: folder, sourceName: firstSource, patches });
}

function HandleImportReply(reply: Reply) {
  const fromDump = importFromReceivedDump;
  importFromReceivedDump = false;
  if (reply.status === 'cancelled') return;
  if (reply.status === 'error') {
    ImportError(Message(reply) ?? T('sysexImportFailedFallback'));
    return;
  }
  const folder = typeof reply.patchFolderPath === 'string' && reply.patchFolderPath !== '' ? reply.patchFolderPath : null;
  if (Array.isArray(reply.files) && folder !== null) {
    BuildBatch(reply.files, folder);
    return;
  }
  if (typeof reply.data !== 'string' || reply.data === '' || folder === null) {
    ImportError(T('sysexImportPayloadEmpty'));
    return;
  }
  const decoded = DecodeFile(reply.data);
  if ('reason' in decoded) {
    ImportError(decoded.reason);
    return;
  }
  importFromReceivedDump = fromDump;
  SendAction({ operation: 'bulkImportComplete', patchFolderPath: folder, sourceName: Text(reply.sourceName, 'MKS80'), patches: decoded.patches });
}

function HandleImportComplete(reply: Reply) {
  const batch = batchMemory;
  batchMemory = null;
  const fromDump = importFromReceivedDump;
  importFromReceivedDump = false;
  if (reply.status !== 'ok') {
    ImportError(Message(reply) ?? T('sysexImportWriteFailed'));
    return;
  }
  if (fromDump) useSysExStore.getState().setReceivedDump(null);
  SendAction({ operation: 'refreshLibrary' });
  const lines = [T('sysexImportCompleteContent', { p: Count(reply.patchesWritten), patchDir: Text(reply.patchDir, '') })];
  if (batch !== null) {
    lines.unshift(T('sysexImportBatchFilesLine', { done: batch.fileCount - batch.skipped.length, count: batch.fileCount }));
    if (batch.subfolders) lines.push(T('sysexImportBatchSubfolderNote'));
    if (batch.skipped.length > 0) lines.push(`${T('sysexImportBatchSkippedHeader', { count: batch.skipped.length })}\n${SkippedLines(batch.skipped)}`);
  }
  void ShowMessage(T('sysexImportCompleteTitle'), lines.join('\n'));
}

export function ImportFromFile(): void {
  if (SendWithFileDialog(['importMksDump'], () => SendAction({ operation: 'importMksDump' }))) importFromReceivedDump = false;
}

// ---- The unit's bulk dump -------------------------------------------------------------------

export function ImportFromHardware(): void {
  if (RefusedForRoute('mksBulkDumpErrorTitle', true, true)) return;
  SendAction({ operation: 'requestMksBulkDump' });
  void ShowWaiting('bulkDump', {
    title: T('mksBulkDumpWaitingTitle'),
    content: <WaitingContent text="mksBulkDumpWaitingContent" />,
    primaryButton: { text: T('dialogCancel'), variant: 'text' },
  });
}

function HandleBulkDumpError(reply: Reply) {
  CloseWaiting('bulkDump');
  const message = Message(reply);
  const content =
    message === null
      ? T('mksBulkDumpFailedFallback')
      : typeof reply.reason !== 'string' && /timed out/i.test(message)
        ? T('mksBulkDumpTimeoutMessage')
        : message;
  void ShowMessage(T('mksBulkDumpErrorTitle'), content);
}

/** Offers the received dump for saving; Cancel drops it (the host then forgets it too). */
export async function OfferReceivedDump(): Promise<void> {
  const dump = useSysExStore.getState().receivedDump;
  if (dump === null) return;
  const patchTone = T('mksBulkDumpChoicePatchTone');
  const mid = T('mksBulkDumpChoiceMid');
  const choice = await useDialogStore.getState().showDialog({
    title: T('mksBulkDumpReceivedTitle'),
    content: T('mksBulkDumpReceivedContent', { n: dump.datMessages }),
    primaryButton: { text: patchTone, variant: 'contained' },
    tertiaryButton: { text: mid, variant: 'outlined' },
    secondaryButton: T('dialogCancel'),
  });
  // Stored as patches, the dump is answered as an import once a folder was chosen. While a file
  // dialog is open the choice is not sent, and the dump stays for "Save received dump…".
  if (choice === patchTone) {
    const send = () => SendAction({ operation: 'mksBulkDumpFormatChoice', choice: 'patchTone' });
    if (SendWithFileDialog(['mksBulkDumpFormatChoice', 'importMksDump'], send)) importFromReceivedDump = true;
  } else if (choice === mid) {
    SendWithFileDialog(['mksBulkDumpFormatChoice'], () => SendAction({ operation: 'mksBulkDumpFormatChoice', choice: 'mid' }));
  } else if (choice === T('dialogCancel')) {
    useSysExStore.getState().setReceivedDump(null);
    SendAction({ operation: 'mksBulkDumpFormatChoice', choice: 'cancel' });
  }
  // Dismissed (Escape, another dialog): the dump stays for "Save received dump…".
}

function HandleDumpAvailable(reply: Reply) {
  CloseWaiting('bulkDump');
  useSysExStore.getState().setReceivedDump({ datMessages: Count(reply.datMessages) });
  void OfferReceivedDump();
}

function HandleFormatChoice(reply: Reply) {
  if (reply.status === 'cancelled') return;
  if (reply.status === 'error') {
    void ShowMessage(T('mksBulkDumpErrorTitle'), Message(reply) ?? T('mksBulkDumpFailedFallback'));
    return;
  }
  useSysExStore.getState().setReceivedDump(null);
  void ShowMessage(
    T('mksBulkDumpMidSaveCompleteTitle'),
    T('mksBulkDumpMidSaveCompleteContent', { n: Count(reply.datMessages), path: Text(reply.filePath, '') }),
  );
}

// ---- Export ---------------------------------------------------------------------------------

const IsUpperTone = (i: number) => (i >= 17 && i <= 65) || (i >= 189 && i <= 192);
const IsLowerTone = (i: number) => (i >= 66 && i <= 114) || (i >= 193 && i <= 196);

/** The current patch by document key: performance, the Upper tone, and the Lower tone. */
export function CurrentPatchValues(): { performance: Mks80Values; upper: Mks80Values; lower: Mks80Values } {
  const performance: Record<string, number> = {};
  const upper: Record<string, number> = {};
  const lower: Record<string, number> = {};
  for (const [index, value] of Object.entries(useParamStore.getState().values)) {
    const i = Number(index);
    const key = recordKeyOfIndex(i);
    if (key === null) continue;
    (IsUpperTone(i) ? upper : IsLowerTone(i) ? lower : performance)[key] = value;
  }
  return { performance, upper, lower };
}

export function ExportCurrentPatch(): void {
  let bytes: Uint8Array;
  try {
    const { performance, upper, lower } = CurrentPatchValues();
    bytes = buildCurrentPatchSmf(performance, upper, lower);
  } catch (err) {
    void ShowMessage(T('sysexExportErrorTitle'), T('sysexExportEncodeFailed', { err: ErrorText(err) }));
    return;
  }
  const name = useBankStore.getState().patch.path !== null ? useBankStore.getState().patch.name : 'patch';
  SendWithFileDialog(['exportCurrentAsMid'], () =>
    SendAction({ operation: 'exportCurrentAsMid', defaultName: name || 'patch', data: EncodeBase64(bytes) }),
  );
}

function HandleExportReply(reply: Reply) {
  const initSlots = TakeExportInitSlots();
  if (reply.status === 'cancelled') return;
  if (reply.status === 'error') {
    void ShowMessage(T('sysexExportErrorTitle'), Message(reply) ?? T('sysexExportFailedFallback'));
    return;
  }
  const lines = [T('sysexExportCompleteContent', { path: Text(reply.filePath, '') })];
  if (initSlots.length > 0) lines.push(M('bankBuilderInitSlots', { slots: initSlots.join(', ') }));
  void ShowMessage(T('sysexExportCompleteTitle'), lines.join('\n\n'));
}

// ---- Dump to the unit -----------------------------------------------------------------------

export function SendCurrentPatch(): void {
  if (RefusedForRoute('sysexDumpErrorTitle', true, false)) return;
  SendAction({ operation: 'dumpCurrentToMidi' });
}

function HandleDumpCurrentReply(reply: Reply) {
  if (reply.status === 'error') void ShowMessage(T('sysexDumpErrorTitle'), Message(reply) ?? T('sysexDumpErrorContent'));
}

export async function SendMidFile(): Promise<void> {
  // The unit asks for the frames and acknowledges each: both directions, before any preparing.
  if (RefusedForRoute('dumpMidFileErrorTitle', true, true)) return;
  const proceed = T('dialogContinue');
  const choice = await useDialogStore.getState().showDialog({
    title: T('dumpMidFilePrepareTitle'),
    content: T('dumpMidFilePrepareContent'),
    primaryButton: { text: proceed, variant: 'contained' },
    secondaryButton: T('dialogCancel'),
  });
  if (choice === proceed) SendWithFileDialog(['loadMksMidForDump'], () => SendAction({ operation: 'loadMksMidForDump' }));
}

/** Why a file's frames may not be sent, or null when they may. */
export function RefusalText(result: ReframedDump): string | null {
  const { stats } = result;
  const count = stats.refusedFrames;
  if (stats.refusalReason === 'emptySets') return M('sendRefusedEmptySets', { count });
  if (stats.refusalReason === 'badByte') return M('sendRefusedDamaged', { count, reason: M('sendRefusedBadByte') });
  if (stats.refusalReason === 'checksum') return M('sendRefusedDamaged', { count, reason: M('sendRefusedChecksum') });
  if (result.frames.length > 0) return null;
  if (!stats.fileTooLarge && stats.rolandDatFrames === 0 && (stats.apr.aprMessages > 0 || stats.apr.pgrMessages > 0)) return M('sendAprOnly');
  return FailureText(stats);
}

function HandleLoadForDumpReply(reply: Reply) {
  const title = T('dumpMidFileErrorTitle');
  if (reply.status === 'cancelled') return;
  if (reply.status === 'error') {
    void ShowMessage(title, Message(reply) ?? T('dumpMidFileFailedFallback'));
    return;
  }
  if (typeof reply.data !== 'string' || reply.data === '') {
    void ShowMessage(title, T('sysexImportPayloadEmpty'));
    return;
  }
  let frames: Uint8Array[];
  let refusal: string | null;
  let patch: Record<number, number> | null = null;
  try {
    const bytes = DecodeBase64(reply.data);
    const result = reframeDatsForDump(bytes);
    frames = result.frames;
    refusal = RefusalText(result);
    if (result.stats.refusalReason === 'emptySets') patch = currentPatchOfDump(bytes);
  } catch (err) {
    void ShowMessage(title, T('sysexImportDecodeFailed', { err: ErrorText(err) }));
    return;
  }
  if (patch !== null) {
    void SendPatchFromFile(patch);
    return;
  }
  if (refusal !== null) {
    void ShowMessage(title, refusal);
    return;
  }
  useSysExStore.getState().setLoadProgress(null);
  SendAction({
    operation: 'dumpMidFileStart',
    data: EncodeBase64(joinBytes(frames)),
    datCount: frames.length,
    sourceName: Text(reply.sourceName, 'MKS-80 dump'),
  });
  void ShowWaiting('load', {
    title: T('dumpMidFileWaitingTitle'),
    content: <WaitingContent text="dumpMidFileWaitingContent" progress />,
    primaryButton: { text: T('dialogCancel'), variant: 'text' },
  }).then((result) => {
    // Closed by the user (Cancel or Escape); not by the transfer's reply, nor replaced by
    // another flow's dialog.
    const dismissed = result === null && waiting?.kind === 'load' && !useDialogStore.getState().isOpen;
    if (result !== null || dismissed) {
      waiting = null;
      SendAction({ operation: 'dumpMidFileCancel' });
    }
  });
}

/** A one-patch file goes to the unit's edit buffer as "Send current patch" sends, once confirmed. */
async function SendPatchFromFile(values: Record<number, number>): Promise<void> {
  const send = M('sendPatchFileSend');
  const choice = await useDialogStore.getState().showDialog({
    title: M('sendPatchFileTitle'),
    content: M('sendPatchFileContent'),
    primaryButton: { text: send, variant: 'contained' },
    secondaryButton: T('dialogCancel'),
  });
  if (choice !== send) return;
  SendAction({ operation: 'dumpPatchValuesToMidi', values });
}

function HandlePatchFileReply(reply: Reply) {
  if (reply.status === 'error') {
    void ShowMessage(T('sysexDumpErrorTitle'), Message(reply) ?? T('sysexDumpErrorContent'));
    return;
  }
  if (reply.status === 'ok') void ShowMessage(M('sendPatchFileCompleteTitle'), M('sendPatchFileCompleteContent'));
}

function HandleLoadProgress(reply: Reply) {
  useSysExStore.getState().setLoadProgress({ sent: Count(reply.sent), total: Count(reply.total) });
}

function HandleLoadResult(reply: Reply) {
  CloseWaiting('load');
  useSysExStore.getState().setLoadProgress(null);
  if (reply.status === 'cancelled') return;
  if (reply.status === 'error') {
    void ShowMessage(T('dumpMidFileErrorTitle'), Message(reply) ?? T('dumpMidFileFailedFallback'));
    return;
  }
  void ShowMessage(T('dumpMidFileCompleteTitle'), T('dumpMidFileCompleteContent', { n: Count(reply.datMessages) }));
}

// ---- Replies --------------------------------------------------------------------------------

/** In the order the host's replies are offered to them. */
const kReplyHandlers: readonly [string, (reply: Reply) => void][] = [
  ['importMksDump', HandleImportReply],
  ['bulkImportComplete', HandleImportComplete],
  ['exportCurrentAsMid', HandleExportReply],
  ['dumpCurrentToMidi', HandleDumpCurrentReply],
  ['dumpPatchValuesToMidi', HandlePatchFileReply],
  ['requestMksBulkDump', HandleBulkDumpError],
  ['mksBulkDumpFormatChoice', HandleFormatChoice],
  ['mksBulkDumpAvailable', HandleDumpAvailable],
  ['loadMksMidForDump', HandleLoadForDumpReply],
  ['dumpMidFileProgress', HandleLoadProgress],
  ['dumpMidFileStart', HandleLoadResult],
  ['readPatchDocuments', HandleBankBuilderReply],
];

/** Takes a reply of the SysEx flows or the bank builder; false for any other. */
export function HandleMks80Reply(reply: Reply): boolean {
  const entry = kReplyHandlers.find(([operation]) => operation === reply.operation);
  if (!entry) return false;
  entry[1](reply);
  return true;
}

/** Forgets what the flows kept (tests). */
export function ResetFlows(): void {
  waiting = null;
  batchMemory = null;
  importFromReceivedDump = false;
}
