// The header's menus (the MIDI ports with their port lists, the three SysEx menus, and "?" with
// the entry that comes when factory presets are missing) at the editor's two sizes in both
// languages: every entry whole and inside the window, an entry that arrives while its menu is
// open included.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { LaunchContext, kDumpedSchema, kFakeHost, pageUrl, samfd } from './support.mjs';

const kUiPrefs = 205;
const kPresetReply = 203;
const kMidiPorts = 208;

// The fake host answers as the native side does, a little later: the factory check says presets
// are missing, and a port refresh lists ports with long names.
const kAnswers = `
  const post = window.webkit.messageHandlers.callback.postMessage;
  const send = (tag, doc) => {
    const bytes = new TextEncoder().encode(JSON.stringify(doc));
    let bin = '';
    for (const b of bytes) bin += String.fromCharCode(b);
    const d = btoa(bin);
    window.SAMFD(tag, d.length + 1, d);
  };
  window.webkit.messageHandlers.callback.postMessage = (text) => {
    post(text);
    const m = JSON.parse(text);
    if (m.msg !== 'SAMFUI' || !m.data) return;
    const payload = new TextDecoder().decode(Uint8Array.from(atob(m.data), (c) => c.charCodeAt(0)));
    if (payload.includes('checkFactoryPresets')) {
      setTimeout(() => send(${kPresetReply}, { factoryPresetsMissing: true, operation: 'checkFactoryPresets', status: 'ok' }), 50);
    } else if (payload.includes('refreshMidiPorts')) {
      const names = ['UM-ONE MIDI 1', 'Roland MKS-80 Super Jupiter via a long USB MIDI interface name'];
      setTimeout(() => send(${kMidiPorts}, { inputs: names, outputs: names, selectedIn: '', selectedOut: '' }), 50);
    }
  };
`;

// Every entry of the open menus (the port lists beside theirs too), with what is wrong with it.
async function EntryFaults(page) {
  return page.evaluate(() => {
    const faults = [];
    const [w, h] = [document.documentElement.clientWidth, document.documentElement.clientHeight];
    const items = [...document.querySelectorAll('[role="menu"] [role="menuitem"]')];
    for (const e of items) {
      const r = e.getBoundingClientRect();
      const name = `"${e.textContent}"`;
      if (r.left < 0 || r.top < 0 || r.right > w + 0.5 || r.bottom > h + 0.5)
        faults.push(`${name} at ${r.left.toFixed(0)}..${r.right.toFixed(0)} x ${r.top.toFixed(0)}..${r.bottom.toFixed(0)} in ${w} x ${h}`);
      if (e.scrollWidth > e.clientWidth) faults.push(`${name} cut: ${e.scrollWidth} in ${e.clientWidth}`);
    }
    return { faults, count: items.length };
  });
}

// Each header menu: its button, an entry to wait for (one the host's answer brings), and the
// entry that opens a list beside the menu.
const kMenus = [
  { button: 'midi-port-button', sub: 'midi-port-in', wait: 'midi-port-in-item' },
  { button: 'midi-port-button', sub: 'midi-port-out', wait: 'midi-port-out-item' },
  { button: 'sysex-import' },
  { button: 'sysex-export' },
  { button: 'sysex-dump' },
  { button: 'manual-button', wait: 'add-missing-factory-presets' },
];

describe('header menus', () => {
  let ctx;
  before(async () => {
    ctx = await LaunchContext({ viewport: { width: 1180, height: 760 } });
  });
  after(async () => {
    await ctx?.close();
  });

  for (const lang of ['en', 'ja']) {
    for (const [width, height] of [[910, 650], [1180, 760]]) {
      it(`at ${width} x ${height} in ${lang}: every entry of every header menu whole and inside the window`, async () => {
        const page = await ctx.context.newPage();
        await page.setViewportSize({ width, height });
        await page.addInitScript(kFakeHost);
        await page.addInitScript(kAnswers);
        await page.goto(pageUrl);
        await page.evaluate([samfd(-1, kDumpedSchema), samfd(211, 'synth'), samfd(kUiPrefs, JSON.stringify({ lang }))].join(';'));
        await page.waitForFunction(() => window.__hlvRendered === true);
        await page.waitForFunction((l) => document.documentElement.lang === l, lang);
        const buttons = await page.evaluate(() =>
          [...document.querySelectorAll('[data-testid="editor-header"] [aria-haspopup="menu"]')].map((b) => b.dataset.testid),
        );
        assert.deepEqual(buttons, [...new Set(kMenus.map((m) => m.button))], 'the header menus this test covers');
        const faults = [];
        for (const menu of kMenus) {
          await page.getByTestId(menu.button).click();
          await page.locator('[role="menu"]').first().waitFor();
          if (menu.sub) await page.getByTestId(menu.sub).click();
          if (menu.wait) await page.getByTestId(menu.wait).last().waitFor();
          // A menu places itself anew a frame after an entry arrives.
          await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
          const { faults: found, count } = await EntryFaults(page);
          assert.ok(count >= 2, `${menu.button}: ${count} entries`);
          faults.push(...found.map((f) => `${menu.sub ?? menu.button}: ${f}`));
          while (await page.locator('[role="menu"]').count() > 0) {
            await page.keyboard.press('Escape');
            await page.waitForTimeout(50);
          }
        }
        assert.deepEqual(faults, []);
        await page.close();
      });
    }
  }
});
