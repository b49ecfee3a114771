import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act } from '@testing-library/react';
import { CreateBridge, EncodeUtf8Base64, UiMessageTag, type Bridge, type HostFunctions } from '../bridge';
import { useParamStore } from '../stores/param-store';
import { useVariantStore } from '../stores/variant-store';
import { Boot, type BootResult } from './boot';

type AnyWin = Window & Record<string, unknown> & HostFunctions;

const initialParams = useParamStore.getState();
const initialVariant = useVariantStore.getState();

// Each case renders the whole editor in jsdom: slow on a loaded machine.
describe('boot', { timeout: 60000 }, () => {
  let booted: BootResult | null = null;

  beforeEach(() => {
    vi.useFakeTimers();
    // The update notice asks the maker's service; these tests stay offline.
    vi.stubGlobal('fetch', vi.fn(async () => {
      throw new TypeError('offline');
    }));
    document.body.innerHTML = '<div id="root"></div><div id="splash"></div>';
    useParamStore.setState(initialParams, true);
    useVariantStore.setState(initialVariant, true);
    delete (window as { __hlvRendered?: boolean }).__hlvRendered;
  });
  afterEach(() => {
    if (booted) {
      booted.stopHandshake();
      act(() => booted!.root.unmount());
    }
    booted = null;
    vi.useRealTimers();
    vi.unstubAllGlobals();
    delete (window as unknown as AnyWin).webkit;
  });

  async function BootWith(bridge: Bridge) {
    await act(async () => {
      booted = await Boot(window, bridge);
    });
    await act(async () => {
      vi.advanceTimersByTime(40); // a full render is marked two animation frames later
    });
  }

  it('renders the editor at once and asks nothing without a host', async () => {
    const bridge = CreateBridge(window);
    const requestInit = vi.spyOn(bridge, 'requestInit');
    await BootWith(bridge);
    expect(document.querySelector('[data-testid="instrument-shell"]')).not.toBeNull();
    expect(document.querySelector('[data-testid="schema-state"]')?.textContent).toBe(
      'waiting for parameter schema from host...',
    );
    expect(document.getElementById('splash')?.classList.contains('hidden')).toBe(true);
    vi.advanceTimersByTime(5000);
    expect(requestInit).not.toHaveBeenCalled();
  });

  it('asks the host for its state and shows the editor once the host has answered', async () => {
    const posted: string[] = [];
    (window as unknown as AnyWin).webkit = { messageHandlers: { callback: { postMessage: (m: string) => posted.push(m) } } };
    await BootWith(CreateBridge(window));
    const requests = () => posted.filter((m) => JSON.parse(m).msgTag === UiMessageTag.RequestInit).length;
    expect(requests()).toBe(1);
    expect(document.querySelector('[data-testid="variant-pending"]')).not.toBeNull();

    act(() => vi.advanceTimersByTime(1000));
    expect(requests()).toBe(3);
    // The loading splash stays until the panels can show the host's values.
    expect(document.getElementById('splash')?.classList.contains('hidden')).toBe(false);

    const win = window as unknown as AnyWin;
    act(() => {
      win.SAMFD(-1, 0, EncodeUtf8Base64(JSON.stringify({
        id: 'params',
        params: [{ id: 0, name: 'Master', type: 'float', min: -60, max: 6, default: 0 }],
      })));
      win.SAMFD(UiMessageTag.PluginVariant, 6, EncodeUtf8Base64('synth'));
      win.SPVFD(0, 0.5);
    });
    act(() => vi.advanceTimersByTime(5000));
    expect(requests()).toBe(3);
    expect(document.querySelector('[data-testid="schema-state"]')).toBeNull();
    expect(document.querySelector('[data-testid="instrument-shell"]')).not.toBeNull();
    expect(useParamStore.getState().values[0]).toBe(0.5);
    expect(document.getElementById('splash')?.classList.contains('hidden')).toBe(true);
  });

  it('shows the instrument after 2 s without a variant, and the effect editor when one arrives later', async () => {
    (window as unknown as AnyWin).webkit = { messageHandlers: { callback: { postMessage: () => {} } } };
    await BootWith(CreateBridge(window));
    act(() => vi.advanceTimersByTime(1950)); // 1990 ms since the render
    expect(document.querySelector('[data-testid="variant-pending"]')).not.toBeNull();
    act(() => vi.advanceTimersByTime(10));
    expect(document.querySelector('[data-testid="instrument-shell"]')).not.toBeNull();
    act(() => vi.advanceTimersByTime(1000));
    act(() => (window as unknown as AnyWin).SAMFD(UiMessageTag.PluginVariant, 3, EncodeUtf8Base64('fx')));
    expect(document.querySelector('[data-testid="effect-shell"]')).not.toBeNull();
  });

  it('fails with a clear error when the root element is missing', async () => {
    document.body.innerHTML = '';
    await expect(Boot(window, CreateBridge(window))).rejects.toThrow('root element not found');
  });
});
