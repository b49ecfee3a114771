import { expect, it } from 'vitest';
import { InstallLayoutTracking, useLayoutStore } from './layout-store';

it('follows the window once per animation frame', async () => {
  window.innerWidth = 1780;
  window.innerHeight = 1000;
  const stop = InstallLayoutTracking(window);
  expect(useLayoutStore.getState()).toMatchObject({ viewportWidth: 1780, viewportHeight: 1000, isNarrowBreakpoint: false });
  window.innerWidth = 910;
  window.innerHeight = 650;
  window.dispatchEvent(new Event('resize'));
  window.dispatchEvent(new Event('resize'));
  await new Promise((resolve) => requestAnimationFrame(resolve));
  expect(useLayoutStore.getState()).toMatchObject({ viewportWidth: 910, viewportHeight: 650, isNarrowBreakpoint: true });
  stop();
});
