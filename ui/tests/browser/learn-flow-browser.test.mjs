// MIDI learn and the signal-flow overlay in Chromium against a fake host: what learn mode sends
// and swallows, which boxes it draws, which host states it takes; which lines the overlay draws.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { LaunchContext, OpenSynthEditor, PostedTexts, samfd } from './support.mjs';

const kHpfCutoff = 28;
const kLowerHpfCutoff = 77;
const kPwmSource = 57;
// BadgeFaults (badge-faults.js), run in the page.
const kBadgeChecks = readFileSync(new URL('./badge-faults.js', import.meta.url), 'utf8');
const BadgeFaults = (page, travels) => page.evaluate(`${kBadgeChecks}\nBadgeFaults(${JSON.stringify(travels)})`);

// What `read` returns in the page once it is the same two animation frames running (the page
// lays out what came in over a few frames).
async function Settled(page, read) {
  let last = null;
  for (let frame = 0; frame < 120; frame++) {
    const now = await page.evaluate(read);
    if (now === last) return now;
    last = now;
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  }
  return last;
}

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

  // Every box assigned a three-digit CC (the widest badge, with its clear button) and one selected.
  const AllAssigned = (page) =>
    page.evaluate(() => {
      const assignments = {};
      for (const box of document.querySelectorAll('[data-testid^="learn-box-"]')) assignments[box.dataset.testid.slice(10)] = 100 + (Object.keys(assignments).length % 20);
      return JSON.stringify({ active: true, selectedParamIdx: 30, assignments });
    });

  // The way each fader's thumb travels: its cap with the fader at its bottom and at its top, in
  // the layout of the second (faders only: a switch moved would change which controls are shown).
  // Longer read-outs may widen their columns a frame or two after the values arrive.
  async function ThumbTravels(page) {
    const caps = async (value) => {
      await page.evaluate((v) => {
        for (const f of document.querySelectorAll('.hlv-fader[data-testid^="param-"]')) window.SPVFD(Number(f.dataset.testid.slice(6)), v);
      }, value);
      return JSON.parse(
        await Settled(page, () =>
          JSON.stringify(Object.fromEntries([...document.querySelectorAll('.hlv-fader[data-testid^="param-"]')].map((f) => [f.dataset.testid, f.querySelector('.hlv-fader-cap').getBoundingClientRect().toJSON()]))),
        ),
      );
    };
    const low = await caps(0);
    const high = await caps(1);
    return Object.entries(low).map(([id, a]) => {
      const b = high[id];
      return { left: b.left, right: b.right, top: Math.min(a.top, b.top), bottom: Math.max(a.bottom, b.bottom) };
    });
  }

  for (const [width, height] of [[1180, 760], [910, 650]]) {
    for (const lang of ['en', 'ja']) {
      it(`at ${width} x ${height} (${lang}) every badge sits by its own control inside its panel, over no thumb, caption or other badge`, async () => {
        const page = await OpenSynthEditor(browser.context);
        await page.setViewportSize({ width, height });
        await page.evaluate(samfd(205, JSON.stringify({ lang })));
        await page.getByTestId('learn-open').click();
        await page.getByTestId(`learn-box-${kHpfCutoff}`).waitFor();
        await page.evaluate(samfd(219, await AllAssigned(page)));
        await page.getByTestId('learn-clear-28').waitFor();
        // The values move the thumbs under the boxes; longer read-outs may widen their columns,
        // and the badges follow.
        const travels = await ThumbTravels(page);
        const badges = () => [...document.querySelectorAll('.hlv-learn-badge')].map((e) => JSON.stringify(e.getBoundingClientRect())).join();
        await Settled(page, badges);
        const tools = await page.evaluate(() =>
          [...document.querySelectorAll('[data-testid="learn-panel"] button')]
            .filter((e) => e.getBoundingClientRect().right > window.innerWidth || e.getBoundingClientRect().left < 0)
            .map((e) => `"${e.textContent}" outside the window`),
        );
        assert.deepEqual(tools, []);
        assert.ok(travels.length > 40, `${travels.length} faders`);
        assert.deepEqual(await BadgeFaults(page, travels), []);
        await page.getByTestId('learn-close').click();
        await page.getByTestId('learn-overlay').waitFor({ state: 'detached' });
        await page.close();
      });
    }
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
