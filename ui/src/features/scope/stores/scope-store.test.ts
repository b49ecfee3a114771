import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { UiMessageTag } from '../../../bridge';
import { useUiPrefsStore } from '../../../stores/ui-prefs-store';
import { DefaultPrefs } from '../../../stores/ui-prefs-validate';
import { InstallFakeHost, type FakeHost } from '../../../testing/fake-host';
import { kScopeMagic } from '../scope-packet';
import type { ScopeReadout } from '../scope-readout';
import {
  HandleScopeFrame,
  InstallScopeConfigSync,
  OfferReadout,
  RegisterScopeCanvas,
  ResetScopeViewForTests,
  useScopeStore,
} from './scope-store';

let host: FakeHost;
let stopSync: () => void;

beforeEach(() => {
  useUiPrefsStore.setState(DefaultPrefs(['en-US']));
  ResetScopeViewForTests();
  host = InstallFakeHost();
  stopSync = InstallScopeConfigSync();
});
afterEach(() => {
  stopSync();
  host.remove();
  vi.useRealTimers();
});

const setScope = (update: Parameters<ReturnType<typeof useUiPrefsStore.getState>['setScopePrefs']>[0]) =>
  useUiPrefsStore.getState().setScopePrefs(update);

function FrameBytes(freqHz: number, magic = kScopeMagic): Uint8Array {
  const bytes = new Uint8Array(36 + 8 * 4);
  const view = new DataView(bytes.buffer);
  view.setUint32(0, magic, true);
  view.setUint8(6, 1);
  view.setUint16(8, 4, true);
  view.setFloat32(12, freqHz, true);
  view.setFloat32(16, 0.02, true);
  view.setFloat32(20, 0.5, true);
  return bytes;
}

describe('ScopeConfig to the host', () => {
  it('is active only with a mounted canvas on the scope face and HOLD off, each text sent once', () => {
    setScope({ view: 'scope' }); // no canvas yet
    const unmount = RegisterScopeCanvas(() => {});
    useScopeStore.getState().setFrozen(true);
    useScopeStore.getState().setFrozen(false);
    setScope({ mode: 'env', envSeconds: 5, source: 'post' });
    setScope({ waveScale: 'fixed' }); // drawing only: the same text
    unmount();
    expect(host.texts(UiMessageTag.ScopeConfig)).toEqual([
      '{"active":false,"mode":"wave","source":"pre","cycles":2,"envSeconds":2}',
      '{"active":true,"mode":"wave","source":"pre","cycles":2,"envSeconds":2}',
      '{"active":false,"mode":"wave","source":"pre","cycles":2,"envSeconds":2}',
      '{"active":true,"mode":"wave","source":"pre","cycles":2,"envSeconds":2}',
      '{"active":true,"mode":"env","source":"post","cycles":2,"envSeconds":5}',
      '{"active":false,"mode":"env","source":"post","cycles":2,"envSeconds":5}',
    ]);
  });

  it('switching to the effect chain sends active false once, back to the scope the settings with true', () => {
    setScope({ view: 'scope', cycles: 4 });
    const unmount = RegisterScopeCanvas(() => {});
    host.clear();
    setScope({ view: 'fx' });
    unmount(); // the face goes after its wipe
    expect(host.texts(UiMessageTag.ScopeConfig)).toEqual([
      '{"active":false,"mode":"wave","source":"pre","cycles":4,"envSeconds":2}',
    ]);
    host.clear();
    setScope({ view: 'scope' });
    RegisterScopeCanvas(() => {});
    expect(host.texts(UiMessageTag.ScopeConfig)).toEqual([
      '{"active":true,"mode":"wave","source":"pre","cycles":4,"envSeconds":2}',
    ]);
  });

  it('unmounting clears HOLD, and without a host nothing is sent', () => {
    setScope({ view: 'scope' });
    const unmount = RegisterScopeCanvas(() => {});
    useScopeStore.getState().setFrozen(true);
    unmount();
    expect(useScopeStore.getState()).toMatchObject({ frozen: false, mounted: false });
    host.remove();
    host.clear();
    RegisterScopeCanvas(() => {});
    expect(host.messages()).toEqual([]);
  });
});

describe('frames from the host', () => {
  it('reach every canvas and the read-out, and are dropped while HOLD is on or malformed', () => {
    const a = vi.fn();
    const b = vi.fn();
    RegisterScopeCanvas(a);
    RegisterScopeCanvas(b);
    HandleScopeFrame(FrameBytes(440));
    expect(a).toHaveBeenCalledTimes(1);
    expect(b.mock.calls[0][0]).toMatchObject({ status: 'locked', freqHz: 440 });
    expect(useScopeStore.getState().readout).toEqual({ freqHz: 440, peak: 0.5, status: 'locked', windowSeconds: 0.02 });
    useScopeStore.getState().setFrozen(true);
    HandleScopeFrame(FrameBytes(220));
    useScopeStore.getState().setFrozen(false);
    HandleScopeFrame(FrameBytes(110, 0x12345678));
    HandleScopeFrame(new Uint8Array(10));
    expect(a).toHaveBeenCalledTimes(1);
  });

  it('a stored cycles 3 and envSeconds 3 fall back to 2 and 2', () => {
    useUiPrefsStore.getState().hydrateFromHost('{"scope":{"view":"scope","cycles":3,"envSeconds":3,"mode":"env"}}');
    expect(useUiPrefsStore.getState().scope).toMatchObject({ view: 'scope', mode: 'env', cycles: 2, envSeconds: 2 });
  });
});

describe('the read-out', () => {
  const R = (freqHz: number, peak = 0.5): ScopeReadout => ({ freqHz, peak, status: 'locked', windowSeconds: 0.02083333 });

  it('changes at most once per 100 ms, to the newest values, rounded', () => {
    vi.useFakeTimers();
    ResetScopeViewForTests();
    const changes = vi.fn();
    const stop = useScopeStore.subscribe((s) => changes(s.readout));
    OfferReadout(R(440.1234, 0.12345));
    expect(changes).toHaveBeenLastCalledWith({ freqHz: 440.12, peak: 0.123, status: 'locked', windowSeconds: 0.0208 });
    vi.advanceTimersByTime(30);
    OfferReadout(R(441));
    vi.advanceTimersByTime(20);
    OfferReadout(R(442));
    vi.advanceTimersByTime(49);
    expect(changes).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(1); // 100 ms after the first
    expect(changes).toHaveBeenCalledTimes(2);
    expect(changes).toHaveBeenLastCalledWith(expect.objectContaining({ freqHz: 442 }));
    // The same rounded values change nothing.
    vi.advanceTimersByTime(500);
    OfferReadout(R(442.001));
    vi.advanceTimersByTime(500);
    expect(changes).toHaveBeenCalledTimes(2);
    stop();
  });
});
