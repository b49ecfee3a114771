import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import schema from '../params/fixtures/param-schema.json';
import { kLowerToneSet, kPerformanceSet, kUpperToneSet, P } from '../params/param-ids';
import { AreTonesLinked, IsPatchModified, kInitialPersistedBank, kPersistedMembers, ParseBankState } from './bank-state';
import { kInitialBankState, kToneBadgeMs, useBankStore } from './bank-store';
import { useIsPatchModified } from './patch-modified';
import { InstallBankStateSync, RestoreBankState, ScreenAllowsExpandedTones } from './bank-sync';
import { useParamStore } from './param-store';

const initialParams = useParamStore.getState();
const kBrass = { name: 'Brass', path: 'factory/Brass.hvp' };
const kTall = { screen: { availHeight: 1200, height: 1200 } } as unknown as Window;
const kShort = { screen: { availHeight: 900, height: 900 } } as unknown as Window;

let sent: string[];
let stopSync: () => void;
const bank = () => useBankStore.getState();
const sentDocs = () => sent.map((t) => JSON.parse(t) as Record<string, unknown>);

beforeEach(() => {
  useParamStore.setState(initialParams, true);
  useParamStore.getState().registerParams(schema as unknown[]);
  useBankStore.setState(kInitialBankState);
  sent = [];
  stopSync = InstallBankStateSync((text) => sent.push(text));
});
afterEach(() => {
  stopSync();
  vi.useRealTimers();
});

describe('bank state sent to the host (tag 200)', () => {
  it('sends the 13 members in byte order after a patch load', () => {
    useParamStore.getState().setFromUIRaw(P.VCFCutoff, 0.25);
    bank().markPatchLoaded(kBrass, { name: 'Brass A', path: 'embedded:factory/Brass.hvp#A' }, kBrass);
    expect(sent).toHaveLength(1);
    const doc = sentDocs()[0];
    expect(Object.keys(doc)).toEqual([...kPersistedMembers].sort());
    expect(doc.patch).toEqual(kBrass);
    expect(doc.patchUpperTonePath).toBe('embedded:factory/Brass.hvp#A');
    expect(Object.keys(doc.loadedPerfParams as object)).toHaveLength(kPerformanceSet.length);
    expect((doc.loadedUpperToneParams as Record<string, number>)[P.VCFCutoff]).toBe(0.25);
    expect(Object.keys(doc.loadedLowerToneParams as object).map(Number).sort()).toEqual([...kLowerToneSet].sort());
    expect(doc.loadedPatchUpperToneParams).toEqual(doc.loadedUpperToneParams);
  });

  it('sends nothing for a change of the edited side alone, nor for a restore', () => {
    bank().setEditTarget('lowerTone');
    RestoreBankState(JSON.stringify({ ...kInitialPersistedBank, patch: kBrass, linkEnabled: false }), kTall);
    expect(sent).toEqual([]);
    expect(bank().patch).toEqual(kBrass);
    bank().toggleLink();
    expect(sentDocs().map((d) => d.linkEnabled)).toEqual([true]);
  });

  it('sends the state once, collapsed, after the restore returned, when a short screen overrides it', () => {
    vi.useFakeTimers();
    RestoreBankState(JSON.stringify({ ...kInitialPersistedBank, expandedTones: true }), kShort);
    expect(bank().expandedTones).toBe(false);
    expect(bank().renderedLower).toBe(false);
    expect(sent).toEqual([]);
    vi.runAllTimers();
    expect(sentDocs().map((d) => d.expandedTones)).toEqual([false]);

    RestoreBankState(JSON.stringify({ ...kInitialPersistedBank, expandedTones: true }), kTall);
    expect(bank().expandedTones).toBe(true);
    expect(bank().renderedLower).toBe(true); // both tones at once, no animation
    expect(sent).toHaveLength(1);
  });

  it('offers expanded tones only where the screen holds the 1000-pixel editor and the window around it', () => {
    const cases: [string, number, number, number, boolean][] = [
      // [case, screen height, window outer height, inner height, allowed]
      ['a screen 1000 high, the window adding a 25 px menu bar', 1000, 785, 760, false],
      ['a screen 1025 high, the same window', 1025, 785, 760, true],
      ['a screen 1000 high, nothing around the page (a plug-in)', 1000, 760, 760, true],
      ['a screen 999 high', 999, 760, 760, false],
      ['a screen whose height cannot be read', 0, 785, 760, true],
    ];
    for (const [name, screen, outer, inner, allowed] of cases) {
      const win = { screen: { availHeight: screen, height: screen }, outerHeight: outer, innerHeight: inner } as unknown as Window;
      expect(ScreenAllowsExpandedTones(win), name).toBe(allowed);
    }
  });

  it('in a plug-in host takes the room the host measured in place of the screen', () => {
    const cases: [string, number, number, boolean][] = [
      // [case, screen height, room the host told, allowed]
      ['a 1080 screen, 80 px taken by the title bar and the host\'s own bar', 1080, 1000, true],
      ['the same with a taller frame', 1080, 999, false],
      ['a screen whose height cannot be read', 0, 990, false],
      ['nothing told', 1080, 0, true],
    ];
    for (const [name, screen, told, allowed] of cases) {
      const win = { screen: { availHeight: screen, height: screen }, outerHeight: 760, innerHeight: 760 } as unknown as Window;
      expect(ScreenAllowsExpandedTones(win, told), name).toBe(allowed);
    }
  });

  it('resets the bank for an empty restore and rejects text that is not JSON', () => {
    bank().markPatchLoaded(kBrass, kBrass, kBrass);
    sent = [];
    RestoreBankState('', kTall);
    expect(bank().patch).toEqual({ name: 'Init', path: null });
    expect(bank().loadedPerfParams).toEqual({});
    expect(() => RestoreBankState('{"patch":', kTall)).toThrow();
    expect(sent).toEqual([]);
  });
});

describe('restoring members one by one', () => {
  it('keeps the valid members and drops the invalid ones', () => {
    const members = ParseBankState({
      patch: { name: 'Pad', path: null },
      upperTone: { name: 7, path: null },
      lowerTone: { name: 'Low' },
      editTarget: 'middleTone',
      linkEnabled: 'yes',
      expandedTones: false,
      loadedPerfParams: { 3: 0.5, 5: 2, 198: 0.1, abc: 0.2, 8: 'x', '-1': 0.3 },
      loadedUpperToneParams: { 29: 0.4 },
      loadedLowerToneParams: [0.5],
      patchUpperTonePath: 5,
      patchLowerTonePath: null,
    });
    expect(members).toEqual({
      patch: { name: 'Pad', path: null },
      expandedTones: false,
      loadedPerfParams: { 3: 0.5, 5: 1 },
      loadedUpperToneParams: { 29: 0.4 },
      loadedPatchUpperToneParams: { 29: 0.4 }, // an earlier version's state: taken from the tone's
      patchLowerTonePath: null,
    });
    expect(ParseBankState('text')).toEqual({});
    expect(ParseBankState(null)).toEqual({});
  });
});

describe('patch modified and linked tones', () => {
  const values = () => useParamStore.getState().values;

  it('is unmodified until a value moves by more than 1e-6 from the patch', () => {
    expect(IsPatchModified(bank(), values())).toBe(false); // nothing loaded yet
    bank().markPatchLoaded(kBrass, kBrass, kBrass);
    const original = values()[P.Env2Decay];
    useParamStore.getState().setFromHost(P.Env2Decay, original + 5e-7);
    expect(IsPatchModified(bank(), values())).toBe(false);
    useParamStore.getState().setFromHost(P.Env2Decay, original + 2e-6);
    expect(IsPatchModified(bank(), values())).toBe(true);
    bank().setLoadingPreset(true);
    expect(IsPatchModified(bank(), values())).toBe(false);
    bank().setLoadingPreset(false);
    useParamStore.getState().setFromHost(P.Env2Decay, original);
    useParamStore.getState().setFromHost(P.Slot3Type + 2, 0.5); // an effect knob is part of the patch
    expect(IsPatchModified(bank(), values())).toBe(true);
  });

  it('compares tones against the patch’s own copy, not the last single-tone load', () => {
    bank().markPatchLoaded(kBrass, kBrass, kBrass);
    useParamStore.getState().setFromHost(P.VCFCutoff, 0.1);
    bank().markToneLoaded('upper', { name: 'Other', path: 'other.hvp' });
    expect(IsPatchModified(bank(), values())).toBe(true);
  });

  it.each([
    ['the same file', 'a.hvp', 'a.hvp', true],
    ['one embedded tone with two suffixes', 'embedded:a.hvp#A', 'embedded:a.hvp#B', true],
    ['different files', 'a.hvp', 'b.hvp', false],
    ['no file at all', null, null, false],
  ])('links tones from %s', (_what, upperPath, lowerPath, linked) => {
    bank().markToneLoaded('upper', { name: 'U', path: upperPath });
    bank().markToneLoaded('lower', { name: 'L', path: lowerPath });
    expect(AreTonesLinked(bank())).toBe(linked);
  });

  it('the edited mark follows the values and the bank, and its view renders only when it flips', () => {
    bank().markPatchLoaded(kBrass, kBrass, kBrass);
    let renders = 0;
    const { result } = renderHook(() => {
      renders++;
      return useIsPatchModified();
    });
    const start = renders;
    const host = useParamStore.getState();
    const cutoff = values()[P.VCFCutoff]!;
    // A parameter outside the patch (the learned CCs, oversampling) leaves the mark as it is.
    act(() => host.setFromHost(P.GlobalOversampling, 0.5));
    act(() => host.setFromHost(200, 0.5));
    expect([result.current, renders - start]).toEqual([false, 0]);
    // Automation: the first change marks the patch, the next ones render nothing more.
    act(() => host.setFromHost(P.VCFCutoff, 0.1));
    act(() => host.setFromHost(P.VCFCutoff, 0.2));
    act(() => host.setManyFromHost(new Map([[P.VCFCutoff, 0.3], [P.LowerBendRange, 0.9]])));
    expect([result.current, renders - start]).toEqual([true, 1]);
    // Back where the patch had them: unmarked.
    act(() => host.setManyFromHost(new Map([[P.VCFCutoff, cutoff], [P.LowerBendRange, 0.16]])));
    expect(result.current).toBe(IsPatchModified(bank(), values()));
    act(() => host.setFromHost(P.LowerBendRange, values()[P.LowerBendRange]! + 0.5));
    expect(result.current).toBe(true);
    // Saving the patch takes the values as they are: unmarked by the bank alone.
    act(() => bank().markPatchSaved(kBrass));
    expect(result.current).toBe(false);
  });

  it('unlinks tones whose loaded values differ', () => {
    bank().markToneLoaded('upper', kBrass);
    useParamStore.getState().setFromHost(P.VCFCutoff + 49, 0.1);
    bank().markToneLoaded('lower', kBrass);
    expect(AreTonesLinked(bank())).toBe(false);
  });
});

describe('bank actions', () => {
  it('takes the current values as the baseline only when no bank state gave one', () => {
    bank().captureBaselineIfEmpty();
    expect(Object.keys(bank().loadedPerfParams)).toHaveLength(kPerformanceSet.length);
    expect(Object.keys(bank().loadedPatchUpperToneParams)).toHaveLength(kUpperToneSet.length);
    const before = bank().loadedPerfParams;
    useParamStore.getState().setFromHost(P.KeyMode, 1);
    bank().captureBaselineIfEmpty();
    expect(bank().loadedPerfParams).toBe(before);
  });

  it('names an unsaved patch by its trimmed name and ignores an empty one', () => {
    bank().savePatchAs('  Lead 2 ');
    expect(bank().patch).toEqual({ name: 'Lead 2', path: null });
    bank().savePatchAs('   ');
    expect(bank().patch.name).toBe('Lead 2');
  });

  it('shows a tone badge for 6200 ms, a newer one restarting the time', () => {
    vi.useFakeTimers();
    bank().flashToneBadge('upper', 'Brass', 'upper');
    vi.advanceTimersByTime(kToneBadgeMs - 1000);
    bank().flashToneBadge('upper', 'Strings', 'lower');
    vi.advanceTimersByTime(kToneBadgeMs - 1);
    expect(bank().toneBadgeUpper).toMatchObject({ name: 'Strings', source: 'lower', seq: 2 });
    vi.advanceTimersByTime(1);
    expect(bank().toneBadgeUpper).toBeNull();
  });

  it('expands in steps: hide, render the lower tone after 180 ms, show both two frames later', () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame'] });
    const frame = () => vi.advanceTimersToNextFrame();
    bank().setExpandedTones(true);
    expect(bank()).toMatchObject({ upperHidden: true, renderedLower: false, expandedTones: false });
    vi.advanceTimersByTime(180);
    expect(bank()).toMatchObject({ renderedLower: true, expandedTones: false });
    frame();
    frame();
    expect(bank()).toMatchObject({ upperHidden: false, renderedLower: true, expandedTones: true });
    expect(sentDocs().map((d) => d.expandedTones)).toEqual([true]);

    bank().setExpandedTones(false);
    expect(bank()).toMatchObject({ expandedTones: false, renderedLower: true });
    vi.advanceTimersByTime(200);
    expect(bank().upperHidden).toBe(true);
    // Expanding again before the lower tone stops rendering cancels the collapse's last steps.
    bank().setExpandedTones(true);
    expect(bank()).toMatchObject({ expandedTones: true, upperHidden: false, renderedLower: true });
    vi.advanceTimersByTime(1000);
    frame();
    frame();
    expect(bank()).toMatchObject({ expandedTones: true, upperHidden: false, renderedLower: true });
  });

  it('cancels a pending expansion when a restore arrives', () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame'] });
    bank().setExpandedTones(true);
    RestoreBankState(JSON.stringify({ expandedTones: false }), kTall);
    vi.advanceTimersByTime(1000);
    vi.advanceTimersToNextFrame();
    vi.advanceTimersToNextFrame();
    expect(bank()).toMatchObject({ expandedTones: false, renderedLower: false, upperHidden: false });
  });
});
