// Loads the built page in Debian's Chromium against a fake host bridge (the WebKit message
// channel, injected before any page script) and checks the boot handshake and host messages.
// Page file: $HLV_PAGE_HTML, else dist/index.html.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { kFakeHost, LaunchContext, pageUrl, samfd, standInUrl } from './support.mjs';

const kSchema = JSON.stringify({
  id: 'params',
  params: [
    { id: 0, name: 'Master', type: 'float', min: -60, max: 6, default: 0, display_type: 'dB', rate: 'control' },
    { id: 3, name: 'Key Mode', type: 'enum', min: 0, max: 3, default: 0, display_type: 'enum', rate: 'control' },
  ],
});

// The maker's version service, answered locally; tests set the version it reports.
const kVersionService = 'https://api.halvora.com/api/halvora/version';
let serviceVersion = '1.0.28';

let context;
let browser;

async function OpenPage({ initScript, url = pageUrl } = {}) {
  const page = await context.newPage();
  const requests = [];
  page.on('request', (r) => requests.push(r.url()));
  if (initScript) await page.addInitScript(initScript);
  await page.goto(url);
  return { page, requests };
}

async function RequestInits(page) {
  return page.evaluate(() =>
    window.__posted
      .map((m) => ({ at: m.at, msg: JSON.parse(m.text) }))
      .filter((m) => m.msg.msg === 'SAMFUI' && m.msg.msgTag === 222),
  );
}

describe('editor page in Chromium', () => {
  before(async () => {
    browser = await LaunchContext();
    context = browser.context;
    await context.route(kVersionService, (route) =>
      route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ version: serviceVersion }) }),
    );
  });
  after(async () => {
    await browser?.close();
  });

  it('repeats RequestInit every 500 ms until the schema arrives, then renders it', async () => {
    const { page, requests } = await OpenPage({ initScript: kFakeHost });
    // With a host, a plain area stands in until the variant is known (at most 2 s).
    await page.getByTestId('variant-pending').waitFor();
    await page.waitForFunction(
      () => window.__posted.filter((m) => JSON.parse(m.text).msgTag === 222).length >= 3,
    );
    const early = await RequestInits(page);
    // At least the first and two repeats; a loaded machine that shows the pending area late
    // sees more, so the count has no upper bound: the spacing below says they are not too fast.
    assert.ok(early.length >= 3, `requests so far: ${early.length}`);
    for (const r of early) assert.deepEqual(r.msg, { msg: 'SAMFUI', msgTag: 222, ctrlTag: -1, data: '' });
    // The k-th repeat is due k x 500 ms after the first; a loaded machine may fire late, never early.
    for (let k = 1; k < early.length; k++) {
      const since = early[k].at - early[0].at;
      assert.ok(since > k * 500 - 50, `request ${k} after ${since} ms`);
    }
    // Timers only fire late, so the shortest gap is the closest to the period.
    const gaps = early.slice(1).map((r, k) => r.at - early[k].at);
    assert.ok(Math.min(...gaps) < 800, `gaps ${gaps.join(', ')} ms`);

    await page.evaluate(`${samfd(-1, kSchema)}; ${samfd(211, 'synth')}; SPVFD(0, 0.500000); SPVFD(3, 1.000000);`);
    // The output volume's read-out, and the marker the standalone's screenshot waits for.
    await page.waitForFunction(() => window.__hlvRendered === true);
    assert.equal(await page.getByTestId('schema-state').count(), 0);
    assert.equal(await page.getByTestId('readout-0').textContent(), '-27.0 dB');

    await page.evaluate('SPVFD(0, 1.000000)');
    await page.waitForFunction(() => document.querySelector('[data-testid="readout-0"]')?.textContent === '6.0 dB');

    const settled = (await RequestInits(page)).length;
    await page.waitForTimeout(1200);
    assert.equal((await RequestInits(page)).length, settled, 'no more requests once the schema is in');
    assert.equal(await page.evaluate(() => window.__hlvFirstError), null);
    assert.deepEqual(requests, [pageUrl, kVersionService], 'the page loads nothing besides itself');
    assert.equal(await page.getByTestId('update-chip').count(), 0, 'no notice for the same version');
    await page.close();
  });

  it('offers a newer release from the header and opens the download page through the host', async () => {
    serviceVersion = '1.0.29';
    try {
      const { page } = await OpenPage({ initScript: kFakeHost });
      await page.evaluate(`${samfd(-1, kSchema)}; ${samfd(211, 'synth')}`);
      const chip = page.getByTestId('update-chip');
      await chip.waitFor();
      assert.equal(await chip.textContent(), 'v1.0.29 Update?');
      await chip.click();
      const opened = await page.evaluate(() =>
        window.__posted.map((m) => JSON.parse(m.text)).filter((m) => m.msg === 'SAMFUI' && m.msgTag === 206),
      );
      assert.equal(opened.length, 1);
      assert.match(Buffer.from(opened[0].data, 'base64').toString('utf8'), /^https:\/\//);
      await chip.locator('.MuiChip-deleteIcon').click();
      await chip.waitFor({ state: 'detached' });
      await page.close();
    } finally {
      serviceVersion = '1.0.28';
    }
  });

  it('switches to the effect editor when the host names the effect variant', async () => {
    const { page } = await OpenPage({ initScript: kFakeHost });
    await page.evaluate(samfd(211, 'fx'));
    await page.getByTestId('effect-shell').waitFor();
    await page.close();
  });

  it('renders at once and posts nothing without a host bridge', async () => {
    const { page, requests } = await OpenPage();
    await page.getByTestId('instrument-shell').waitFor();
    assert.equal(
      await page.getByTestId('schema-state').textContent(),
      'waiting for parameter schema from host...',
    );
    await page.waitForFunction(() => document.getElementById('splash').classList.contains('hidden'));
    assert.deepEqual(requests, [pageUrl]);
    await page.close();
  });

  it('replaces the editor with the error screen when rendering fails, and reports to the host', async () => {
    const withReporter = `${kFakeHost}
      window.__reported = [];
      window.HalvoraReportJsError = (text) => window.__reported.push(text);`;
    const { page } = await OpenPage({ initScript: withReporter });
    await page.evaluate(`${samfd(-1, kSchema)}; ${samfd(211, 'synth')}`);
    await page.getByTestId('readout-0').waitFor();
    // The next read-out render fails inside the component tree.
    await page.evaluate(() => {
      Number.prototype.toFixed = () => {
        throw new Error('read-out formatting failed');
      };
    });
    await page.evaluate('SPVFD(0, 0.250000)');
    const screen = page.getByTestId('error-screen');
    await screen.waitFor();
    assert.equal(await screen.getByRole('heading').textContent(), 'Halvora UI error');
    assert.match(await screen.textContent(), /read-out formatting failed[\s\S]*--- component stack ---/);
    assert.equal(await page.getByTestId('instrument-shell').count(), 0);
    const reported = await page.evaluate(() => window.__reported);
    assert.equal(reported.length, 1);
    assert.match(reported[0], /^read-out formatting failed\n[\s\S]*\n--- componentStack ---\n/);
    await page.close();
  });

  it('shows the start-up failure box with the first error when the page script fails', async () => {
    // A host global that cannot be replaced makes the boot throw before the first render.
    const breakBoot = `${kFakeHost}
      Object.defineProperty(window, 'SPVFD', { value: () => {}, writable: false, configurable: false });`;
    const { page } = await OpenPage({ initScript: breakBoot });
    const box = page.locator('#splash .boot-failure');
    await box.waitFor({ timeout: 8000 });
    const text = await box.textContent();
    const lines = text.split('\n');
    assert.equal(lines[0], 'Halvora UI failed to start.');
    assert.match(lines[1], /^Error: unhandledrejection: .*SPVFD/);
    assert.deepEqual(lines.slice(2), [
      '',
      'Please contact support with the log file:',
      'Linux: $TMPDIR/halvora.log (without TMPDIR: $XDG_RUNTIME_DIR, else /tmp/halvora-<uid>)',
    ]);
    assert.equal(await page.locator('#root').evaluate((r) => r.childNodes.length), 0);
    await page.close();
  });

  it('stand-in page of C++-only builds asks for the initial state until the schema arrives', async () => {
    const { page, requests } = await OpenPage({ initScript: kFakeHost, url: standInUrl });
    await page.waitForFunction(() => window.__posted.length >= 2);
    await page.evaluate(`${samfd(-1, kSchema)}; SPVFD(0, 0.5); SCVFD(0, -6)`);
    const settled = (await RequestInits(page)).length;
    await page.waitForTimeout(1200);
    assert.equal((await RequestInits(page)).length, settled);
    assert.deepEqual(requests, [standInUrl]);
    await page.close();
  });
});
