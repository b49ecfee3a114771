import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { kInvalidInputMessage, kRequiredInputMessage, useDialogStore } from '../stores/dialog-store';
import { AppDialog } from './app-dialog';

afterEach(() => {
  act(() => useDialogStore.getState().handleClose(null));
  cleanup();
});

function Show(options: Parameters<ReturnType<typeof useDialogStore.getState>['showDialog']>[0]) {
  let result!: Promise<string | null>;
  act(() => {
    result = useDialogStore.getState().showDialog(options);
  });
  return result;
}

describe('dialog', () => {
  it('resolves with the clicked button and shows the text with its line breaks', async () => {
    render(<AppDialog />);
    const result = Show({ title: 'MKS-80 bulk dump received', content: 'Line 1\nLine 2', primaryButton: 'Patch files (.hvp)', secondaryButton: 'Cancel' });
    expect(screen.getByText(/Line 1/).textContent).toBe('Line 1\nLine 2');
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    await expect(result).resolves.toBe('Cancel');
    expect(useDialogStore.getState().isOpen).toBe(false);
  });

  it('confirms the primary button with Enter, OK by default', async () => {
    render(<AppDialog />);
    const result = Show({ title: 'Preset error', content: 'Invalid patch path' });
    fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Enter' });
    await expect(result).resolves.toBe('OK');
  });

  it('answers null when a newer dialog replaces an open one', async () => {
    render(<AppDialog />);
    const first = Show({ title: 'one' });
    Show({ title: 'two' });
    await expect(first).resolves.toBeNull();
    expect(screen.getByText('two')).toBeTruthy();
  });

  it('accepts input only once it is valid', async () => {
    render(<AppDialog />);
    const result = Show({
      title: 'Save as',
      input: {
        required: true,
        defaultValue: '',
        validate: (t) => {
          if (t === 'boom') throw new Error('validator failed');
          return t.includes('/') ? 'No slashes' : null;
        },
      },
      primaryButton: 'Save',
    });
    const field = screen.getByRole('textbox');
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(screen.getByText(kRequiredInputMessage)).toBeTruthy();
    fireEvent.change(field, { target: { value: 'a/b' } });
    expect(screen.getByText('No slashes')).toBeTruthy();
    fireEvent.change(field, { target: { value: 'boom' } });
    expect(screen.getByText(kInvalidInputMessage)).toBeTruthy();
    fireEvent.change(field, { target: { value: 'Lead 2' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    await expect(result).resolves.toBe('Lead 2');
  });
});
