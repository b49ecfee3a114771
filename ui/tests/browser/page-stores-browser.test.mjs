// The page's stores and texts in Chromium against a fake host bridge: the hint language
// switching an open tooltip, bank-state restores while the editor is open, and a restore of
// expanded tones on a screen too short for them.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { kDumpedSchema, kFakeHost, LaunchContext, PostedTexts, pageUrl, samfd } from './support.mjs';

const kBankState = 200;
const kBankStateRestore = 201;
const kPresetLibrary = 204;
const kUiPrefs = 205;
const kTall = { screen: { width: 1920, height: 1200 }, viewport: { width: 1180, height: 760 } };
const kShort = { screen: { width: 1600, height: 900 }, viewport: { width: 1180, height: 760 } };

// A bank state as the page stored it: with loaded values, so no baseline replaces them (the
// patch counts as edited against them: its name then carries the edited mark).
const Bank = (patchName, extra = {}) =>
  JSON.stringify({
    patch: { name: patchName, path: `${patchName}.hvp` },
    expandedTones: false,
    loadedPerfParams: { 3: 0 },
    ...extra,
  });

// A library snapshot of an empty library: the built-in Init alone.
const kEmptyLibrary = JSON.stringify({
  presetRoot: '/home/user/Documents/Halvora',
  patches: [{ name: 'Init', path: 'builtin:init', isBuiltin: true }],
  factoryPresetsMissing: [],
});

// The initial push as the native side sends it: schema, values, variant, bank, library
// snapshot, preferences.
async function OpenEditor(context, { bank, prefs = '{"lang":"en"}' } = {}) {
  const page = await context.newPage();
  await page.addInitScript(kFakeHost);
  await page.goto(pageUrl);
  const scripts = [samfd(-1, kDumpedSchema), 'SPVFD(0, 0.600000)', samfd(211, 'synth')];
  if (bank) scripts.push(samfd(kBankStateRestore, bank));
  scripts.push(samfd(kPresetLibrary, kEmptyLibrary), samfd(kUiPrefs, prefs));
  await page.evaluate(scripts.join(';'));
  await page.getByTestId('patch-bar').waitFor();
  return page;
}

// Waits until the patch bar names `name` (with or without the edited mark).
async function WaitForPatch(page, name) {
  await page.waitForFunction(
    (n) => document.querySelector('[data-testid="patch-name"]')?.textContent?.replace(/ \*$/, '') === n,
    name,
  );
}

describe('page stores and texts in Chromium', () => {
  let tall;
  let short;
  before(async () => {
    tall = await LaunchContext(kTall);
    short = await LaunchContext(kShort);
  });
  after(async () => {
    await tall?.close();
    await short?.close();
  });

  it('switching the language changes an open tooltip and sends only {"lang":"ja"}', async () => {
    const page = await OpenEditor(tall.context, { bank: Bank('Init') });
    await page.getByTestId('expand-toggle').hover();
    const tooltip = page.getByRole('tooltip');
    await tooltip.waitFor();
    assert.equal(await tooltip.textContent(), 'Expand: edit Upper and Lower simultaneously');

    // A click that does not move the pointer, so the toggle's tooltip stays open (keys go to
    // the host while it has a bridge).
    await page.getByRole('radio', { name: 'JA' }).dispatchEvent('click');
    await page.waitForFunction(() => document.querySelector('[role="tooltip"]')?.textContent?.startsWith('展開'));
    assert.equal(await tooltip.textContent(), '展開：Upper と Lower を同時に編集します');
    assert.equal(await page.evaluate(() => document.documentElement.lang), 'ja');

    assert.deepEqual(await PostedTexts(page, kUiPrefs), ['{"lang":"ja"}']);
    assert.deepEqual(await PostedTexts(page, kBankState), [], 'no bank state for a language change');
    await page.close();
  });

  it('a restore while the editor is open shows the new patch and sends no bank state', async () => {
    const page = await OpenEditor(tall.context, { bank: Bank('Strings') });
    await WaitForPatch(page, 'Strings');

    await page.evaluate(samfd(kBankStateRestore, Bank('Brass', { editTarget: 'lowerTone', linkEnabled: false })));
    await WaitForPatch(page, 'Brass');
    assert.equal(await page.getByRole('tab', { selected: true }).textContent(), 'LOWER');
    // Past the baseline's 50 ms and a few frames: still nothing sent.
    await page.waitForTimeout(300);
    assert.deepEqual(await PostedTexts(page, kBankState), []);

    // Choosing the edited side alone is not sent; expanding is, with the restored members.
    await page.getByRole('tab', { name: 'UPPER' }).click();
    await page.getByTestId('expand-toggle').click();
    await page.waitForFunction(() => document.querySelector('[data-testid="expand-toggle"]')?.textContent === 'COLLAPSE');
    const sent = (await PostedTexts(page, kBankState)).map((t) => JSON.parse(t));
    assert.equal(sent.length, 1);
    assert.deepEqual(
      [sent[0].patch.name, sent[0].expandedTones, sent[0].linkEnabled, sent[0].editTarget],
      ['Brass', true, false, 'upperTone'],
    );
    await page.close();
  });

  it('a 900-pixel screen restores expanded tones collapsed and says so once', async () => {
    const page = await OpenEditor(short.context, { bank: Bank('Pad', { expandedTones: true }) });
    await WaitForPatch(page, 'Pad');
    await page.waitForTimeout(300);
    const sent = (await PostedTexts(page, kBankState)).map((t) => JSON.parse(t));
    assert.equal(sent.length, 1);
    assert.equal(sent[0].expandedTones, false);
    assert.equal(sent[0].patch.name, 'Pad');
    assert.equal(await page.getByTestId('expand-toggle').textContent(), 'EXPAND');
    assert.equal(await page.getByTestId('expand-toggle').isDisabled(), true);
    await page.getByTestId('expand-toggle').locator('..').hover();
    const tooltip = page.getByRole('tooltip');
    await tooltip.waitFor();
    assert.equal(await tooltip.textContent(), 'Screen too short to expand — use the Upper / Lower tabs instead');
    await page.close();
  });
});
