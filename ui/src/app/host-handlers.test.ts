import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { EncodeBase64, EncodeUtf8Base64, UiMessageTag, CreateHostFunctions } from '../bridge';
import { useParamStore } from '../stores/param-store';
import { useMeterStore } from '../stores/meter-store';
import { useVariantStore } from '../stores/variant-store';
import { kInitialBankState, useBankStore } from '../stores/bank-store';
import { useUiPrefsStore } from '../stores/ui-prefs-store';
import { DefaultPrefs } from '../stores/ui-prefs-validate';
import { useDialogStore } from '../stores/dialog-store';
import { useLayoutStore } from '../stores/layout-store';
import { useLibraryStore } from '../features/presets/stores/library-store';
import { CreateHostTargets, GetHostKeyMode, kBaselineDelayMs, SetHostKeyMode } from './host-handlers';

const initialParams = useParamStore.getState();
const initialVariant = useVariantStore.getState();

function RealValueRecords(records: [number, number][]): string {
  const bytes = new Uint8Array(records.length * 12);
  const view = new DataView(bytes.buffer);
  records.forEach(([index, real], i) => {
    view.setInt32(i * 12, index, true);
    view.setFloat64(i * 12 + 4, real, true);
  });
  return EncodeBase64(bytes);
}

function Schema(params: unknown[]) {
  return EncodeUtf8Base64(JSON.stringify({ id: 'params', params }));
}

describe('host messages into the stores', () => {
  const resolveClipboardRead = vi.fn();
  const host = CreateHostFunctions(CreateHostTargets({ resolveClipboardRead }));

  beforeEach(() => {
    useParamStore.setState(initialParams, true);
    useVariantStore.setState(initialVariant, true);
    useMeterStore.setState({ levels: {} });
    SetHostKeyMode('send');
  });

  it('registers the schema, with plain defaults and their normalized values', () => {
    host.SAMFD(UiMessageTag.ParamSchema, 0, Schema([
      { id: 0, name: 'Master', type: 'float', min: -60, max: 6, default: 0, display_type: 'dB', rate: 'control' },
      { id: 3, name: 'Key Mode', type: 'enum', min: 0, max: 3, default: 0, display_type: 'enum', rate: 'control' },
      { id: 999, name: 'out of range', type: 'float', min: 0, max: 1, default: 0 },
      { name: 'no id' },
    ]));
    const s = useParamStore.getState();
    expect(s.isInitialized).toBe(true);
    expect(Object.keys(s.metas)).toEqual(['0', '3']);
    expect(s.realValues[0]).toBe(0);
    expect(s.values[0]).toBeCloseTo(60 / 66, 12);
  });

  it('ignores a schema whose id is not "params"', () => {
    host.SAMFD(UiMessageTag.ParamSchema, 0, EncodeUtf8Base64('{"id":"other","params":[]}'));
    host.SAMFD(UiMessageTag.ParamSchema, 0, EncodeUtf8Base64('{"id":"params","params":{}}'));
    expect(useParamStore.getState().isInitialized).toBe(false);
  });

  it('takes SPVFD as a host value and recomputes the plain value through the curve', () => {
    host.SAMFD(UiMessageTag.ParamSchema, 0, Schema([
      { id: 1, name: 'Tune', type: 'float', min: -100, max: 100, default: 0 },
      { id: 5, name: 'Balance', type: 'float', min: 0, max: 1, default: 0.5 },
    ]));
    host.SPVFD(1, 0.75);
    host.SPVFD(5, 0.75);
    const s = useParamStore.getState();
    expect(s.values[1]).toBe(0.75);
    expect(s.realValues[1]).toBeCloseTo(50, 12);
    expect(s.realValues[5]).toBeCloseTo(0.757, 12); // the balance curve's point at 75 %
    expect(s.lastChangeSource).toBe('host');
  });

  it('applies a ParamRealValue of two records in one store update and ignores a remainder', () => {
    const updates = vi.fn();
    const unsubscribe = useParamStore.subscribe(updates);
    const payload = RealValueRecords([[1, -12.5], [200, 64]]);
    const withRemainder = EncodeBase64(new Uint8Array([...atobBytes(payload), 9, 9, 9]));
    host.SAMFD(UiMessageTag.ParamRealValue, 0, withRemainder);
    unsubscribe();
    expect(updates).toHaveBeenCalledTimes(1);
    expect(useParamStore.getState().realValues).toMatchObject({ 1: -12.5, 200: 64 });
  });

  it('applies all 396 plain values of a 4752-byte payload in one update', () => {
    const records: [number, number][] = Array.from({ length: 396 }, (_, i) => [i, i * 0.5]);
    const updates = vi.fn();
    const unsubscribe = useParamStore.subscribe(updates);
    host.SAMFD(UiMessageTag.ParamRealValue, 0, RealValueRecords(records));
    unsubscribe();
    expect(updates).toHaveBeenCalledTimes(1);
    const real = useParamStore.getState().realValues;
    expect(Object.keys(real)).toHaveLength(396);
    expect(real[395]).toBe(197.5);
  });

  it('switches to the effect variant even after the instrument was resolved', () => {
    useVariantStore.getState().markResolved();
    host.SAMFD(UiMessageTag.PluginVariant, 0, EncodeUtf8Base64(' fx\n'));
    expect(useVariantStore.getState()).toMatchObject({ variant: 'fx', resolved: true });
    host.SAMFD(UiMessageTag.PluginVariant, 0, EncodeUtf8Base64('bogus'));
    expect(useVariantStore.getState().variant).toBe('fx');
  });

  it('takes the host key mode only from known texts', () => {
    host.SAMFD(UiMessageTag.HostKeyMode, 0, EncodeUtf8Base64('chain'));
    expect(GetHostKeyMode()).toBe('chain');
    host.SAMFD(UiMessageTag.HostKeyMode, 0, EncodeUtf8Base64('loop'));
    expect(GetHostKeyMode()).toBe('chain');
  });

  it('keeps the screen\'s room the host tells only when it is a positive whole number', () => {
    useLayoutStore.setState({ screenRoomHeight: 0 });
    host.SAMFD(UiMessageTag.ScreenRoom, 0, EncodeUtf8Base64('1021'));
    expect(useLayoutStore.getState().screenRoomHeight).toBe(1021);
    for (const text of ['', 'tall', '-5', '0', '990.5']) {
      host.SAMFD(UiMessageTag.ScreenRoom, 0, EncodeUtf8Base64(text));
      expect(useLayoutStore.getState().screenRoomHeight, text).toBe(1021);
    }
    host.SAMFD(UiMessageTag.ScreenRoom, 0, EncodeUtf8Base64('990'));
    expect(useLayoutStore.getState().screenRoomHeight).toBe(990);
  });

  it('routes SCVFD to the meter store and clipboard results to the bridge', () => {
    host.SCVFD(2, 0.5);
    expect(useMeterStore.getState().levels[2]).toBe(0.5);
    host.SAMFD(UiMessageTag.ClipboardReadResult, 0, EncodeUtf8Base64('text'));
    expect(Array.from(resolveClipboardRead.mock.calls[0][0] as Uint8Array)).toEqual([116, 101, 120, 116]);
  });
});

describe('bank state and preferences from the host', () => {
  const host = CreateHostFunctions(CreateHostTargets({ resolveClipboardRead: vi.fn() }));
  const schema = Schema([
    { id: 3, name: 'Key Mode', type: 'enum', min: 0, max: 3, default: 0, display_type: 0 },
    { id: 29, name: 'Upper VCF Cutoff', type: 'float', min: 5, max: 30000, default: 4000, default_normalized: 0.72, display_type: 1 },
  ]);

  beforeEach(() => {
    useParamStore.setState(initialParams, true);
    useBankStore.setState(kInitialBankState);
    useUiPrefsStore.setState(DefaultPrefs(['en']));
  });
  afterEach(() => vi.useRealTimers());

  it('takes the values that follow the schema as the loaded baseline 50 ms later', () => {
    vi.useFakeTimers();
    host.SAMFD(UiMessageTag.ParamSchema, 0, schema);
    host.SPVFD(29, 0.5);
    vi.advanceTimersByTime(kBaselineDelayMs - 1);
    expect(useBankStore.getState().loadedPerfParams).toEqual({});
    vi.advanceTimersByTime(1);
    expect(useBankStore.getState().loadedPerfParams).toEqual({ 3: 0 });
    expect(useBankStore.getState().loadedPatchUpperToneParams).toEqual({ 29: 0.5 });
  });

  it('keeps a restored bank state instead of the baseline', () => {
    vi.useFakeTimers();
    host.SAMFD(UiMessageTag.ParamSchema, 0, schema);
    const restored = { patch: { name: 'Brass', path: 'b.hvp' }, loadedPerfParams: { 3: 1 } };
    host.SAMFD(UiMessageTag.BankStateRestore, 0, EncodeUtf8Base64(JSON.stringify(restored)));
    vi.advanceTimersByTime(kBaselineDelayMs);
    expect(useBankStore.getState()).toMatchObject(restored);
  });

  it('logs a restore that is not JSON and keeps the bank', () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    host.SAMFD(UiMessageTag.BankStateRestore, 0, EncodeUtf8Base64('{"patch":'));
    expect(error.mock.calls[0][0]).toBe('[main] failed to parse BankStateRestore');
    expect(useBankStore.getState().patch.name).toBe('Init');
  });

  it('hydrates the preferences from tag 205', () => {
    host.SAMFD(UiMessageTag.UIPrefs, 0, EncodeUtf8Base64('{"lang":"ja","knobMode":"jump"}'));
    expect(useUiPrefsStore.getState()).toMatchObject({ lang: 'ja', knobMode: 'jump' });
  });
});

describe('preset replies and library snapshots', () => {
  const host = CreateHostFunctions(CreateHostTargets({ resolveClipboardRead: vi.fn() }));
  afterEach(() => useDialogStore.getState().handleClose(null));

  it('takes a library snapshot from tag 204 and keeps it when the next one does not parse', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    host.SAMFD(UiMessageTag.PresetLibrary, 0, EncodeUtf8Base64('{"presetRoot":"/r","patches":[{"name":"A","path":"A.hvp"}]}'));
    host.SAMFD(UiMessageTag.PresetLibrary, 0, EncodeUtf8Base64('not json'));
    expect(useLibraryStore.getState().library.patches.map((e) => e.path)).toEqual(['A.hvp', 'builtin:init']);
    expect(warn).toHaveBeenCalledTimes(1);
  });

  it('routes a reply on tag 203 to the preset library and ignores one that is not an object', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    useUiPrefsStore.setState({ lang: 'en' });
    useBankStore.setState({ isLoadingPreset: true });
    host.SAMFD(UiMessageTag.PresetActionResult, 0, EncodeUtf8Base64('[1]'));
    expect(warn).toHaveBeenCalledTimes(1);
    host.SAMFD(UiMessageTag.PresetActionResult, 0, EncodeUtf8Base64('{"operation":"loadTone","status":"error"}'));
    expect(useBankStore.getState().isLoadingPreset).toBe(false);
    expect(useDialogStore.getState().options).toMatchObject({ title: 'Preset error', content: 'Preset operation failed.' });
  });
});

function atobBytes(b64: string): number[] {
  return Array.from(atob(b64), (c) => c.charCodeAt(0));
}
