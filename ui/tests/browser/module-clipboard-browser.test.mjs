// A module's copy and paste through the native clipboard (tags 215-217) of a fake host: the
// paste ENV-1 -> ENV-2 reads the same, a paste of another kind changes nothing, a read the
// native side never answers fails with the dialog after 1500 ms.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { AnswerClipboardRead, ButtonReached, kDumpedSchema, kFakeHost, LaunchContext, PostedTexts, pageUrl, samfd, WatchButton } from './support.mjs';

const kClipboardWrite = 215;
const kClipboardReadRequest = 216;
const kEnv1 = [38, 39, 40, 41];
const kEnv2 = [44, 45, 46, 47];

async function OpenEditor(context) {
  const page = await context.newPage();
  await page.addInitScript(kFakeHost);
  await page.goto(pageUrl);
  // ENV-1 away from its defaults, so a paste that did nothing would show.
  const values = ['SPVFD(38, 0.310000)', 'SPVFD(39, 0.620000)', 'SPVFD(40, 0.450000)', 'SPVFD(41, 0.770000)'];
  await page.evaluate([samfd(-1, kDumpedSchema), ...values, samfd(211, 'synth')].join(';'));
  await page.waitForFunction(() => window.__hlvRendered === true);
  return page;
}

const Readouts = (page, indices) =>
  Promise.all(indices.map((i) => page.getByTestId(`readout-${i}`).first().textContent()));

// Clicks a paste icon; the read request is answered with `text` at once (none: never answered).
async function Paste(page, module, text) {
  const before = (await PostedTexts(page, kClipboardReadRequest)).length;
  if (text !== undefined) await AnswerClipboardRead(page, text);
  await page.getByTestId(`paste-${module}`).first().click();
  await page.waitForFunction(
    ([tag, n]) =>
      window.__posted.map((m) => JSON.parse(m.text)).filter((m) => m.msg === 'SAMFUI' && m.msgTag === tag).length > n,
    [kClipboardReadRequest, before],
  );
}

const ParamMessages = (page) =>
  page.evaluate(() => window.__posted.map((m) => JSON.parse(m.text)).filter((m) => m.msg === 'SPVFUI'));

describe('module clipboard through the host', () => {
  let browser;
  before(async () => {
    browser = await LaunchContext({ viewport: { width: 1180, height: 760 } });
  });
  after(async () => {
    await browser?.close();
  });

  it('copies ENV-1 to the host and pastes it into ENV-2 with the same read-outs', async () => {
    const page = await OpenEditor(browser.context);
    await page.getByTestId('copy-env-1').first().click();
    const written = await PostedTexts(page, kClipboardWrite);
    assert.equal(written.length, 1);
    assert.equal(JSON.parse(written[0]).kind, 'env');
    await WatchButton(page, 'paste-env-2');
    await Paste(page, 'env-2', written[0]);
    await ButtonReached(page, 'ok');
    assert.deepEqual(await Readouts(page, kEnv2), await Readouts(page, kEnv1));
    // Each pasted parameter is one gesture: begin, value, end.
    const posted = await page.evaluate(() => window.__posted.map((m) => JSON.parse(m.text)));
    for (const index of kEnv2) {
      const kinds = posted.filter((m) => m.paramIdx === index).map((m) => m.msg);
      assert.deepEqual(kinds, ['BPCFUI', 'SPVFUI', 'EPCFUI'], `parameter ${index}`);
    }
    await page.close();
  });

  it('refuses an LFO-1 text in ENV-1: the icon turns red and nothing is sent', async () => {
    const page = await OpenEditor(browser.context);
    await page.getByTestId('copy-lfo-1').first().click();
    const [lfo] = await PostedTexts(page, kClipboardWrite);
    const sent = (await ParamMessages(page)).length;
    await WatchButton(page, 'paste-env-1');
    await Paste(page, 'env-1', lfo);
    await ButtonReached(page, 'fail');
    assert.equal((await ParamMessages(page)).length, sent);
    await page.close();
  });

  it('a read the host never answers ends in the paste dialog after 1500 ms', async () => {
    const page = await OpenEditor(browser.context);
    const asked = Date.now();
    await Paste(page, 'env-1');
    const dialog = page.getByRole('dialog');
    await dialog.waitFor({ timeout: 5000 });
    assert.ok(Date.now() - asked >= 1400, `dialog after ${Date.now() - asked} ms`);
    assert.match(await dialog.textContent(), /Couldn't paste/);
    assert.match(await dialog.textContent(), /Failed to read the clipboard\./);
    await page.close();
  });
});
