import { afterEach, describe, expect, it } from 'vitest';
import { act, cleanup, render } from '@testing-library/react';
import type { ScopeReadout } from '../scope-readout';
import { ResetScopeViewForTests, useScopeStore } from '../stores/scope-store';
import { ScopeReadoutLine } from './scope-readout-line';

const Locked = (freqHz: number, peak: number): ScopeReadout => ({ freqHz, peak, status: 'locked', windowSeconds: 2 / freqHz });

describe('the scope read-out', () => {
  afterEach(() => {
    cleanup();
    delete window.__hlvRenderCounts;
    ResetScopeViewForTests();
  });

  it('renders again only when one of its texts changes', () => {
    const { getByTestId } = render(<ScopeReadoutLine />);
    act(() => useScopeStore.setState({ readout: Locked(440, 0.5) }));
    expect(getByTestId('scope-readout').textContent).toBe('A4 ±0¢  440.0 Hz');
    window.__hlvRenderCounts = {};
    // A drift the texts do not show: 440.02 Hz reads 440.0 Hz and +0¢, 0.501 reads -6.0 dB.
    act(() => useScopeStore.setState({ readout: Locked(440.02, 0.501) }));
    expect(window.__hlvRenderCounts).toEqual({});
    act(() => useScopeStore.setState({ readout: Locked(440.2, 0.501) }));
    expect(getByTestId('scope-readout').textContent).toBe('A4 +1¢  440.2 Hz');
    act(() => useScopeStore.setState({ readout: Locked(440.2, 0.25) }));
    expect(getByTestId('scope-peak').textContent).toBe('-12.0 dB');
    expect(window.__hlvRenderCounts).toEqual({ 'scope-readout': 2 });
  });
});
