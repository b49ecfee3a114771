// Shared pieces of the page's browser tests: the built page, Debian's Chromium, a fake host
// bridge (the WebKit message channel, injected before any page script) and the native side's
// script forms.
import { mkdtemp, rm } from 'node:fs/promises';
import { readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const pageFile = path.resolve(process.env.HLV_PAGE_HTML ?? path.join(here, '../../dist/index.html'));
export const pageUrl = pathToFileURL(pageFile).href;
export const standInUrl = pathToFileURL(path.join(here, '../../standin-page.html')).href;

/** The parameter schema as the native side pushes it: the dumped entries under "params". */
export const kDumpedSchema = JSON.stringify({
  id: 'params',
  params: JSON.parse(readFileSync(path.join(here, '../../src/params/fixtures/param-schema.json'), 'utf8')),
});

export const kChromiumArgs = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

// Records every posted message text with the time since navigation (ms).
export const kFakeHost = `
  window.__posted = [];
  window.webkit = { messageHandlers: { callback: {
    postMessage: (text) => window.__posted.push({ at: performance.now(), text }),
  } } };
`;

export const b64 = (text) => Buffer.from(text, 'utf8').toString('base64');
// The native side's script form: SAMFD(tag, n, 'base64') with n = length + 1 (0 when empty).
export const samfd = (tag, text) => {
  const data = b64(text);
  return `SAMFD(${tag}, ${data.length ? data.length + 1 : 0}, '${data}')`;
};

/** A Chromium profile of its own; `options` are Playwright context options (screen, viewport). */
export async function LaunchContext(options = {}) {
  const profileDir = await mkdtemp(path.join(tmpdir(), 'hlv-page-chromium-'));
  const context = await chromium.launchPersistentContext(profileDir, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: kChromiumArgs,
    ...options,
  });
  return {
    context,
    async close() {
      await context.close();
      await rm(profileDir, { recursive: true, force: true });
    },
  };
}

/** The tagged messages the page posted with `tag`, their payloads decoded as UTF-8 text. */
export async function PostedTexts(page, tag) {
  const posted = await page.evaluate(() => window.__posted.map((m) => JSON.parse(m.text)));
  return posted
    .filter((m) => m.msg === 'SAMFUI' && m.msgTag === tag)
    .map((m) => Buffer.from(m.data, 'base64').toString('utf8'));
}
