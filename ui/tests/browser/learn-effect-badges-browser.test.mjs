// The MIDI-learn badges of the effect chain in Chromium against a fake host, with every effect
// type loaded over the five slots and each slot's knobs shown in turn, at the default and the
// minimum size in both languages: no badge over a slot's tile (dot, name, menu button), a
// caption, a choice, a dial or another badge; each by its own control inside the panel.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { LaunchContext, OpenSynthEditor, samfd } from './support.mjs';

// BadgeFaults (badge-faults.js), run in the page.
const kBadgeChecks = readFileSync(new URL('./badge-faults.js', import.meta.url), 'utf8');
// Of the badges of the effect panel's controls (the rest of the editor: learn-flow's checks).
const EffectChainFaults = (page) =>
  page.evaluate(`${kBadgeChecks}
    BadgeFaults([]).filter((fault) => {
      const box = document.querySelector('[data-testid="learn-box-' + fault.split(':')[0] + '"]').getBoundingClientRect();
      const panel = document.querySelector('.hlv-fx-panel').getBoundingClientRect();
      return box.left >= panel.left && box.right <= panel.right && box.top >= panel.top && box.bottom <= panel.bottom;
    })`);

// Every type (0 Off .. 12 Arpeggiator) in some slot, with every knob at one end, the other and the
// middle (the delay in both its modes): [types of slots 1-5, every knob's value].
const kChains = [
  [[1, 4, 10, 11, 0], 0],
  [[2, 3, 5, 6, 7], 1],
  [[8, 9, 12, 4, 1], 0.5],
];

// The badges' places once they are the same two animation frames running (they follow the
// layout a frame or two after a change).
async function SettledBadges(page) {
  const read = () => [...document.querySelectorAll('.hlv-learn-badge')].map((e) => JSON.stringify(e.getBoundingClientRect())).join();
  let last = null;
  for (let frame = 0; frame < 120; frame++) {
    const now = await page.evaluate(read);
    if (now === last) return;
    last = now;
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  }
}

describe('MIDI learn badges of the effect chain in Chromium', () => {
  let browser;
  before(async () => {
    browser = await LaunchContext({ viewport: { width: 1180, height: 760 } });
  });
  after(async () => {
    await browser?.close();
  });

  for (const [width, height] of [[1180, 760], [910, 650]]) {
    for (const lang of ['en', 'ja']) {
      it(`at ${width} x ${height} (${lang}) leave every slot name, caption and choice readable with every effect type`, async () => {
        const page = await OpenSynthEditor(browser.context);
        await page.setViewportSize({ width, height });
        await page.evaluate(samfd(205, JSON.stringify({ lang })));
        await page.getByTestId('learn-open').click();
        await page.locator('[data-testid^="learn-badge-"]').first().waitFor();
        // Every target given the widest badge (a three-digit CC and its clear button), also the
        // knobs not shown yet.
        const assignments = Object.fromEntries([...Array.from({ length: 198 }, (_, i) => i), 10000, 10001].map((target) => [target, 119]));
        await page.evaluate(samfd(219, JSON.stringify({ active: true, selectedParamIdx: null, assignments })));
        await page.locator('[data-testid^="learn-clear-"]').first().waitFor();
        for (const [types, value] of kChains) {
          await page.evaluate(
            ([chain, v]) =>
              chain.forEach((type, slot) => {
                window.SPVFD(117 + 9 * slot, type / 15);
                for (let p = 0; p < 8; p++) window.SPVFD(118 + 9 * slot + p, v);
              }),
            [types, value],
          );
          for (let slot = 0; slot < types.length; slot++) {
            // The name's keyboard click selects the slot; the learn box over it takes the pointer's.
            await page.getByTestId(`fx-name-${slot}`).dispatchEvent('click');
            await page.waitForFunction((n) => {
              const knobs = document.querySelector('[data-testid="fx-knobs"]');
              return knobs?.getAttribute('aria-label')?.startsWith(`Slot ${n}:`) || knobs?.textContent.includes(`slot ${n}:`);
            }, slot + 1);
            await SettledBadges(page);
            assert.deepEqual(await EffectChainFaults(page), [], `types ${types}, slot ${slot + 1} shown`);
          }
        }
        await page.close();
      });
    }
  }
});
