import { fireEvent, render, screen } from '@testing-library/react';
import Tooltip from '@mui/material/Tooltip';
import { afterEach, expect, it } from 'vitest';
import { InstallLeaveHidesTooltips } from './leave-hides-tooltips';

let stop = () => {};
afterEach(() => stop());

it('hides the open tooltips at once when the pointer leaves the page, not when it moves within', async () => {
  stop = InstallLeaveHidesTooltips(document);
  render(
    <>
      <Tooltip title="Copy this module's parameters" enterDelay={0}>
        <button type="button">copy</button>
      </Tooltip>
      <span>elsewhere</span>
    </>,
  );
  const button = screen.getByText('copy');
  fireEvent.mouseOver(button);
  const tip = await screen.findByRole('tooltip');
  // Within the page a tooltip fades as it always did.
  fireEvent.mouseOut(button, { relatedTarget: screen.getByText('elsewhere') });
  expect(tip.hasAttribute('data-dropped')).toBe(false);
  fireEvent.mouseOver(button);
  const again = await screen.findByRole('tooltip');
  fireEvent.mouseOut(button, { relatedTarget: null });
  expect(again.hasAttribute('data-dropped')).toBe(true);
  // Back over the page: a tooltip still closing may open again.
  fireEvent.mouseOver(button);
  expect(again.hasAttribute('data-dropped')).toBe(false);
});
