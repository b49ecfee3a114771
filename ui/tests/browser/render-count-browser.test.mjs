// Which views of the whole editor re-render or draw on a user's gesture or a host's change (the page
// counts renders, and a fader's drawing of a moving value, while window.__hlvRenderCounts exists):
// a drag step or an automated value draws only the fader with its read-out and renders no view, a
// value no control shows and an overlay hover nothing at all (the dimming is a class on the panels).
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { LaunchContext, OpenSynthEditor } from './support.mjs';

const kVcfResonance = 30;
const kVcfCutoff = 29;
const kLowerVcfCutoff = 78;

const StartCounting = (page) => page.evaluate(() => (window.__hlvRenderCounts = {}));
// Two frames after the gesture, so every scheduled render has run.
const Counted = (page) =>
  page.evaluate(
    () =>
      new Promise((done) =>
        requestAnimationFrame(() => requestAnimationFrame(() => done(Object.keys(window.__hlvRenderCounts ?? {}).sort())))),
  );

describe('render counts of the whole editor', () => {
  let browser;
  before(async () => {
    browser = await LaunchContext({ viewport: { width: 1180, height: 760 } });
  });
  after(async () => {
    await browser?.close();
  });

  it('a drag step draws only the dragged fader', async () => {
    const page = await OpenSynthEditor(browser.context);
    await page.evaluate(`SPVFD(${kVcfResonance}, 0.300000)`);
    const box = await page.getByTestId(`param-${kVcfResonance}`).locator('[role="slider"]').boundingBox();
    const [x, y] = [box.x + box.width / 2, box.y + box.height / 2];
    await page.mouse.move(x, y);
    // The overlay dims the other panels once the pointer has rested on the control; let that happen
    // before counting, or a busy machine lands it inside a drag step.
    await page.waitForFunction(() => document.querySelectorAll('.hlv-flow-dimmed').length > 0);
    await page.mouse.down();
    await page.mouse.move(x, y - 6); // the gesture begins
    await Counted(page);
    for (const dy of [-12, -18]) {
      await StartCounting(page);
      await page.mouse.move(x, y + dy);
      assert.deepEqual(await Counted(page), [`fader-draw:${kVcfResonance}`], `step to ${dy}`);
    }
    await page.mouse.up();
    // The read-out is part of the fader's view and shows the new value.
    const shown = await page.getByTestId(`readout-${kVcfResonance}`).innerText();
    const valueText = await page.getByTestId(`param-${kVcfResonance}`).locator('[role="slider"]').getAttribute('aria-valuetext');
    assert.ok(valueText.startsWith(shown.trim()), `${shown} / ${valueText}`);
    await page.close();
  });

  it('a host value draws only the controls of its parameter, and renders the edited mark only when it comes', async () => {
    const page = await OpenSynthEditor(browser.context);
    // The loaded baseline is taken after the schema's values.
    const name = page.getByTestId('preset-bar').locator('.hlv-patch-name');
    await page.waitForTimeout(100);
    assert.doesNotMatch(await name.innerText(), /\*$/);
    await StartCounting(page);
    await page.evaluate(`SPVFD(${kVcfCutoff}, 0.300000)`);
    assert.deepEqual(await Counted(page), ['fader-draw:' + kVcfCutoff, 'preset-bar'], 'the first change marks the patch');
    assert.match(await name.innerText(), /\*$/);
    for (const [what, script, expected] of [
      ['an automated value', `SPVFD(${kVcfCutoff}, 0.350000)`, ['fader-draw:' + kVcfCutoff]],
      ['values of one frame', `SPVFD(${kVcfCutoff}, 0.360000);SPVFD(${kVcfResonance}, 0.400000)`, ['fader-draw:' + kVcfCutoff, 'fader-draw:' + kVcfResonance]],
      ['a value of the Lower tone while the Upper is shown', `SPVFD(${kLowerVcfCutoff}, 0.200000)`, []],
    ]) {
      await StartCounting(page);
      await page.evaluate(script);
      assert.deepEqual(await Counted(page), expected, what);
    }
    await page.close();
  });

  it('after a burst of host values the fader and its read-out show the last one', async () => {
    const page = await OpenSynthEditor(browser.context);
    const fader = page.getByTestId(`param-${kVcfCutoff}`);
    const slider = fader.locator('[role="slider"]');
    const last = 0.612345;
    // Thirty values in one script and then in thirty, as a host that automates faster than frames.
    const burst = Array.from({ length: 30 }, (_, k) => `SPVFD(${kVcfCutoff}, ${(0.1 + k * 0.02).toFixed(6)})`);
    for (const scripts of [[[...burst, `SPVFD(${kVcfCutoff}, ${last})`].join(';')], [...burst, `SPVFD(${kVcfCutoff}, ${last})`]]) {
      await page.evaluate(`SPVFD(${kVcfCutoff}, 0.900000)`);
      for (const script of scripts) await page.evaluate(script);
      await Counted(page);
      assert.equal(await slider.getAttribute('aria-valuenow'), String(Math.round(last * 100)));
      const valueText = await slider.getAttribute('aria-valuetext');
      assert.ok(valueText.startsWith((await page.getByTestId(`readout-${kVcfCutoff}`).innerText()).trim()), valueText);
      // The cap's centre stands at the value along the groove's travel (4 px in at either end).
      const track = await slider.boundingBox();
      const cap = await fader.locator('.hlv-fader-cap').boundingBox();
      const expected = track.y + 4 + (track.height - 8) * (1 - last);
      assert.ok(Math.abs(cap.y + cap.height / 2 - expected) < 1, `cap at ${cap.y + cap.height / 2}, value at ${expected}`);
    }
    await page.close();
  });

  it('hovering a panel draws its flow lines, hovering a control dims panels, and no control re-renders', async () => {
    const page = await OpenSynthEditor(browser.context);
    const panel = await page.locator('[data-flow-module="upper:vcf"]').boundingBox();
    const control = await page.getByTestId(`param-${kVcfResonance}`).locator('[role="slider"]').boundingBox();
    await page.mouse.move(1, 1);
    await Counted(page);
    await StartCounting(page);
    await page.mouse.move(panel.x + panel.width - 4, panel.y + 4);
    await page.waitForFunction(() => document.querySelectorAll('[data-flow-line]').length > 0);
    await page.mouse.move(control.x + control.width / 2, control.y + control.height / 2);
    await page.waitForFunction(() => document.querySelectorAll('.hlv-flow-dimmed').length > 0);
    const rendered = await Counted(page);
    const controls = rendered.filter((name) => /^(fader|knob|selector|switch|strip|envelope|meter|row|tone|fx-[a-z]+):/.test(name) || name === 'editor');
    assert.deepEqual(controls, [], `re-rendered: ${rendered}`);
    await page.close();
  });
});
