import { afterEach, expect, it } from 'vitest';
import { kInitialBankState, useBankStore } from './bank-store';
import { InstallLayoutTracking, UiScale, useLayoutStore } from './layout-store';

afterEach(() => useBankStore.setState(kInitialBankState));

it.each([
  // [width, height, lower rendered, scale]
  [1180, 760, false, 0.8], // default size: limited by the width (240 / 300)
  [1240, 760, false, 1],
  [1780, 1000, false, Math.min(840 / 300, 296 / 56)],
  [1780, 1000, true, 296 / 376],
  [910, 650, false, -54 / 280], // short: (650 - 704) / max(56, 280), below the width's -0.1
  [1500, 600, false, -104 / 280],
  [1500, 300, true, -1], // never below -1
])('%d x %d (lower rendered: %s) scales by %d', (width, height, lower, scale) => {
  expect(UiScale(width, height, lower)).toBeCloseTo(scale, 12);
});

it('follows the window and the rendering of the lower tone', () => {
  const stop = InstallLayoutTracking(window);
  window.innerWidth = 1780;
  window.innerHeight = 1000;
  useBankStore.setState({ renderedLower: true });
  expect(useLayoutStore.getState()).toMatchObject({ viewportWidth: 1780, isNarrowBreakpoint: false });
  expect(useLayoutStore.getState().uiScale).toBeCloseTo(296 / 376, 12);
  stop();
});
