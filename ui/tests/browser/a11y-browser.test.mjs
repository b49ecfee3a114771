// axe-core over both editors in both hint languages: no text below its contrast and no
// control, button or field without a name.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { AxeBuilder } from '@axe-core/playwright';
import { kDumpedSchema, kFakeHost, LaunchContext, pageUrl, samfd } from './support.mjs';

const kUiPrefs = 205;
// The rules about contrast and names.
const kRules = [
  'color-contrast', 'aria-command-name', 'aria-input-field-name', 'aria-meter-name', 'aria-progressbar-name',
  'aria-toggle-field-name', 'aria-tooltip-name', 'button-name', 'image-alt', 'input-button-name', 'label',
  'link-name', 'select-name', 'svg-img-alt', 'document-title', 'role-img-alt',
];

describe('accessibility in Chromium', () => {
  let browser;
  before(async () => {
    browser = await LaunchContext({ viewport: { width: 1180, height: 760 } });
  });
  after(async () => {
    await browser?.close();
  });

  for (const variant of ['synth', 'fx']) {
    for (const lang of ['en', 'ja']) {
      it(`${variant} editor in ${lang}: no contrast or name violation`, async () => {
        const page = await browser.context.newPage();
        await page.addInitScript(kFakeHost);
        await page.goto(pageUrl);
        await page.evaluate([samfd(-1, kDumpedSchema), samfd(211, variant), samfd(kUiPrefs, JSON.stringify({ lang }))].join(';'));
        await page.getByTestId(variant === 'fx' ? 'effect-shell' : 'instrument-shell').waitFor();
        await page.waitForFunction((l) => document.documentElement.lang === l, lang);
        // The flow overlay is an empty transparent layer over the whole editor until a hover;
        // axe would take it for what lies behind every text and check none.
        await page.evaluate(() => document.querySelector('[data-testid="flow-overlay"]')?.style.setProperty('display', 'none'));
        const result = await new AxeBuilder({ page }).withRules(kRules).analyze();
        const found = result.violations.map(
          (v) => `${v.id}: ${v.nodes.slice(0, 5).map((n) => `${n.target.join(' ')} ${n.failureSummary?.split('\n').slice(1, 2)}`).join(' | ')} (${v.nodes.length})`,
        );
        assert.deepEqual(found, []);
        assert.ok(result.passes.some((p) => p.id === 'color-contrast'), 'contrast was checked');
        await page.close();
      });
    }
  }
});
