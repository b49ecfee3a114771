import { expect, it, vi } from 'vitest';
import { InstallVisibilityReport } from './visibility-report';

it('reports the visibility at start and at each change, once per state', () => {
  let state: DocumentVisibilityState = 'visible';
  const spy = vi.spyOn(document, 'visibilityState', 'get').mockImplementation(() => state);
  const report = vi.fn();
  const stop = InstallVisibilityReport(document, report);
  const change = (next: DocumentVisibilityState) => {
    state = next;
    document.dispatchEvent(new Event('visibilitychange'));
  };
  change('hidden');
  change('hidden');
  change('visible');
  expect(report.mock.calls).toEqual([['visible'], ['hidden'], ['visible']]);
  stop();
  change('hidden');
  expect(report).toHaveBeenCalledTimes(3);
  spy.mockRestore();
});
