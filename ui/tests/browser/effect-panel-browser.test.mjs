// The effect panel in Chromium against a fake host: what each action writes to the host,
// what is shown when, and the type menu in the small effect editor. With $HLV_FX_SCREENSHOTS
// set, the panel is saved there as PNG files in its main states.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import path from 'node:path';
import { AnswerClipboardRead, ButtonReached, kDumpedSchema, kFakeHost, LaunchContext, PostedTexts, pageUrl, samfd, WatchButton } from './support.mjs';

const kUiPrefs = 205;
const kClipboardWrite = 215;
const kLearnState = 219;
const kScreenshots = process.env.HLV_FX_SCREENSHOTS;
const kAxeSource = await readFile(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

/** axe-core's violations inside the effect panel (rule id and the first offending node). */
async function AxeViolations(page) {
  await page.evaluate(kAxeSource);
  return page.evaluate(async () => {
    const result = await window.axe.run('[data-testid="fx-panel"]', { resultTypes: ['violations'] });
    return result.violations.map((v) => `${v.id}: ${v.nodes[0]?.html ?? ''}`);
  });
}

const TypeIdx = (s) => 117 + 9 * s;
const ParamIdx = (s, p) => 118 + 9 * s + p;
const BypassIdx = (s) => 163 + s;

async function OpenEditor(context, { variant = 'synth', lang = 'en', viewport } = {}) {
  const page = await context.newPage();
  if (viewport) await page.setViewportSize(viewport);
  await page.addInitScript(kFakeHost);
  await page.goto(pageUrl);
  await page.evaluate(
    [samfd(-1, kDumpedSchema), samfd(211, variant), samfd(kUiPrefs, JSON.stringify({ lang, scope: { view: 'fx' } }))].join(';'),
  );
  await page.getByTestId('fx-face').waitFor();
  return page;
}

const SetParams = (page, pairs) => page.evaluate((list) => list.forEach(([i, v]) => window.SPVFD(i, v)), pairs);
const ClearPosted = (page) => page.evaluate(() => (window.__posted.length = 0));
// The host's view of the writes: "set i v", "begin i", "end i".
async function Writes(page) {
  const posted = await page.evaluate(() => window.__posted.map((m) => JSON.parse(m.text)));
  return posted
    .filter((m) => ['SPVFUI', 'BPCFUI', 'EPCFUI'].includes(m.msg))
    .map((m) => (m.msg === 'SPVFUI' ? `set ${m.paramIdx} ${+m.value.toFixed(4)}` : `${m.msg === 'BPCFUI' ? 'begin' : 'end'} ${m.paramIdx}`));
}
const SetIndices = async (page) => new Set((await Writes(page)).filter((w) => w.startsWith('set')).map((w) => Number(w.split(' ')[1])));
const KnobLabels = (page) => page.locator('[data-testid="fx-knobs"] [role="slider"]').evaluateAll((els) => els.map((e) => e.getAttribute('aria-label')));


async function Shot(page, name) {
  if (!kScreenshots) return;
  await mkdir(kScreenshots, { recursive: true });
  await page.screenshot({ path: path.join(kScreenshots, `${name}.png`) });
}

// Five distinct slots: Delay, Reverb, Digital Chorus, Phaser, EQ.
async function LoadChain(page) {
  const types = [4, 10, 3, 5, 7];
  const pairs = [];
  types.forEach((t, s) => {
    pairs.push([TypeIdx(s), t / 15], [BypassIdx(s), 0]);
    for (let p = 0; p < 8; p++) pairs.push([ParamIdx(s, p), Math.round((s / 10 + p / 20) * 1000) / 1000]);
  });
  await SetParams(page, pairs);
}

describe('effect panel in Chromium', () => {
  let browser;
  before(async () => {
    browser = await LaunchContext({ viewport: { width: 1180, height: 760 } });
  });
  after(async () => {
    await browser?.close();
  });

  it('switches the delay time between Sync and Free at once', async () => {
    const page = await OpenEditor(browser.context);
    await SetParams(page, [[TypeIdx(0), 4 / 15], [ParamIdx(0, 0), 0]]);
    await page.getByTestId(`readout-${ParamIdx(0, 1)}`).waitFor();
    assert.equal(await page.getByTestId(`param-${ParamIdx(0, 2)}`).count(), 0);
    await Shot(page, 'panel-delay');
    await SetParams(page, [[ParamIdx(0, 0), 1]]);
    await page.getByTestId(`readout-${ParamIdx(0, 2)}`).waitFor();
    assert.equal(await page.getByTestId(`param-${ParamIdx(0, 1)}`).count(), 0);
    await page.close();
  });

  it('shows the Digital Chorus in its order; Voices in slot 1 learns as 120', async () => {
    const page = await OpenEditor(browser.context);
    await SetParams(page, [[TypeIdx(0), 3 / 15]]);
    await page.getByTestId(`param-${ParamIdx(0, 5)}`).waitFor();
    assert.deepEqual(await KnobLabels(page), ['Slot 1 Rate', 'Slot 1 Depth', 'Slot 1 Voices', 'Slot 1 Detune', 'Slot 1 Width', 'Slot 1 Feedback', 'Slot 1 Mix']);
    await page.evaluate(samfd(kLearnState, JSON.stringify({ active: true, selectedParamIdx: null, assignments: { 120: 21 } })));
    await page.getByTestId('fx-learn-caption').waitFor();
    assert.equal(await page.getByTestId('fx-lock').count(), 0);
    const box = await page.getByTestId('learn-box-120').boundingBox();
    const voices = await page.getByTestId(`param-${ParamIdx(0, 5)}`).boundingBox();
    assert.ok(box && voices, 'learn box and knob exist');
    const cx = box.x + box.width / 2;
    assert.ok(cx > voices.x && cx < voices.x + voices.width, `box over Voices (${cx} in ${voices.x}..${voices.x + voices.width})`);
    await Shot(page, 'panel-learn');
    await page.close();
  });

  it('reorders slot 1 to 4: writes only slots 1-4, the selection follows', async () => {
    const page = await OpenEditor(browser.context);
    await LoadChain(page);
    await ClearPosted(page);
    const from = await page.getByTestId('fx-name-0').boundingBox();
    const to = await page.getByTestId('fx-name-3').boundingBox();
    await page.mouse.move(from.x + 5, from.y + from.height / 2);
    await page.mouse.down();
    await page.mouse.move(from.x + 20, from.y + from.height / 2, { steps: 3 });
    await page.mouse.move(to.x + to.width / 2, to.y + to.height / 2, { steps: 5 });
    await page.mouse.up();
    const written = await SetIndices(page);
    for (let s = 0; s < 5; s++) assert.equal(written.has(TypeIdx(s)), s < 4, `slot ${s + 1} type written`);
    assert.ok(![...written].some((i) => (i >= TypeIdx(4) && i < TypeIdx(4) + 9) || i === BypassIdx(4)), 'slot 5 untouched');
    const writes = await Writes(page);
    assert.ok(writes.includes(`set ${TypeIdx(3)} ${+(4 / 15).toFixed(4)}`), 'Delay lands in slot 4');
    assert.ok(writes.indexOf(`begin ${TypeIdx(3)}`) < writes.indexOf(`end ${TypeIdx(3)}`), 'as a gesture');
    assert.equal(await page.getByTestId('fx-name-3').getAttribute('aria-current'), 'true');
    await page.close();
  });

  it('moves a focused tile from the keyboard through the same writes', async () => {
    const page = await OpenEditor(browser.context);
    await LoadChain(page);
    await ClearPosted(page);
    await page.getByTestId('fx-name-1').focus();
    await page.keyboard.press('ArrowLeft');
    const written = await SetIndices(page);
    assert.ok(written.has(TypeIdx(0)) && written.has(TypeIdx(1)) && !written.has(TypeIdx(2)));
    // Slot 1 was selected; its content moved to slot 2 and the selection with it.
    assert.equal(await page.getByTestId('fx-name-1').getAttribute('aria-current'), 'true');
    // The moved tile takes the focus in the next frame, which a loaded machine may not have drawn yet.
    await page.waitForFunction(() => document.activeElement?.getAttribute('data-testid') === 'fx-name-0');
    await page.close();
  });

  it('writes the type, then its defaults, when a type is chosen', async () => {
    const page = await OpenEditor(browser.context);
    await ClearPosted(page);
    await page.getByTestId('fx-menu-button-0').click();
    await page.getByTestId('fx-type-10').click();
    const sets = (await Writes(page)).filter((w) => w.startsWith('set'));
    assert.deepEqual(sets, [
      `set 117 ${+(10 / 15).toFixed(4)}`,
      ...[0.5, 0.175, 0.6266, 0.35, 0.5, 0.5, 0.5, 0.15].map((v, p) => `set ${118 + p} ${v}`),
    ]);
    await page.close();
  });

  it('pastes a 3-slot chain over slots 1-3 and leaves 4 and 5', async () => {
    const page = await OpenEditor(browser.context);
    await ClearPosted(page);
    const doc = { format: 'halvora-effect-chain', version: 1, slots: [10, 4, 3].map((type) => ({ type, bypass: false, params: [0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5] })) };
    await WatchButton(page, 'fx-paste');
    await AnswerClipboardRead(page, JSON.stringify(doc));
    await page.getByTestId('fx-paste').click();
    assert.equal((await ButtonReached(page, 'ok')).text, 'Pasted');
    const written = await SetIndices(page);
    for (let s = 0; s < 5; s++) assert.equal(written.has(TypeIdx(s)), s < 3, `slot ${s + 1}`);
    assert.equal(written.has(BypassIdx(3)), false);
    await page.close();
  });

  const kRefused = [
    ['another format', JSON.stringify({ format: 'halvora-module', slots: [{ type: 1, params: [] }] })],
    ['no slots', JSON.stringify({ format: 'halvora-effect-chain', slots: [] })],
    ['a slot without params', JSON.stringify({ format: 'halvora-effect-chain', slots: [{ type: 1 }] })],
    ['a type that is not a number', '{"format":"halvora-effect-chain","slots":[{"type":null,"params":[]}]}'],
    ['text over 64 KiB', JSON.stringify({ format: 'halvora-effect-chain', slots: [{ type: 1, params: [] }], pad: 'x'.repeat(65536) })],
  ];
  for (const [name, text] of kRefused) {
    it(`refuses a paste of ${name} with the red label and no writes`, async () => {
      const page = await OpenEditor(browser.context);
      await ClearPosted(page);
      await WatchButton(page, 'fx-paste');
      await AnswerClipboardRead(page, text);
      await page.getByTestId('fx-paste').click();
      const refused = await ButtonReached(page, 'fail');
      assert.deepEqual([refused.text, refused.color], ['Paste', 'rgb(255, 138, 128)']);
      assert.deepEqual(await Writes(page), []);
      await page.close();
    });
  }

  it('shows "Couldn\'t paste" when the host does not answer', async () => {
    const page = await OpenEditor(browser.context);
    await page.getByTestId('fx-paste').click();
    await page.getByText("Couldn't paste").waitFor({ timeout: 10000 });
    await page.close();
  });

  it('copies the exact two-space document through the host', async () => {
    const page = await OpenEditor(browser.context);
    await LoadChain(page);
    await WatchButton(page, 'fx-copy');
    await page.getByTestId('fx-copy').click();
    assert.equal((await ButtonReached(page, 'ok')).text, 'Copied');
    const [text] = await PostedTexts(page, kClipboardWrite);
    const doc = JSON.parse(text);
    assert.equal(text, JSON.stringify(doc, null, 2));
    assert.deepEqual(Object.keys(doc), ['format', 'version', 'slots']);
    assert.deepEqual(doc.slots.map((s) => s.type), [4, 10, 3, 5, 7]);
    assert.deepEqual(doc.slots[1].params, [0.1, 0.15, 0.2, 0.25, 0.3, 0.35, 0.4, 0.45]);
    await page.close();
  });

  it('moves an enumerated knob by the wheel only when the rounded option changes', async () => {
    const page = await OpenEditor(browser.context);
    await SetParams(page, [[TypeIdx(0), 10 / 15], [ParamIdx(0, 0), 0.5]]);
    const dial = page.getByTestId(`param-${ParamIdx(0, 0)}`).locator('[role="slider"]');
    await dial.hover();
    const readout = page.getByTestId(`readout-${ParamIdx(0, 0)}`);
    assert.equal(await readout.textContent(), 'Plate');
    const wheelSets = (n) => page.waitForFunction((count) => window.__posted.filter((m) => JSON.parse(m.text).msg === 'SPVFUI').length >= count, n);
    await ClearPosted(page);
    for (let k = 0; k < 12; k++) await page.mouse.wheel(0, -100);
    await wheelSets(12);
    const [last] = (await Writes(page)).slice(-1);
    assert.equal(last, `set ${ParamIdx(0, 0)} 0.74`);
    assert.equal(await readout.textContent(), 'Plate', '0.74 still rounds to Plate');
    for (let k = 0; k < 2; k++) await page.mouse.wheel(0, -100);
    await wheelSets(14);
    await page.getByTestId(`readout-${ParamIdx(0, 0)}`).getByText('Room').waitFor({ timeout: 2000 });
    await page.close();
  });

  it('re-renders only the turned knob during a drag', async () => {
    const page = await OpenEditor(browser.context);
    await SetParams(page, [[TypeIdx(0), 10 / 15]]);
    const dial = page.getByTestId(`param-${ParamIdx(0, 3)}`).locator('[role="slider"]');
    const box = await dial.boundingBox();
    await page.evaluate(() => (window.__hlvRenderCounts = {}));
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2, box.y - 40, { steps: 8 });
    await page.mouse.up();
    const counts = await page.evaluate(() => window.__hlvRenderCounts);
    // The flow overlay follows the pointer across panels, not the values.
    assert.deepEqual(Object.keys(counts).filter((k) => k !== 'flow-overlay'), [`knob:${ParamIdx(0, 3)}`]);
    assert.ok(counts[`knob:${ParamIdx(0, 3)}`] >= 2, 'the knob followed the drag');
    await page.close();
  });
});

describe('effect editor at 900 x 200', () => {
  let browser;
  before(async () => {
    browser = await LaunchContext({ viewport: { width: 900, height: 200 } });
  });
  after(async () => {
    await browser?.close();
  });

  it('has no EFFECT LOCK and reaches the whole type menu by mouse and keyboard', async () => {
    const page = await OpenEditor(browser.context, { variant: 'fx' });
    await SetParams(page, [[TypeIdx(0), 6 / 15]]);
    assert.equal(await page.getByTestId('fx-lock').count(), 0);
    await Shot(page, 'effect-editor');
    await page.getByTestId('fx-menu-button-0').click();
    const menu = page.getByTestId('fx-type-menu');
    await menu.waitFor();
    await Shot(page, 'effect-editor-menu');
    const paper = await page.locator('.MuiMenu-paper').boundingBox();
    assert.ok(paper.y >= 0 && paper.y + paper.height <= 200, `menu inside the window (${paper.y}, ${paper.height})`);
    // Keyboard: End reaches the last type, and it is scrolled into view.
    await page.keyboard.press('End');
    const last = page.getByTestId('fx-type-12');
    assert.equal(await last.evaluate((e) => e === document.activeElement), true);
    const lastBox = await last.boundingBox();
    assert.ok(lastBox.y + lastBox.height <= paper.y + paper.height + 1, 'last row visible');
    await last.click();
    const [sent] = (await Writes(page)).filter((w) => w.startsWith(`set ${TypeIdx(0)}`));
    assert.equal(sent, `set ${TypeIdx(0)} ${+(12 / 15).toFixed(4)}`);
    await page.close();
  });
});

describe('effect panel accessibility', () => {
  let browser;
  before(async () => {
    browser = await LaunchContext();
  });
  after(async () => {
    await browser?.close();
  });

  for (const variant of ['synth', 'fx']) {
    for (const lang of ['en', 'ja']) {
      it(`is axe-clean in the ${variant} editor in ${lang}`, async () => {
        const viewport = variant === 'fx' ? { width: 900, height: 200 } : { width: 1180, height: 760 };
        const page = await OpenEditor(browser.context, { variant, lang, viewport });
        await LoadChain(page);
        await page.getByTestId('fx-name-3').click();
        await page.getByTestId(`param-${ParamIdx(3, 0)}`).waitFor();
        assert.deepEqual(await AxeViolations(page), []);
        await page.close();
      });
    }
  }
});

describe('effect panel screenshots', { skip: !kScreenshots }, () => {
  it('saves the panel with a few effect types and the type menu open', async () => {
    const browser = await LaunchContext({ viewport: { width: 1180, height: 760 } });
    const page = await OpenEditor(browser.context);
    await LoadChain(page);
    await SetParams(page, [[BypassIdx(2), 1]]);
    await page.mouse.move(600, 20);
    await Shot(page, 'panel-chain');
    await page.getByTestId('fx-name-1').click();
    await page.mouse.move(600, 20);
    await Shot(page, 'panel-reverb');
    await page.getByTestId('fx-menu-button-1').click();
    await page.getByTestId('fx-type-menu').waitFor();
    await Shot(page, 'panel-menu');
    await browser.close();
  });

  it('saves both editors in Japanese', async () => {
    for (const [variant, viewport] of [['synth', { width: 1180, height: 760 }], ['fx', { width: 900, height: 200 }]]) {
      const browser = await LaunchContext({ viewport });
      const page = await OpenEditor(browser.context, { variant, lang: 'ja' });
      await LoadChain(page);
      await page.getByTestId('fx-name-4').click();
      await page.mouse.move(600, 20);
      await Shot(page, `${variant === 'fx' ? 'effect-editor' : 'panel'}-ja`);
      await browser.close();
    }
  });
});
