import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { act, cleanup, render } from '@testing-library/react';
import schema from '../../../params/fixtures/param-schema.json';
import { P } from '../../../params/param-ids';
import { useMeterStore } from '../../../stores/meter-store';
import { useParamStore } from '../../../stores/param-store';
import { InstallFakeHost, type FakeHost } from '../../../testing/fake-host';
import { InstrumentEditor } from './instrument-editor';

const initialParams = useParamStore.getState();
let host: FakeHost;

beforeEach(() => {
  useParamStore.setState(initialParams, true);
  host = InstallFakeHost();
  useParamStore.getState().registerParams(schema as unknown[]);
});
afterEach(() => {
  cleanup();
  host.remove();
  delete window.__hlvRenderCounts;
});

// The views a change re-rendered.
function RenderedBy(change: () => void): string[] {
  window.__hlvRenderCounts = {};
  act(change);
  return Object.keys(window.__hlvRenderCounts).sort();
}

describe('instrument editor', { timeout: 60000 }, () => {
  it('draws only the control a value reaches, renders no view for it, and nothing on a meter tick', () => {
    const { container } = render(<InstrumentEditor />);
    const readout = container.querySelector<HTMLElement>(`[data-testid="readout-${P.VCFCutoff}"]`)!;
    const carriage = container.querySelector<HTMLElement>(`[data-testid="param-${P.VCFCutoff}"] .hlv-fader-carriage`)!;
    const before = [readout.textContent, carriage.style.transform];
    expect(RenderedBy(() => useParamStore.getState().setFromHost(P.VCFCutoff, 0.3))).toEqual([`fader-draw:${P.VCFCutoff}`]);
    expect([readout.textContent, carriage.style.transform]).not.toEqual(before);
    expect(carriage.style.transform).toBe('translateY(70.000%)');
    expect(RenderedBy(() => useParamStore.getState().setFromUI(P.LFO1Rate, 0.4))).toEqual([`fader-draw:${P.LFO1Rate}`]);
    // The bars follow their levels outside React.
    const cover = container.querySelector<HTMLElement>('[data-testid="meter-0"] .hlv-meter-cover')!;
    const height = cover.style.height;
    expect(RenderedBy(() => useMeterStore.getState().updateMeter(0, -12))).toEqual([]);
    expect(cover.style.height).not.toBe(height);
  });

  it('names every focusable control and shows its read-out as value text', () => {
    const { container } = render(<InstrumentEditor />);
    const sliders = Array.from(container.querySelectorAll<HTMLElement>('[role="slider"]'));
    expect(sliders.length).toBeGreaterThan(40);
    for (const s of sliders) {
      expect(s.getAttribute('aria-label'), s.outerHTML.slice(0, 80)).toMatch(/\S/);
      expect(s.getAttribute('aria-valuetext'), s.getAttribute('aria-label')!).toMatch(/\S/);
    }
    expect(container.querySelector(`[data-testid="param-${P.VCFCutoff}"] [role="slider"]`)?.getAttribute('aria-label')).toBe('Upper VCF Cutoff');
  });
});
