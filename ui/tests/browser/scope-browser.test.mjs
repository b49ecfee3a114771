// The oscilloscope in Chromium against a fake host bridge: what the page tells the host to
// capture (HOLD, the panel's face switch), crafted frames drawn on the canvas (checked in
// pixels) or ignored, and the read-out. With $HLV_SCOPE_SCREENSHOTS set, both views are saved
// there as PNG files.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { kDumpedSchema, kFakeHost, LaunchContext, PostedTexts, ScopePacket, pageUrl, samfd, samfdBytes } from './support.mjs';

const kUiPrefs = 205;
const kScopeConfig = 225;
const kScopeFrame = 226;
const kScreenshots = process.env.HLV_SCOPE_SCREENSHOTS;

async function OpenEditor(context, scope = { view: 'scope' }) {
  const page = await context.newPage();
  await page.addInitScript(kFakeHost);
  await page.goto(pageUrl);
  await page.evaluate(
    [samfd(-1, kDumpedSchema), samfd(211, 'synth'), samfd(kUiPrefs, JSON.stringify({ lang: 'en', scope }))].join(';'),
  );
  await page.getByTestId('fx-panel').waitFor();
  return page;
}

const Configs = async (page) => (await PostedTexts(page, kScopeConfig)).map((t) => JSON.parse(t));

// Two animation frames: the one that draws what arrived, and one after it.
const Settle = (page) =>
  page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r()))));

// The canvas's pixels: how many are nearly opaque ink (traces; the grid is faint), and a digest.
async function Pixels(page) {
  return page.evaluate(() => {
    const canvas = document.querySelector('[data-testid="scope-canvas"]');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let ink = 0;
    let sum = 0;
    for (let i = 3; i < data.length; i += 4) {
      if (data[i] > 160) ink++;
      sum = (sum * 31 + data[i] + data[i - 1]) % 1000000007;
    }
    return { ink, sum, width: canvas.width, height: canvas.height };
  });
}

async function SendFrame(page, options) {
  await page.evaluate(samfdBytes(kScopeFrame, ScopePacket(options)));
  await Settle(page);
}

describe('oscilloscope in Chromium', () => {
  let browser;
  before(async () => {
    browser = await LaunchContext({ viewport: { width: 1180, height: 760 }, deviceScaleFactor: 2 });
  });
  after(async () => {
    await browser?.close();
  });

  it('draws a crafted locked frame, ignores a wrong magic and reads out the note', async () => {
    const page = await OpenEditor(browser.context);
    await page.getByTestId('scope-canvas').waitFor();
    assert.equal(await page.getByTestId('fx-panel-title').textContent(), 'SCOPE');
    await Settle(page);
    const empty = await Pixels(page);
    assert.equal(empty.ink, 0, 'only the faint grid before any frame');
    assert.ok(empty.width >= 2 * 600, `drawn at the device pixel ratio: ${empty.width} px`);

    await SendFrame(page, {});
    const traced = await Pixels(page);
    assert.ok(traced.ink > 1000, `ink pixels after a frame: ${traced.ink}`);
    await page.waitForFunction(() => document.querySelector('[data-testid="scope-readout"]')?.textContent === 'A4 ±0¢  440.0 Hz');
    assert.equal(await page.getByTestId('scope-peak').textContent(), '-6.0 dB');

    await SendFrame(page, { magic: 0x31504354, wave: () => 0.9, freqHz: 100 });
    await SendFrame(page, { points: 0 });
    assert.deepEqual(await Pixels(page), traced, 'bad frames leave the display as it was');
    assert.equal(await page.evaluate(() => window.__hlvFirstError ?? null), null);
    await page.close();
  });

  it('HOLD sends active false and drops arriving frames; the face switch sends false once, then true', async () => {
    const page = await OpenEditor(browser.context, { view: 'scope', cycles: 4 });
    await page.getByTestId('scope-canvas').waitFor();
    await page.waitForFunction(() => window.__posted.length > 0);
    assert.deepEqual((await Configs(page)).at(-1), { active: true, mode: 'wave', source: 'pre', cycles: 4, envSeconds: 2 });
    await SendFrame(page, { cycles: 4 });

    await page.getByTestId('scope-hold').click();
    assert.deepEqual((await Configs(page)).at(-1), { active: false, mode: 'wave', source: 'pre', cycles: 4, envSeconds: 2 });
    await Settle(page);
    const held = await Pixels(page);
    await SendFrame(page, { cycles: 4, wave: (k) => (k % 2 ? 0.4 : -0.4), freqHz: 1000 });
    assert.deepEqual(await Pixels(page), held, 'a frame arriving during HOLD is not drawn');
    await page.getByTestId('scope-screen').click(); // a click on the screen releases HOLD
    assert.equal((await Configs(page)).at(-1).active, true);

    const before = (await Configs(page)).length;
    await page.getByTestId('fx-panel-view-switch').click();
    await page.waitForFunction(() => document.querySelector('[data-testid="fx-panel-title"]')?.textContent === 'EFFECT CHAIN');
    await page.getByTestId('scope-canvas').waitFor({ state: 'detached' }); // after the wipe
    assert.deepEqual((await Configs(page)).slice(before), [
      { active: false, mode: 'wave', source: 'pre', cycles: 4, envSeconds: 2 },
    ]);
    assert.equal(JSON.parse((await PostedTexts(page, kUiPrefs)).at(-1)).scope.view, 'fx', 'the face is a preference');

    await page.getByTestId('fx-panel-view-switch').click();
    await page.getByTestId('scope-canvas').waitFor();
    assert.deepEqual((await Configs(page)).slice(before + 1), [
      { active: true, mode: 'wave', source: 'pre', cycles: 4, envSeconds: 2 },
    ]);
    await page.close();
  });

  it('shows both views for the record', { skip: !kScreenshots }, async () => {
    await mkdir(kScreenshots, { recursive: true });
    const page = await OpenEditor(browser.context, { view: 'scope', cycles: 2 });
    await page.getByTestId('scope-canvas').waitFor();
    // A saw-like locked wave, its last few frames drifting slightly, as a held note gives.
    for (let i = 0; i < 4; i++) {
      await SendFrame(page, {
        freqHz: 220,
        windowSeconds: 2 / 220,
        peak: 0.62,
        wave: (k) => 0.6 * (((k + i * 2) % 256) / 128 - 1) * Math.min(1, (256 - ((k + i * 2) % 256)) / 12),
      });
    }
    await page.waitForFunction(() => document.querySelector('[data-testid="scope-readout"]')?.textContent?.startsWith('A3'));
    await page.getByTestId('fx-panel').screenshot({ path: path.join(kScreenshots, 'scope-wave.png') });

    await page.getByTestId('scope-mode').getByRole('button', { name: 'ENV' }).click();
    await page.getByTestId('scope-scale').getByRole('button', { name: 'dB' }).click();
    const env = (k) => (k < 20 ? k / 20 : Math.exp(-(k - 20) / 150)) * 0.7;
    await page.evaluate(samfdBytes(kScopeFrame, EnvelopePacket(env)));
    await Settle(page);
    await page.mouse.move(0, 0); // no tooltip over the picture
    await page.waitForTimeout(400);
    await page.getByTestId('fx-panel').screenshot({ path: path.join(kScreenshots, 'scope-envelope.png') });
    await page.close();
  });
});

// An envelope frame: a symmetric band of +-level(k), complete, released at 60 %.
function EnvelopePacket(level) {
  const points = 512;
  const bytes = ScopePacket({ kind: 1, status: 6, cycles: 0, freqHz: 0, windowSeconds: 2, peak: 0.7, releaseAt: 0.6, wave: () => 0 });
  for (let k = 0; k < points; k++) {
    bytes.writeFloatLE(-level(k), 36 + 4 * k);
    bytes.writeFloatLE(level(k), 36 + 4 * points + 4 * k);
  }
  return bytes;
}
