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

// Menus stand at their place from their first frame. While a menu grows in, its entries move:
// on a loaded machine a click's press and release can land on different entries, and the click
// then reaches neither (the menu stays open, nothing runs).
const kMenusAtOnce = `
  document.addEventListener('DOMContentLoaded', () => {
    const style = document.createElement('style');
    style.textContent = '.MuiPopover-paper { transition: none !important; }';
    document.head.append(style);
  }, { once: true });
`;

/** A Chromium profile of its own; `options` are Playwright context options (screen, viewport). */
export async function LaunchContext(options = {}) {
  const profileDir = await mkdtemp(path.join(tmpdir(), 'hlv-page-chromium-'));
  const context = await chromium.launchPersistentContext(profileDir, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: kChromiumArgs,
    ...options,
  });
  await context.addInitScript(kMenusAtOnce);
  return {
    context,
    async close() {
      await context.close();
      await rm(profileDir, { recursive: true, force: true });
    },
  };
}

/** A page of `context` with the fake host, given the schema and the synth variant, rendered. */
export async function OpenSynthEditor(context) {
  const page = await context.newPage();
  await page.addInitScript(kFakeHost);
  await page.goto(pageUrl);
  await page.evaluate([samfd(-1, kDumpedSchema), samfd(211, 'synth')].join(';'));
  await page.waitForFunction(() => window.__hlvRendered === true);
  return page;
}

/** The tagged messages the page posted with `tag`, their payloads decoded as UTF-8 text. */
export async function PostedTexts(page, tag) {
  const posted = await page.evaluate(() => window.__posted.map((m) => JSON.parse(m.text)));
  return posted
    .filter((m) => m.msg === 'SAMFUI' && m.msgTag === tag)
    .map((m) => Buffer.from(m.data, 'base64').toString('utf8'));
}

/** SAMFD with a byte payload (a Buffer or Uint8Array). */
export const samfdBytes = (tag, bytes) => {
  const data = Buffer.from(bytes).toString('base64');
  return `SAMFD(${tag}, ${data.length ? data.length + 1 : 0}, '${data}')`;
};

/**
 * An oscilloscope frame (tag 226) as the native builder writes it: 36-byte little-endian
 * header, then the minima and maxima of the points. `wave(k)` gives point k (min = max).
 */
export function ScopePacket({
  magic = 0x31504353, kind = 0, source = 0, status = 1, points = 512, cycles = 2, freqHz = 440,
  windowSeconds = 2 / 440, peak = 0.5, progress = 1, releaseAt = -1, sampleRate = 48000,
  wave = (k) => 0.5 * Math.sin((2 * Math.PI * cycles * (k + 0.5)) / points), spread = 0,
} = {}) {
  const bytes = Buffer.alloc(36 + 8 * points);
  bytes.writeUInt32LE(magic, 0);
  bytes.writeUInt8(kind, 4);
  bytes.writeUInt8(source, 5);
  bytes.writeUInt8(status, 6);
  bytes.writeUInt16LE(points, 8);
  bytes.writeUInt16LE(cycles, 10);
  [freqHz, windowSeconds, peak, progress, releaseAt, sampleRate].forEach((v, i) => bytes.writeFloatLE(v, 12 + 4 * i));
  for (let k = 0; k < points; k++) {
    bytes.writeFloatLE(wave(k) - spread, 36 + 4 * k);
    bytes.writeFloatLE(wave(k) + spread, 36 + 4 * points + 4 * k);
  }
  return bytes;
}

// The Copy / Paste buttons (of the effect chain and of the modules) flash their state for 1100 ms,
// shorter than a loaded machine may take to look: every state a button passes through is recorded
// as it happens, with its label and colour.
export async function WatchButton(page, testId) {
  await page.evaluate((id) => {
    const button = document.querySelector(`[data-testid="${id}"]`);
    window.__states = [];
    new MutationObserver(() =>
      window.__states.push({ state: button.dataset.state, text: button.textContent, color: getComputedStyle(button).color }),
    ).observe(button, { attributes: true, childList: true, subtree: true, characterData: true });
  }, testId);
}
export async function ButtonReached(page, state) {
  const handle = await page.waitForFunction((s) => window.__states.find((e) => e.state === s), state);
  return handle.jsonValue();
}

// The fake host answers the page's next clipboard reads (tag 216) with `text` at once (tag 217):
// a loaded machine could otherwise let the page's 1500 ms read time-out pass before a test
// answers from outside.
export async function AnswerClipboardRead(page, text) {
  await page.evaluate(([script, readTag]) => {
    const callback = window.webkit.messageHandlers.callback;
    const post = callback.postMessage;
    callback.postMessage = (message) => {
      post(message);
      if (JSON.parse(message).msgTag === readTag) setTimeout(() => (0, eval)(script), 0);
    };
  }, [samfd(217, text), 216]);
}
