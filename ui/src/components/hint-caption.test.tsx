import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { P } from '../params/param-ids';
import { useHintStore } from '../stores/hint-store';
import { useUiPrefsStore } from '../stores/ui-prefs-store';
import { DefaultPrefs } from '../stores/ui-prefs-validate';
import { HintCaption } from './hint-caption';

beforeEach(() => {
  useUiPrefsStore.setState(DefaultPrefs(['en']));
  useHintStore.setState({ openHints: 0 });
});
afterEach(cleanup);

describe('hint caption', () => {
  it('opens the hint below the caption without the click reaching the control', () => {
    const control = vi.fn();
    render(
      <div onClick={control}>
        <HintCaption hint={P.VCFCutoff + 49}>VCF</HintCaption>
      </div>,
    );
    fireEvent.click(screen.getByText('VCF'));
    expect(control).not.toHaveBeenCalled();
    const popover = screen.getByTestId('hint-popover');
    expect(popover.querySelector('h2')?.textContent).toBe('VCF Cutoff'); // the Lower tone shows the Upper hint
    expect(useHintStore.getState().openHints).toBe(1);
  });

  it('follows the language while open and closes on a click', () => {
    render(<HintCaption hint={P.KeyMode}>KEY MODE</HintCaption>);
    fireEvent.click(screen.getByText('KEY MODE'));
    expect(screen.getByTestId('hint-popover').textContent).toContain('Split-1');
    act(() => useUiPrefsStore.getState().setLang('ja'));
    expect(screen.getByTestId('hint-popover').querySelector('h2')?.textContent).toBe('キーモード');
    fireEvent.click(screen.getByTestId('hint-popover'));
    expect(useHintStore.getState().openHints).toBe(0);
  });

  it('is plain text without a hint', () => {
    render(
      <>
        <span>
          <HintCaption hint={P.LFO1SyncOn}>SYNC</HintCaption>
        </span>
        <span>
          <HintCaption>RATE</HintCaption>
        </span>
      </>,
    );
    for (const text of ['SYNC', 'RATE']) {
      fireEvent.click(screen.getByText(text));
      expect(screen.getByText(text).closest('[data-hint-caption]')).toBeNull();
    }
    expect(screen.queryByTestId('hint-popover')).toBeNull();
  });

  it('lowers the counter when an open hint goes away', () => {
    const { unmount } = render(<HintCaption hint="fx.delay.tone">TONE</HintCaption>);
    fireEvent.click(screen.getByText('TONE'));
    expect(useHintStore.getState().openHints).toBe(1);
    unmount();
    expect(useHintStore.getState().openHints).toBe(0);
  });
});
