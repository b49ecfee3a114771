// MIDI learn and the signal-flow overlay in Chromium against a fake host: what learn mode sends
// and swallows, which boxes it draws, which host states it takes; which lines the overlay draws.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { LaunchContext, OpenSynthEditor, PostedTexts, samfd } from './support.mjs';

const kHpfCutoff = 28;
const kLowerHpfCutoff = 77;
const kPwmSource = 57;

const LearnRequests = async (page) => (await PostedTexts(page, 218)).map((t) => JSON.parse(t));
const ParamGestures = (page, index) =>
  page.evaluate(
    (i) => window.__posted.map((m) => JSON.parse(m.text)).filter((m) => m.paramIdx === i && /^(BPC|SPV|EPC)FUI$/.test(m.msg)),
    index,
  );
const FlowLines = (page) =>
  page.evaluate(() => [...document.querySelectorAll('[data-flow-line]')].map((e) => e.getAttribute('data-flow-line')).sort());

async function HoverPanelTitle(page, panelId) {
  const box = await page.locator(`[data-flow-module="${panelId}"]`).boundingBox();
  // Away from the controls, so the panel's lines show without a control's dimming.
  await page.mouse.move(box.x + box.width - 4, box.y + 4);
  await page.waitForTimeout(200);
}

describe('MIDI learn in Chromium', () => {
  let browser;
  before(async () => {
    browser = await LaunchContext({ viewport: { width: 1180, height: 760 } });
  });
  after(async () => {
    await browser?.close();
  });

  it('selects a control without touching it and assigns a typed 127 as CC 119', async () => {
    const page = await OpenSynthEditor(browser.context);
    await page.getByTestId('learn-open').click();
    const box = page.getByTestId(`learn-box-${kHpfCutoff}`);
    await box.waitFor();
    assert.equal(await box.getAttribute('data-badge'), '—');
    // A drag over the box moves nothing below it; ending on the box, it is a click that selects.
    const r = await box.boundingBox();
    await page.mouse.move(r.x + r.width / 2, r.y + r.height / 2);
    await page.mouse.down();
    await page.mouse.move(r.x + r.width / 2, r.y + r.height / 2 - 10);
    await page.mouse.up();
    assert.deepEqual(await ParamGestures(page, kHpfCutoff), []);
    assert.equal(await box.getAttribute('data-badge'), '?');
    const field = page.getByTestId('learn-cc-field');
    await field.fill('127');
    await field.press('Enter');
    assert.equal(await box.getAttribute('data-badge'), '119');
    assert.deepEqual(await LearnRequests(page), [
      { op: 'setActive', active: true },
      { op: 'selectTarget', paramIdx: kHpfCutoff },
      { op: 'assign', paramIdx: kHpfCutoff, cc: 119 },
    ]);
    assert.deepEqual(await ParamGestures(page, kHpfCutoff), []);
    await page.close();
  });

  it('draws boxes only over the shown tone', async () => {
    const page = await OpenSynthEditor(browser.context);
    await page.getByTestId('learn-open').click();
    await page.getByTestId(`learn-box-${kHpfCutoff}`).waitFor();
    assert.equal(await page.getByTestId(`learn-box-${kLowerHpfCutoff}`).count(), 0);
    await page.getByTestId('tab-lower').dispatchEvent('click');
    await page.getByTestId(`learn-box-${kLowerHpfCutoff}`).waitFor();
    assert.equal(await page.getByTestId(`learn-box-${kHpfCutoff}`).count(), 0);
    await page.close();
  });

  for (const [width, height] of [[1180, 760], [910, 650]]) {
    it(`at ${width} x ${height} the learn tools fit the window and no badge covers a caption, read-out, choice or effect name`, async () => {
      const page = await OpenSynthEditor(browser.context);
      await page.setViewportSize({ width, height });
      await page.getByTestId('learn-open').click();
      await page.getByTestId(`learn-box-${kHpfCutoff}`).waitFor();
      await page.waitForTimeout(200);
      const faults = await page.evaluate(() => {
        const out = [];
        for (const e of document.querySelectorAll('[data-testid="learn-panel"] button')) {
          const r = e.getBoundingClientRect();
          if (r.right > window.innerWidth || r.left < 0) out.push(`"${e.textContent}" outside the window`);
        }
        const captions = [...document.querySelectorAll('.hlv-caption, .hlv-readout, .hlv-choice, .hlv-fx-name')].map((e) => {
          const range = document.createRange();
          range.selectNodeContents(e);
          return { text: e.textContent, r: range.getBoundingClientRect() };
        });
        for (const badge of document.querySelectorAll('.hlv-learn-badge')) {
          const b = badge.getBoundingClientRect();
          for (const c of captions) {
            if (c.r.width > 0 && b.left < c.r.right && c.r.left < b.right && b.top < c.r.bottom && c.r.top < b.bottom) out.push(`a badge covers "${c.text}"`);
          }
        }
        return out;
      });
      assert.deepEqual(faults, []);
      await page.getByTestId('learn-close').click();
      await page.getByTestId('learn-overlay').waitFor({ state: 'detached' });
      await page.close();
    });
  }

  it('takes the host state, ignores states of the wrong form', async () => {
    const page = await OpenSynthEditor(browser.context);
    const good = { active: true, selectedParamIdx: null, assignments: { [kHpfCutoff]: 74, 999999: 3, x: 5 } };
    await page.evaluate(samfd(219, JSON.stringify(good)));
    const box = page.getByTestId(`learn-box-${kHpfCutoff}`);
    await box.waitFor();
    assert.equal(await box.getAttribute('data-badge'), '74');
    const bad = [
      'not json',
      JSON.stringify({ active: 'no', selectedParamIdx: null, assignments: {} }),
      JSON.stringify({ active: false, selectedParamIdx: 'x', assignments: {} }),
      JSON.stringify({ active: false, selectedParamIdx: null, assignments: [] }),
      JSON.stringify({ active: false, selectedParamIdx: null, assignments: { [kHpfCutoff]: '1' } }),
      JSON.stringify([false]),
    ];
    for (const text of bad) {
      await page.evaluate(samfd(219, text));
      await page.waitForTimeout(50);
      assert.equal(await box.getAttribute('data-badge'), '74', text);
    }
    await page.evaluate(samfd(219, JSON.stringify({ active: false, selectedParamIdx: null, assignments: {} })));
    await page.getByTestId('learn-overlay').waitFor({ state: 'detached' });
    // The page still runs: the next good state is taken.
    await page.evaluate(samfd(219, JSON.stringify({ ...good, selectedParamIdx: kHpfCutoff })));
    await page.getByTestId('learn-popup').waitFor();
    await page.close();
  });
});

describe('signal-flow overlay in Chromium', () => {
  let browser;
  before(async () => {
    browser = await LaunchContext({ viewport: { width: 1180, height: 760 } });
  });
  after(async () => {
    await browser?.close();
  });

  it('draws the lines of the hovered panel under the switch settings', async () => {
    const page = await OpenSynthEditor(browser.context);
    const rows = [
      { source: 0, from: 'upper:env-1' },
      { source: 0.5, from: 'upper:lfo-1' },
      { source: 1, from: 'upper:key-follow' },
    ];
    for (const row of rows) {
      await page.evaluate(`SPVFD(${kPwmSource}, ${row.source.toFixed(6)})`);
      await HoverPanelTitle(page, 'upper:pwm');
      const into = (await FlowLines(page)).filter((l) => l.endsWith('>upper:pwm'));
      assert.deepEqual(into, [`${row.from}>upper:pwm`], `source ${row.source}`);
      await page.mouse.move(1, 1);
    }
    await page.getByTestId('tab-lower').dispatchEvent('click');
    await HoverPanelTitle(page, 'lower:vca');
    assert.ok((await FlowLines(page)).includes('lower:vca>effects-slot-1'), String(await FlowLines(page)));
    await page.close();
  });

  it('draws nothing while switched off or while a hint is open', async () => {
    const page = await OpenSynthEditor(browser.context);
    await HoverPanelTitle(page, 'upper:vcf');
    assert.ok((await FlowLines(page)).length > 0);
    await page.mouse.move(1, 1);
    await page.getByTestId('flow-toggle').click();
    await HoverPanelTitle(page, 'upper:vcf');
    assert.deepEqual(await FlowLines(page), []);
    await page.getByTestId('flow-toggle').click();
    // A hint's popover covers the page: the hover is given to the panel directly.
    await page.getByTestId(`param-${kHpfCutoff}`).locator('[data-hint-caption]').click();
    await page.getByTestId('hint-popover').waitFor();
    await page.locator('[data-flow-module="upper:vcf"]').dispatchEvent('pointerover');
    await page.waitForTimeout(200);
    assert.deepEqual(await FlowLines(page), []);
    // Closed, the same hover draws.
    await page.keyboard.press('Escape');
    await page.getByTestId('hint-popover').waitFor({ state: 'detached' });
    await page.locator('[data-flow-module="upper:vcf"]').dispatchEvent('pointerover');
    await page.waitForTimeout(200);
    assert.ok((await FlowLines(page)).length > 0);
    await page.close();
  });
});
