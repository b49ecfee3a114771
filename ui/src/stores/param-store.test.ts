import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import schema from '../params/fixtures/param-schema.json';
import { Counterpart, kUpperCommonAndLfo2Sync, P } from '../params/param-ids';
import { InstallFakeHost, type FakeHost } from '../testing/fake-host';
import { kInitialBankState, useBankStore } from './bank-store';
import { HostRealValue, SubscribeParams, useParamStore } from './param-store';
import { CopyToneToOtherSide, InstallToneMirroring } from './tone-mirroring';

const initialParams = useParamStore.getState();
const kSplit1 = 2 / 3;
let host: FakeHost;
let removeMirroring: () => void;

beforeEach(() => {
  useParamStore.setState(initialParams, true);
  useBankStore.setState(kInitialBankState);
  host = InstallFakeHost();
  removeMirroring = InstallToneMirroring();
  useParamStore.getState().registerParams(schema as unknown[]);
});
afterEach(() => {
  removeMirroring();
  host.remove();
});

describe('parameter store', () => {
  it('registers the dumped schema with the native side’s normalized defaults', () => {
    const s = useParamStore.getState();
    expect(Object.keys(s.metas)).toHaveLength(396);
    expect(s.values[P.Env1Decay]).toBeCloseTo(0.5105568362987465, 15); // not 0.422 through its read-out curve
    expect(s.realValues[P.Env1Decay]).toBe(200);
    expect(s.values[P.VCFCutoff]).toBeCloseTo(0.7215047647239513, 15);
    expect(s.values[P.MasterVolume]).toBeCloseTo(0.6, 15);
    expect(HostRealValue(s, P.VCFCutoff)).toBeUndefined();
  });

  it('sends a user change and recomputes its real value', () => {
    useParamStore.getState().setFromUI(P.VCFCutoff, 0.5);
    const s = useParamStore.getState();
    expect(s.values[P.VCFCutoff]).toBe(0.5);
    expect(s.realValues[P.VCFCutoff]).toBeCloseTo(548.75, 9);
    expect(s.lastChangeSource).toBe('user');
    expect(host.paramTrace()).toEqual(['SPVFUI 29 0.5']);
  });

  it('clamps what it sends and ignores values that are not numbers', () => {
    const s = useParamStore.getState();
    s.setFromUI(P.VCFResonance, 1.4, 'wheel');
    s.setFromUI(P.VCFResonance, Number.NaN);
    s.setFromUI(-1, 0.5);
    expect(host.paramTrace()).toEqual(['SPVFUI 30 1']);
    expect(useParamStore.getState().lastChangeSource).toBe('wheel');
  });

  it('brackets a complete change in a gesture', () => {
    useParamStore.getState().setAsGesture(P.VCO1Wave, 2 / 3);
    expect(host.paramTrace()).toEqual(['BPCFUI 22', `SPVFUI 22 ${2 / 3}`, 'EPCFUI 22']);
  });

  it('keeps the host’s real value until the page converts a newer value itself', () => {
    const s = useParamStore.getState();
    s.setRealValueFromHost(P.VCFCutoff, 4000);
    expect(HostRealValue(useParamStore.getState(), P.VCFCutoff)).toBe(4000);
    s.setFromHost(P.VCFCutoff, 0.5);
    expect(HostRealValue(useParamStore.getState(), P.VCFCutoff)).toBeUndefined();
    expect(useParamStore.getState().realValues[P.VCFCutoff]).toBeCloseTo(548.75, 9);
  });
});

describe('views that follow their own parameters', () => {
  // Listeners of three views: the cutoff, the resonance, and a panel showing both.
  function Follow() {
    const woken: string[] = [];
    const stops = [
      SubscribeParams([P.VCFCutoff], () => woken.push('cutoff')),
      SubscribeParams([P.VCFResonance], () => woken.push('resonance')),
      SubscribeParams([P.VCFCutoff, P.VCFResonance], () => woken.push('panel')),
    ];
    return { woken, stop: () => stops.forEach((s) => s()) };
  }

  it.each([
    ['a host value', () => useParamStore.getState().setFromHost(P.VCFCutoff, 0.3), ['cutoff', 'panel']],
    ['a host plain value', () => useParamStore.getState().setRealValueFromHost(P.VCFResonance, 2), ['resonance', 'panel']],
    ['the page’s own change', () => useParamStore.getState().setFromUIRaw(P.VCFResonance, 0.3), ['resonance', 'panel']],
    ['a parameter none of them shows', () => useParamStore.getState().setFromHost(P.VCFCutoff + 49, 0.3), []],
    ['several values at once, the panel once', () => useParamStore.getState().setManyFromHost(new Map([[P.VCFCutoff, 0.1], [P.VCFResonance, 0.2]])), ['cutoff', 'resonance', 'panel']],
    ['plain values of others', () => useParamStore.getState().setManyRealValuesFromHost(new Map([[P.MasterTune, 1], [200, 64]])), []],
    ['a new schema', () => useParamStore.getState().registerParams(schema as unknown[]), ['cutoff', 'resonance', 'panel']],
    ['an update from elsewhere', () => useParamStore.setState({ isInitialized: true }), ['cutoff', 'resonance', 'panel']],
  ])('%s wakes the views it concerns', (_what, update, expected) => {
    const follow = Follow();
    update();
    follow.stop();
    expect(follow.woken.sort()).toEqual([...expected].sort());
  });

  it('a removed view is woken no more', () => {
    const follow = Follow();
    follow.stop();
    useParamStore.getState().setFromHost(P.VCFCutoff, 0.3);
    expect(follow.woken).toEqual([]);
  });
});

describe('Upper/Lower mirroring', () => {
  const values = () => useParamStore.getState().values;
  const setKeyMode = (v: number) => useParamStore.getState().setFromUI(P.KeyMode, v);

  it('in Whole mode moves the lower common setting with the upper one, both ways', () => {
    host.clear();
    useParamStore.getState().setFromUI(P.BendRange, 0.8);
    expect(values()[P.LowerBendRange]).toBe(0.8);
    useParamStore.getState().setFromUI(P.LowerLFO2SyncDiv, 0.25);
    expect(values()[P.LFO2SyncDiv]).toBe(0.25);
    expect(host.paramTrace()).toEqual([
      'SPVFUI 11 0.8', 'SPVFUI 175 0.8', 'SPVFUI 188 0.25', 'SPVFUI 186 0.25',
    ]);
  });

  it('in Split-1 leaves the other side alone unless the tones are linked', () => {
    setKeyMode(kSplit1);
    useParamStore.getState().setFromUI(P.BendRange, 0.8);
    useParamStore.getState().setFromUI(P.VCFCutoff, 0.3);
    expect(values()[P.LowerBendRange]).toBeCloseTo(0.16, 12);
    expect(values()[P.VCFCutoff + 49]).toBeCloseTo(0.7215047647239513, 12);
  });

  it('switching to Whole copies the differing common settings to the lower side', () => {
    setKeyMode(kSplit1);
    useParamStore.getState().setFromUI(P.OctaveShift, 1);
    useParamStore.getState().setFromUI(P.LFO2SyncOn, 1);
    host.clear();
    setKeyMode(0);
    expect(host.paramTrace()).toEqual(['SPVFUI 3 0', 'SPVFUI 170 1', 'SPVFUI 187 1']);
    for (const i of kUpperCommonAndLfo2Sync) expect(values()[Counterpart(i)!]).toBe(values()[i]);
  });

  it('links two sides loaded from the same tone file until the link is switched off', () => {
    setKeyMode(kSplit1);
    const ref = { name: 'Brass', path: 'tones/brass.hvp#A' };
    useBankStore.getState().markToneLoaded('upper', ref);
    useBankStore.getState().markToneLoaded('lower', ref);
    useParamStore.getState().setFromUI(P.VCFCutoff + 49, 0.4);
    expect(values()[P.VCFCutoff]).toBe(0.4);
    useParamStore.getState().setFromUI(P.LFO1SyncDiv, 0.5); // LFO-1 sync belongs to the tone
    expect(values()[P.LowerLFO1SyncDiv]).toBe(0.5);

    useBankStore.getState().toggleLink();
    useParamStore.getState().setFromUI(P.VCFCutoff, 0.9);
    expect(values()[P.VCFCutoff + 49]).toBe(0.4);
  });

  it('copies a whole tone with its common block and LFO-2 sync, sending only what differs', () => {
    const s = useParamStore.getState();
    s.setFromUIRaw(P.VCFCutoff, 0.2);
    s.setFromUIRaw(P.VCO2RangeSemi, 0.75);
    s.setFromUIRaw(P.UnisonDetune, 0.3);
    s.setFromUIRaw(P.LFO2SyncOn, 1);
    host.clear();
    CopyToneToOtherSide('upper');
    expect(host.paramTrace()).toEqual(['SPVFUI 78 0.2', 'SPVFUI 196 0.75', 'SPVFUI 172 0.3', 'SPVFUI 187 1']);
  });
});
