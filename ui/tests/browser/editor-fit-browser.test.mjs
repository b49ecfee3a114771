// The editor as a user sees it, in Chromium against a fake host: at the default and the minimum
// size and the effect editor's 900 x 200, in English and Japanese, nothing is cut, wrapped or
// covered, text is large enough and grows with the window, every text is drawn in the page's own
// typeface, and dialogs and menus fit the view they open in. Each case writes its picture to
// $HLV_EDITOR_SHOTS (else a folder in the system's temporary folder) for a reviewer.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { mkdir } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { kDumpedSchema, kFakeHost, LaunchContext, pageUrl, samfd } from './support.mjs';

const kUiPrefs = 205;
// FitFaults and LeastDrawnText (fit-faults.js), run in the page.
const kFaceChecks = readFileSync(new URL('./fit-faults.js', import.meta.url), 'utf8');
const FitFaults = (page) => page.evaluate(`${kFaceChecks}\nFitFaults()`);
const LeastDrawnText = (page) => page.evaluate(`${kFaceChecks}\nLeastDrawnText()`);
// WebKit, which the programs draw with, never draws panel text zoomed down below 9 px, and the
// page keeps to that itself in every engine.
const kMinDrawnTextPx = 9;
const kShots = process.env.HLV_EDITOR_SHOTS ?? path.join(tmpdir(), 'halvora-editor-shots');
const TypeIdx = (s) => 117 + 9 * s;
const kReverb = 10 / 15;
const kDelay = 4 / 15;

async function Shot(page, name) {
  await mkdir(kShots, { recursive: true });
  await page.mouse.move(0, 0);
  await page.screenshot({ path: path.join(kShots, `${name}.png`) });
}

async function OpenEditor(context, { variant = 'synth', lang = 'en', viewport, prefs = {}, screenHeight }) {
  const page = await context.newPage();
  await page.setViewportSize(viewport);
  await page.addInitScript(kFakeHost);
  // A screen tall enough for both tones (the page offers Expand only then).
  if (screenHeight !== undefined) await page.addInitScript((h) => Object.defineProperty(screen, 'availHeight', { get: () => h }), screenHeight);
  await page.goto(pageUrl);
  await page.evaluate(
    [samfd(-1, kDumpedSchema), samfd(211, variant), samfd(kUiPrefs, JSON.stringify({ lang, scope: { view: 'fx' }, ...prefs }))].join(';'),
  );
  await page.waitForFunction(() => window.__hlvRendered === true);
  await page.waitForFunction((l) => document.documentElement.lang === l, lang);
  await page.evaluate(() => document.fonts.ready);
  return page;
}

const SetParams = (page, pairs) => page.evaluate((list) => list.forEach(([i, v]) => window.SPVFD(i, v)), pairs);

/** The drawn sizes (CSS font size times the editor's zoom) of each kind of text: smallest and median. */
// The faults left once the texts are fitted after a change of size: the fitting runs in an
// animation frame, which a loaded machine may draw some frames late. Faults that outlast 30
// frames are the page's own.
async function SettledFitFaults(page) {
  let faults = await FitFaults(page);
  for (let frame = 0; frame < 30 && faults.length > 0; frame++) {
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(done)));
    faults = await FitFaults(page);
  }
  return faults;
}

function TextSizes() {
  const editor = document.querySelector('.hlv-editor');
  const zoom = editor.getBoundingClientRect().width / editor.offsetWidth;
  const sizes = (selector) => {
    const list = [...editor.querySelectorAll(selector)]
      .filter((e) => e.getClientRects().length > 0 && e.textContent.trim() !== '')
      .map((e) => parseFloat(getComputedStyle(e).fontSize) * zoom)
      .sort((a, b) => a - b);
    return { least: list[0], median: list[Math.floor(list.length / 2)] };
  };
  return { caption: sizes('.hlv-caption'), choice: sizes('.hlv-choice'), readout: sizes('.hlv-readout'), zoom };
}

/** The fonts the browser really drew these nodes' texts with (through the DevTools protocol). */
async function DrawnFonts(page, selectors) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('DOM.enable');
  await cdp.send('CSS.enable');
  const { root } = await cdp.send('DOM.getDocument', { depth: -1, pierce: true });
  const fonts = new Map();
  for (const selector of selectors) {
    const { nodeIds } = await cdp.send('DOM.querySelectorAll', { nodeId: root.nodeId, selector });
    for (const nodeId of nodeIds.slice(0, 40)) {
      const { fonts: used } = await cdp.send('CSS.getPlatformFontsForNode', { nodeId });
      for (const f of used) fonts.set(`${f.familyName}${f.isCustomFont ? '' : ' (system)'}`, selector);
    }
  }
  await cdp.detach();
  return fonts;
}

const kFaces = [
  // [picture, variant, width, height, language]
  ['synth-default-en', 'synth', 1180, 760, 'en'],
  ['synth-default-ja', 'synth', 1180, 760, 'ja'],
  ['synth-minimum-en', 'synth', 910, 650, 'en'],
  ['synth-minimum-ja', 'synth', 910, 650, 'ja'],
  ['effect-en', 'fx', 900, 200, 'en'],
  ['effect-ja', 'fx', 900, 200, 'ja'],
];

// One browser for every case of this file.
let browser;
before(async () => {
  browser = await LaunchContext();
});
after(async () => {
  await browser?.close();
});

describe('the editor fits its window', () => {
  for (const [picture, variant, width, height, lang] of kFaces) {
    it(`${picture}: nothing cut, wrapped, covered or outside, in the page's own typeface`, async () => {
      const page = await OpenEditor(browser.context, { variant, lang, viewport: { width, height } });
      // A chain with the reverb (its two-line PRE-DELAY caption) in the shown slot.
      await SetParams(page, [[TypeIdx(0), kReverb], [TypeIdx(1), kDelay]]);
      await page.getByTestId('fx-knobs').locator('[role="slider"]').nth(7).waitFor();
      await Shot(page, picture);
      assert.deepEqual(await FitFaults(page), []);
      // Zoomed down to the minimum size, texts keep a size that reads (columns give them room).
      if (variant === 'synth' && width < 1180) {
        const least = await LeastDrawnText(page);
        assert.ok(least.px >= kMinDrawnTextPx - 0.01, JSON.stringify(least));
      }

      // Every knob of the row turns at the same height, whatever its caption's lines.
      const dialTops = await page.locator('[data-testid="fx-knobs"] .hlv-knob-dial').evaluateAll((els) => els.map((e) => Math.round(e.getBoundingClientRect().top)));
      assert.equal(new Set(dialTops).size, 1, `dial tops ${dialTops}`);

      const fonts = await DrawnFonts(page, ['.hlv-caption', '.hlv-choice', '.hlv-readout', '.hlv-module-title', '.hlv-text-button', '.hlv-logo', '.hlv-fx-name']);
      assert.deepEqual([...fonts.keys()].filter((f) => !f.startsWith('Noto Sans')), [], `fonts: ${[...fonts.keys()]}`);
      await page.close();
    });
  }

  it('at the minimum size the OUTPUT read-out and the scope controls stay whole, on one row', async () => {
    const page = await OpenEditor(browser.context, { viewport: { width: 910, height: 650 }, prefs: { scope: { view: 'scope' } } });
    await page.getByTestId('scope-hold').waitFor();
    await Shot(page, 'synth-minimum-scope');
    const faults = await page.evaluate(() => {
      const out = [];
      const readout = document.querySelector('[data-testid="readout-0"]')?.getBoundingClientRect();
      if (!readout || readout.bottom > window.innerHeight) out.push(`OUTPUT read-out ends at ${readout?.bottom}`);
      const hold = document.querySelector('[data-testid="scope-hold"]');
      const row = [...hold.parentElement.children].map((e) => Math.round(e.getBoundingClientRect().top));
      if (new Set(row).size > 1) out.push(`the scope's controls sit on rows ${[...new Set(row)]}`);
      return out;
    });
    assert.deepEqual(faults, []);
    await page.close();
  });

  it('text is readable at the default size and grows with the window', async () => {
    const page = await OpenEditor(browser.context, { viewport: { width: 1180, height: 760 } });
    const normal = await page.evaluate(TextSizes);
    // Most captions 10.5 px, choices and read-outs 10 px at least; in the narrowest columns
    // ("5.00 Hz" in its 30 px column) no text below the fitting's 8.5 px.
    const { caption, choice, readout } = normal;
    assert.ok(caption.median >= 10.5 && readout.median >= 10 && choice.median >= 10, JSON.stringify(normal));
    assert.ok(Math.min(caption.least, choice.least, readout.least) >= 8.5, JSON.stringify(normal));
    await page.setViewportSize({ width: 1770, height: 1140 });
    // The face fills the wider window at once and takes its zoom (1.5) with a later render; its
    // texts are fitted again in an animation frame after that.
    await page.waitForFunction(() => {
      const editor = document.querySelector('.hlv-editor');
      return editor.getBoundingClientRect().width / editor.offsetWidth > 1.45;
    });
    assert.deepEqual(await SettledFitFaults(page), []);
    const large = await page.evaluate(TextSizes);
    assert.ok(large.caption.median >= 1.45 * caption.median && large.choice.median >= 1.45 * choice.median, JSON.stringify(large));
    await Shot(page, 'synth-large-en');
    await page.close();
  });

  it('texts fitted to a layout between two frames are fitted again when the zoom takes it back', async () => {
    const page = await OpenEditor(browser.context, { viewport: { width: 1180, height: 760 } });
    assert.deepEqual(await SettledFitFaults(page), []);
    // A grown window reaches the zoom a frame late; a fitting pass in between measures the wider
    // layout, and the zoom then takes it back to the size last reported, all before the frame is
    // drawn. Here: the face laid out wider, a panel change asking for a pass, and after that pass
    // the root's style put back.
    await page.evaluate(async () => {
      const editor = document.querySelector('.hlv-editor');
      editor.style.width = `${1.5 * editor.offsetWidth}px`;
      editor.append(document.createElement('div'));
      editor.lastElementChild.remove();
      await Promise.resolve(); // the fitting's mutation callback has asked for its frame
      await new Promise((done) =>
        requestAnimationFrame(() => {
          editor.style.removeProperty('width');
          done();
        }),
      );
    });
    assert.deepEqual(await SettledFitFaults(page), []);
    await page.close();
  });

  it('a layout that did not change is not fitted again', async () => {
    const page = await OpenEditor(browser.context, { viewport: { width: 1180, height: 760 } });
    assert.deepEqual(await SettledFitFaults(page), []);
    // The root's style given again as it stands: the observers hear of it, and nothing the texts
    // were fitted to has changed. A new editor hears this way of its first size and its fonts.
    const changes = await page.evaluate(async () => {
      const editor = document.querySelector('.hlv-editor');
      const fitted = editor.querySelectorAll('[data-fitted]').length;
      const seen = [];
      const watch = new MutationObserver((records) => seen.push(...records.filter((r) => r.target !== editor)));
      watch.observe(editor, { subtree: true, attributes: true, attributeFilter: ['data-fitted', 'style'] });
      editor.setAttribute('style', editor.getAttribute('style') ?? '');
      const frame = () => new Promise((done) => requestAnimationFrame(done));
      await frame();
      await frame();
      watch.disconnect();
      return { fitted, changed: seen.length };
    });
    assert.ok(changes.fitted > 0, 'the default window has fitted texts');
    assert.equal(changes.changed, 0, 'texts were fitted again');
    await page.close();
  });

  it('lists of one module start at the same height; the pulse and square glyphs differ', async () => {
    const page = await OpenEditor(browser.context, { viewport: { width: 1180, height: 760 } });
    const tops = await page.evaluate(() =>
      [115, 116].map((i) => Math.round(document.querySelector(`[data-testid="param-${i}"] .hlv-choices`).getBoundingClientRect().top)),
    );
    assert.equal(tops[0], tops[1], `OVERSAMP and VOICES start at ${tops}`);
    // VCO-1 WAVE: the one switch with both a pulse and a square.
    const wave = page.locator('[role="radiogroup"]:has([aria-label="Pulse"]):has([aria-label="Square"])');
    const pulse = await wave.locator('[aria-label="Pulse"] svg').screenshot();
    const square = await wave.locator('[aria-label="Square"] svg').screenshot();
    assert.notDeepEqual(pulse, square);
    const paths = await wave.locator('svg path').evaluateAll((els) => els.map((e) => e.getAttribute('d')));
    assert.equal(new Set(paths).size, paths.length, 'four different drawings');
    await page.close();
  });

  it('expanding before the window has grown draws both tones whole and smaller, the top row unsquashed', async () => {
    const page = await OpenEditor(browser.context, { viewport: { width: 1180, height: 760 }, screenHeight: 1200 });
    const patchRowHeight = () => page.evaluate(() => document.querySelector('[data-testid="patch-section"]').offsetHeight);
    // The fake host does not grow the window: the page stays 760 high with both tones.
    await page.getByTestId('expand-toggle').click();
    await page.waitForFunction(
      () =>
        document.querySelector('[data-testid="tone-lower"]') !== null &&
        document.querySelector('.hlv-tone-area.hlv-hidden') === null &&
        document.querySelector('[data-testid="expand-toggle"]')?.textContent === 'COLLAPSE',
    );
    await Shot(page, 'synth-expanded-in-default-window-en');
    assert.deepEqual(await FitFaults(page), []);
    // In layout pixels the top row is as high as in the grown window (the face is zoomed, not
    // squeezed into the old height).
    const waiting = await patchRowHeight();
    await page.setViewportSize({ width: 1180, height: 1000 });
    await page.waitForFunction(() => document.querySelector('.hlv-editor').getBoundingClientRect().height > 990);
    const grown = await patchRowHeight();
    assert.ok(Math.abs(waiting - grown) <= 2, `patch row ${waiting} while waiting, ${grown} grown`);
    await page.close();
  });

  it('a caption that opens a hint shows its dotted underline inside the caption', async () => {
    for (const viewport of [{ width: 1180, height: 760 }, { width: 910, height: 650 }]) {
      const page = await OpenEditor(browser.context, { viewport });
      const cut = await page.evaluate(() => {
        const out = [];
        for (const hint of document.querySelectorAll('.hlv-caption [data-hint-caption]')) {
          const caption = hint.closest('.hlv-caption');
          if (caption.getClientRects().length === 0) continue;
          // The baseline: where an empty inline block sits.
          const probe = document.createElement('span');
          probe.style.cssText = 'display:inline-block;width:0;height:0;vertical-align:baseline';
          hint.append(probe);
          const baseline = probe.getBoundingClientRect().top;
          probe.remove();
          const editor = document.querySelector('.hlv-editor');
          const zoom = editor.getBoundingClientRect().width / editor.offsetWidth;
          // The underline's lower edge: the offset below the baseline and a line about 1 px thick.
          const lineBottom = baseline + zoom * (parseFloat(getComputedStyle(hint).textUnderlineOffset) + 1);
          const bottom = caption.getBoundingClientRect().bottom;
          if (lineBottom > bottom + 0.01) out.push(`"${caption.textContent}": ${lineBottom.toFixed(1)} > ${bottom.toFixed(1)}`);
        }
        return out;
      });
      assert.deepEqual(cut, [], `${viewport.width} x ${viewport.height}`);
      await page.close();
    }
  });

  it('an empty slot shows no lit LED; a slot with an effect does', async () => {
    const page = await OpenEditor(browser.context, { viewport: { width: 1180, height: 760 } });
    await SetParams(page, [[TypeIdx(1), kDelay]]);
    await page.locator('[data-testid="fx-tile-1"][data-type="4"]').waitFor();
    const lit = await page.evaluate(() =>
      [0, 1].map((s) => {
        const dot = document.querySelector(`[data-testid="fx-bypass-${s}"] span`);
        return getComputedStyle(dot).backgroundColor !== 'rgba(0, 0, 0, 0)';
      }),
    );
    assert.deepEqual(lit, [false, true]);
    await page.close();
  });
});

describe('dialogs and menus fit the view they open in', () => {
  for (const lang of ['en', 'ja']) {
    it(`the licences dialog of the effect editor shows several lines and its OK button (${lang})`, async () => {
      const page = await OpenEditor(browser.context, { variant: 'fx', lang, viewport: { width: 900, height: 200 } });
      await page.getByTestId('maker-caption').click();
      const dialog = page.getByTestId('licenses-dialog');
      await dialog.getByRole('button').last().waitFor();
      await Shot(page, `effect-licenses-${lang}`);
      const geometry = await page.evaluate(() => {
        const paper = document.querySelector('[data-testid="licenses-dialog"] .MuiDialog-paper').getBoundingClientRect();
        const content = document.querySelector('[data-testid="licenses-dialog"] .MuiDialogContent-root');
        const ok = [...document.querySelectorAll('[data-testid="licenses-dialog"] button')].at(-1).getBoundingClientRect();
        return { paper: [paper.top, paper.bottom], ok: [ok.top, ok.bottom], lines: content.clientHeight / 18 };
      });
      assert.ok(geometry.paper[0] >= 0 && geometry.paper[1] <= 200, `dialog ${geometry.paper}`);
      assert.ok(geometry.ok[0] >= geometry.paper[0] && geometry.ok[1] <= geometry.paper[1], `OK at ${geometry.ok}`);
      assert.ok(geometry.lines >= 3, `${geometry.lines} lines of text`);
      await page.keyboard.press('Escape');
      await page.close();
    });
  }

  it('the effect type menu shows every type at 900 x 200 without scrolling', async () => {
    const page = await OpenEditor(browser.context, { variant: 'fx', viewport: { width: 900, height: 200 } });
    await page.getByTestId('fx-menu-button-2').click();
    await page.getByTestId('fx-type-12').waitFor();
    await Shot(page, 'effect-type-menu');
    const faults = await page.evaluate(() => {
      const out = [];
      const menu = document.querySelector('[data-testid="fx-type-menu"]');
      const paper = menu.closest('.MuiPaper-root');
      if (paper.scrollHeight > paper.clientHeight + 1) out.push(`the menu scrolls (${paper.scrollHeight} > ${paper.clientHeight})`);
      for (const item of menu.querySelectorAll('[role="menuitem"]')) {
        const r = item.getBoundingClientRect();
        if (r.top < 0 || r.bottom > window.innerHeight || r.left < 0 || r.right > window.innerWidth) out.push(`${item.textContent} outside the view`);
      }
      return out;
    });
    assert.deepEqual(faults, []);
    await page.close();
  });
});

describe('Japanese hints', () => {
  it('start no line with a small kana, a long-vowel mark or closing punctuation', async () => {
    const page = await OpenEditor(browser.context, { lang: 'ja', viewport: { width: 1180, height: 760 } });
    // Every hint of the panels, then the effect knobs' of each effect type in the first slot.
    // Clicked from inside the page: a hint that is closing does not catch the next click.
    const ReadHints = (selector) =>
      page.evaluate(async (sel) => {
        const forbidden = /^[ぁぃぅぇぉっゃゅょゎゕゖァィゥェォッャュョヮヵヶㇰ-ㇿー。、」』）】〕〉》，．・：；！？ゝゞヽヾ々…‥]/;
        const frame = () => new Promise((done) => requestAnimationFrame(done));
        const out = [];
        let opened = 0;
        for (const caption of document.querySelectorAll(sel)) {
          if (caption.getClientRects().length === 0) continue;
          const before = new Set(document.querySelectorAll('[data-testid="hint-popover"]'));
          caption.click();
          let pop = null;
          for (let f = 0; f < 60 && !pop; f++) {
            await frame();
            pop = [...document.querySelectorAll('[data-testid="hint-popover"]')].find((p) => !before.has(p)) ?? null;
          }
          if (!pop) {
            out.push(`no hint opened from "${caption.textContent}"`);
            continue;
          }
          opened++;
          const walker = document.createTreeWalker(pop, NodeFilter.SHOW_TEXT);
          for (let t = walker.nextNode(); t; t = walker.nextNode()) {
            const text = t.textContent;
            let top = null;
            for (let i = 0; i < text.length; i++) {
              const range = document.createRange();
              range.setStart(t, i);
              range.setEnd(t, i + 1);
              const r = [...range.getClientRects()].find((x) => x.width > 0);
              if (!r) continue;
              if (top !== null && r.top > top + 2 && forbidden.test(text.slice(i))) out.push(`${pop.querySelector('h2').textContent}: "…${text.slice(Math.max(0, i - 6), i)}|${text.slice(i, i + 6)}…"`);
              top = r.top;
            }
          }
          pop.click();
        }
        return { opened, out };
      }, selector);
    const faults = [];
    let opened = 0;
    for (let type = 0; type <= 12; type++) {
      if (type > 0) {
        await SetParams(page, [[TypeIdx(0), type / 15]]);
        await page.locator(`[data-testid="fx-tile-0"][data-type="${type}"]`).waitFor();
      }
      const read = await ReadHints(type > 0 ? '[data-testid="fx-knobs"] [data-hint-caption]' : '[data-hint-caption]');
      opened += read.opened;
      faults.push(...read.out);
    }
    assert.ok(opened > 140, `${opened} hints opened`);
    assert.deepEqual(faults, []);
    await page.close();
  });
});

describe('loading', () => {
  it('shows the splash from the first frame until the host has given the panels their values', async () => {
    const page = await browser.context.newPage();
    await page.setViewportSize({ width: 1180, height: 760 });
    await page.addInitScript(kFakeHost);
    // The splash is there before any of the page's own scripts ran.
    await page.addInitScript(() =>
      document.addEventListener('DOMContentLoaded', () => {
        const s = document.getElementById('splash');
        window.__splashAtStart = s !== null && getComputedStyle(s).display !== 'none' && s.textContent.includes('Loading');
      }),
    );
    await page.goto(pageUrl);
    assert.equal(await page.evaluate(() => window.__splashAtStart), true);
    await page.getByTestId('variant-pending').waitFor({ state: 'attached' });
    await Shot(page, 'loading');
    assert.equal(await page.locator('#splash').isVisible(), true, 'still loading while the host has not answered');
    await page.evaluate([samfd(-1, kDumpedSchema), samfd(211, 'synth')].join(';'));
    await page.locator('#splash').waitFor({ state: 'hidden' });
    assert.equal(await page.evaluate(() => window.__hlvRendered), true);
    await page.close();
  });
});

describe('learn mode', () => {
  for (const lang of ['en', 'ja']) {
    it(`the CC field is dark with its placeholder, and the knob modes line up (${lang})`, async () => {
      const page = await OpenEditor(browser.context, { lang, viewport: { width: 1180, height: 760 } });
      await page.getByTestId('learn-open').click();
      await page.getByTestId('learn-box-28').click();
      const field = page.getByTestId('learn-cc-field');
      await field.waitFor();
      await Shot(page, `learn-${lang}`);
      const look = await field.evaluate((e) => ({
        appearance: getComputedStyle(e).appearance,
        placeholder: e.placeholder,
        background: getComputedStyle(e).backgroundColor,
      }));
      // No spin buttons of the browser's own light look: the field is drawn as plain text.
      assert.deepEqual(
        { appearance: look.appearance, placeholder: look.placeholder, background: look.background },
        { appearance: 'textfield', placeholder: '--', background: 'rgb(10, 15, 18)' },
      );
      await page.keyboard.press('Escape');
      await page.getByTestId('knob-mode-button').click();
      await page.getByTestId('knob-mode-jump').waitFor();
      await Shot(page, `learn-knob-mode-${lang}`);
      const lefts = await page.locator('[data-testid^="knob-mode-"][role="menuitem"] > div:first-of-type').evaluateAll((els) =>
        els.map((e) => Math.round(e.getBoundingClientRect().left)),
      );
      assert.equal(lefts.length, 3);
      assert.equal(new Set(lefts).size, 1, `titles start at ${lefts}`);
      await page.close();
    });
  }
});
