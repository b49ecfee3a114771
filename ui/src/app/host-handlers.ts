// Routes what the host sends to the stores that keep it. Tags whose views are not part of the
// page yet have no handler and are ignored.
import { DecodeParamRealValues, DecodeUtf8, UiMessageTag, type Bridge, type HostFunctionTargets, type TagHandler } from '../bridge';
import { HandleMidiPortList, HandleMks80Reply } from '../features/mks80';
import { HandleLibrarySnapshot, HandlePresetReply, type PresetReply } from '../features/presets';
import { HandleScopeFrame } from '../features/scope';
import { ParseLearnActionResult, ParseLearnState } from '../features/midi-learn/stores/learn-validate';
import { useLearnStore } from '../features/midi-learn/stores/learn-store';
import { useBankStore } from '../stores/bank-store';
import { RestoreBankState } from '../stores/bank-sync';
import { FileDialogReplied } from '../stores/file-dialog-store';
import { useMeterStore } from '../stores/meter-store';
import { useParamStore } from '../stores/param-store';
import { useUiPrefsStore } from '../stores/ui-prefs-store';
import { useVariantStore } from '../stores/variant-store';
import type { HostKeyMode } from './host-key-forwarding';

let hostKeyMode: HostKeyMode = 'send';

/** After the schema, the values sent with it have arrived; they become the loaded baseline. */
export const kBaselineDelayMs = 50;

export function GetHostKeyMode(): HostKeyMode {
  return hostKeyMode;
}

export function SetHostKeyMode(mode: HostKeyMode): void {
  hostKeyMode = mode;
}

/**
 * The handlers of preset replies (tag 203), in order; the first that takes a reply ends its
 * way. The MKS-80 page's dump flows take theirs before the preset library.
 */
const kPresetReplyHandlers: readonly ((reply: PresetReply) => boolean)[] = [HandleMks80Reply, HandlePresetReply];

function DispatchPresetReply(text: string): void {
  const reply = JSON.parse(text) as unknown;
  if (typeof reply !== 'object' || reply === null || Array.isArray(reply)) {
    console.warn('[presets] reply ignored: not a JSON object');
    return;
  }
  const { operation } = reply as PresetReply;
  if (typeof operation === 'string') FileDialogReplied(operation);
  for (const handle of kPresetReplyHandlers) if (handle(reply as PresetReply)) return;
}

export function CreateHostTargets(bridge: Pick<Bridge, 'resolveClipboardRead'>): HostFunctionTargets {
  const handlers = new Map<number, TagHandler>();

  handlers.set(UiMessageTag.ParamSchema, (bytes) => {
    const doc = JSON.parse(DecodeUtf8(bytes)) as unknown;
    if (typeof doc !== 'object' || doc === null) return;
    const { id, params } = doc as { id?: unknown; params?: unknown };
    if (id !== 'params' || !Array.isArray(params)) return;
    useParamStore.getState().registerParams(params);
    setTimeout(() => useBankStore.getState().captureBaselineIfEmpty(), kBaselineDelayMs);
  });

  handlers.set(UiMessageTag.BankStateRestore, (bytes) => RestoreBankState(DecodeUtf8(bytes)));

  handlers.set(UiMessageTag.UIPrefs, (bytes) => useUiPrefsStore.getState().hydrateFromHost(DecodeUtf8(bytes)));

  handlers.set(UiMessageTag.PluginVariant, (bytes) => {
    const text = DecodeUtf8(bytes).trim();
    if (text === 'fx' || text === 'synth') useVariantStore.getState().setVariant(text);
  });

  handlers.set(UiMessageTag.HostKeyMode, (bytes) => {
    const text = DecodeUtf8(bytes).trim();
    if (text === 'chain' || text === 'send') SetHostKeyMode(text);
  });

  handlers.set(UiMessageTag.ParamRealValue, (bytes) => {
    const records = DecodeParamRealValues(bytes);
    const store = useParamStore.getState();
    if (records.size === 1) {
      const [[index, real]] = records;
      store.setRealValueFromHost(index, real);
    } else if (records.size > 1) {
      store.setManyRealValuesFromHost(records);
    }
  });

  handlers.set(UiMessageTag.ClipboardReadResult, (bytes) => bridge.resolveClipboardRead(bytes));

  handlers.set(UiMessageTag.ScopeFrame, HandleScopeFrame);
  handlers.set(UiMessageTag.PresetActionResult, (bytes) => DispatchPresetReply(DecodeUtf8(bytes)));
  handlers.set(UiMessageTag.MidiPortList, (bytes) => HandleMidiPortList(DecodeUtf8(bytes)));
  handlers.set(UiMessageTag.PresetLibrary, (bytes) => HandleLibrarySnapshot(DecodeUtf8(bytes)));
  // Learn messages that do not have the expected form are dropped.
  handlers.set(UiMessageTag.MidiLearnState, (bytes) => {
    const state = ParseLearnState(JSON.parse(DecodeUtf8(bytes)));
    if (state) useLearnStore.getState().applyHostState(state);
  });
  handlers.set(UiMessageTag.MidiLearnActionResult, (bytes) => {
    const result = ParseLearnActionResult(JSON.parse(DecodeUtf8(bytes)));
    if (!result) return;
    FileDialogReplied(`midiMap:${result.op}`);
    useLearnStore.getState().applyActionResult(result);
  });

  return {
    onParamValue: (index, normalized) => useParamStore.getState().setFromHost(index, normalized),
    onControlValue: (tag, value) => useMeterStore.getState().updateMeter(tag, value),
    tagHandlers: handlers,
  };
}
