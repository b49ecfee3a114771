// The controls in Chromium against a fake host, one table row per kind: what a user's gesture
// posts to the native side.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { kDumpedSchema, kFakeHost, LaunchContext, OpenSynthEditor, pageUrl, samfd } from './support.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const kSchema = JSON.parse(readFileSync(path.join(here, '../../src/params/fixtures/param-schema.json'), 'utf8'));
const kHpfCutoff = 28;
const kVco2Fine = 26;
const kVcfResonance = 30;
const kUiPrefs = 205;

const Posted = (page) =>
  page.evaluate(() => window.__posted.map((m) => ({ at: m.at, ...JSON.parse(m.text) })));
const Mark = async (page) => (await Posted(page)).length;
const Since = async (page, mark) => (await Posted(page)).slice(mark);
const ParamMessages = (list, index) =>
  list.filter((m) => m.paramIdx === index && ['BPCFUI', 'SPVFUI', 'EPCFUI'].includes(m.msg));

async function Centre(locator) {
  const box = await locator.boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

describe('controls in Chromium', () => {
  let browser;
  before(async () => {
    browser = await LaunchContext({ viewport: { width: 1180, height: 760 } });
  });
  after(async () => {
    await browser?.close();
  });

  it('an option choice is one gesture with the chosen value', async () => {
    const page = await OpenSynthEditor(browser.context);
    const selector = page.locator('.hlv-selector').first();
    const index = Number((await selector.getAttribute('data-testid')).replace('param-', ''));
    const mark = await Mark(page);
    await selector.locator('[role="radio"][aria-checked="false"]').first().click();
    const sent = ParamMessages(await Since(page, mark), index);
    assert.deepEqual(sent.map((m) => m.msg), ['BPCFUI', 'SPVFUI', 'EPCFUI']);
    // Choosing the option already chosen sends nothing.
    const again = await Mark(page);
    await selector.locator('[role="radio"][aria-checked="true"]').click();
    assert.equal(ParamMessages(await Since(page, again), index).length, 0);
    await page.close();
  });

  it('Ctrl-click resets a knob to its default as one gesture', async () => {
    const page = await OpenSynthEditor(browser.context);
    await page.evaluate(`SPVFD(${kHpfCutoff}, 0.900000)`);
    const knob = page.getByTestId(`param-${kHpfCutoff}`).locator('[role="slider"]');
    const at = await Centre(knob);
    const mark = await Mark(page);
    await page.keyboard.down('Control');
    await page.mouse.click(at.x, at.y);
    await page.keyboard.up('Control');
    const reset = ParamMessages(await Since(page, mark), kHpfCutoff);
    const expected = kSchema.find((e) => e.id === kHpfCutoff).default_normalized;
    assert.deepEqual(reset.map((m) => m.msg), ['BPCFUI', 'SPVFUI', 'EPCFUI']);
    assert.ok(Math.abs(reset[1].value - expected) < 1e-6, `reset to ${reset[1].value}`);
    await page.close();
  });

  it('BEND springs back after release and ends on 224/0/64 about 140 ms later; MOD and VOL stay', async () => {
    const page = await OpenSynthEditor(browser.context);
    const rows = [
      { kind: 'bend', status: 224, springs: true },
      { kind: 'mod', status: 176, data1: 1, springs: false },
      { kind: 'vol', status: 176, data1: 7, springs: false },
    ];
    for (const row of rows) {
      const strip = page.getByTestId(`strip-${row.kind}`).locator('[role="slider"]');
      const at = await Centre(strip);
      const mark = await Mark(page);
      await page.mouse.move(at.x, at.y);
      await page.mouse.down();
      // MOD starts at 0 and VOL at full: move down for VOL so both change.
      const dy = row.kind === 'vol' ? 20 : -20;
      await page.mouse.move(at.x, at.y + dy / 2);
      await page.mouse.move(at.x, at.y + dy);
      const released = await page.evaluate(() => performance.now());
      await page.mouse.up();
      if (row.springs) {
        // The spring runs on animation frames, late on a loaded machine: wait for the centre.
        await page.waitForFunction((from) => {
          const sent = window.__posted.slice(from).map((m) => JSON.parse(m.text)).filter((m) => m.msg === 'SMMFUI');
          const last = sent.at(-1);
          return last !== undefined && last.dataByte1 === 0 && last.dataByte2 === 64;
        }, mark, { timeout: 20000 });
      } else {
        await page.waitForTimeout(400);
      }
      const midi = (await Since(page, mark)).filter((m) => m.msg === 'SMMFUI');
      assert.ok(midi.length >= 2, `${row.kind}: ${midi.length} messages`);
      for (const m of midi) assert.equal(m.statusByte, row.status, row.kind);
      if (row.data1 !== undefined) for (const m of midi) assert.equal(m.dataByte1, row.data1, row.kind);
      const last = midi.at(-1);
      if (row.springs) {
        assert.deepEqual([last.statusByte, last.dataByte1, last.dataByte2], [224, 0, 64]);
        assert.ok(last.at - released >= 120, `centre reached ${last.at - released} ms after release`);
        // Every message after the release moves toward the centre.
        const after = midi.filter((m) => m.at > released).map((m) => m.dataByte1 + 128 * m.dataByte2);
        for (let k = 1; k < after.length; k++) assert.ok(after[k] <= after[k - 1], `bend ${after}`);
      } else {
        // Nothing is sent after the release: the strip keeps its value.
        assert.ok(midi.every((m) => m.at <= released + 50), `${row.kind} sent after release`);
        assert.notEqual(last.dataByte2, row.kind === 'vol' ? 127 : 0);
      }
    }
    await page.close();
  });
  it('a drag, a wheel notch and held arrow keys each send what their gesture sends', async () => {
    const page = await OpenSynthEditor(browser.context);
    const slider = (index) => page.getByTestId(`param-${index}`).locator('[role="slider"]');
    const rows = [
      {
        name: 'drag up on a fader',
        index: kVcfResonance,
        start: 0.3,
        async act() {
          const at = await Centre(slider(kVcfResonance));
          await page.mouse.move(at.x, at.y);
          await page.mouse.down();
          for (let k = 1; k <= 4; k++) await page.mouse.move(at.x, at.y - 6 * k);
          await page.mouse.up();
        },
        check(sent) {
          assert.equal(sent[0].msg, 'BPCFUI');
          assert.equal(sent.at(-1).msg, 'EPCFUI');
          const values = sent.slice(1, -1);
          assert.ok(values.length >= 2 && values.every((m) => m.msg === 'SPVFUI'), JSON.stringify(sent));
          // Each move raises the value; the release sets the last one again.
          const moves = values.slice(0, -1).map((m) => m.value);
          for (let k = 1; k < moves.length; k++) assert.ok(moves[k] > moves[k - 1], JSON.stringify(values));
          assert.equal(values.at(-1).value, moves.at(-1));
        },
      },
      ...[
        { shift: false, step: 0.01 },
        { shift: true, step: 0.001 },
      ].map(({ shift, step }) => ({
        name: `a wheel notch up on VCO2 Fine${shift ? ' with Shift' : ''}`,
        index: kVco2Fine,
        start: 0.5,
        async act() {
          const at = await Centre(slider(kVco2Fine));
          await page.mouse.move(at.x, at.y);
          if (shift) await page.keyboard.down('Shift');
          await page.mouse.wheel(0, -100);
          if (shift) await page.keyboard.up('Shift');
          await page.waitForTimeout(100);
        },
        check(sent) {
          // No gesture around a single step.
          assert.deepEqual(sent.map((m) => m.msg), ['SPVFUI']);
          assert.ok(Math.abs(sent[0].value - (0.5 + step)) < 1e-6, `stepped to ${sent[0].value}`);
        },
      })),
      {
        name: 'ArrowUp held (two repeats) then ArrowDown',
        index: kVcfResonance,
        start: 0.5,
        async act() {
          await slider(kVcfResonance).focus();
          await page.keyboard.down('ArrowUp');
          await page.keyboard.down('ArrowUp');
          await page.keyboard.down('ArrowUp');
          await page.keyboard.up('ArrowUp');
          await page.keyboard.press('ArrowDown');
        },
        check(sent) {
          assert.deepEqual(sent.map((m) => m.msg), ['BPCFUI', 'SPVFUI', 'SPVFUI', 'SPVFUI', 'EPCFUI', 'BPCFUI', 'SPVFUI', 'EPCFUI']);
          const values = sent.filter((m) => m.msg === 'SPVFUI').map((m) => m.value);
          for (let k = 1; k < 3; k++) assert.ok(values[k] > values[k - 1]);
          assert.ok(Math.abs(values[3] - values[1]) < 1e-6, `down went back to ${values[3]}`);
        },
      },
    ];
    for (const row of rows) {
      await page.evaluate(`SPVFD(${row.index}, ${row.start.toFixed(6)})`);
      const mark = await Mark(page);
      await row.act();
      const sent = ParamMessages(await Since(page, mark), row.index);
      try {
        row.check(sent);
      } catch (e) {
        e.message = `${row.name}: ${e.message}`;
        throw e;
      }
    }
    await page.close();
  });

  it('the decay handle of the ENV-1 graph moves decay and sustain, each as one gesture', async () => {
    const page = await OpenSynthEditor(browser.context);
    const [attack, decay, sustain, release] = [38, 39, 40, 41];
    await page.evaluate(`SPVFD(${decay}, 0.300000); SPVFD(${sustain}, 0.500000)`);
    const handle = page.getByTestId(`envelope-${attack}`).locator('[data-handle="decay"]');
    const at = await Centre(handle);
    const mark = await Mark(page);
    await page.mouse.move(at.x, at.y);
    await page.mouse.down();
    // Right and up: a longer decay and a higher sustain.
    for (let k = 1; k <= 4; k++) await page.mouse.move(at.x + 3 * k, at.y - 3 * k);
    await page.mouse.up();
    const since = await Since(page, mark);
    for (const index of [decay, sustain]) {
      const sent = ParamMessages(since, index);
      assert.equal(sent[0]?.msg, 'BPCFUI', `${index}: ${JSON.stringify(sent)}`);
      assert.equal(sent.at(-1).msg, 'EPCFUI', `${index}`);
      const values = sent.slice(1, -1);
      assert.ok(values.length >= 2 && values.every((m) => m.msg === 'SPVFUI'), `${index}: ${JSON.stringify(sent)}`);
      for (let k = 1; k < values.length; k++) assert.ok(values[k].value > values[k - 1].value, `${index}: ${JSON.stringify(values)}`);
      const fader = page.getByTestId(`param-${index}`).locator('[role="slider"]');
      assert.equal(Number(await fader.getAttribute('aria-valuenow')), Math.round(values.at(-1).value * 100));
    }
    // Both gestures are open together: the two begins come before any value.
    const firstValue = since.findIndex((m) => m.msg === 'SPVFUI');
    assert.deepEqual(since.slice(0, firstValue).filter((m) => m.msg === 'BPCFUI').map((m) => m.paramIdx).sort(), [decay, sustain]);
    for (const index of [attack, release]) assert.deepEqual(ParamMessages(since, index), [], `${index} moved`);
    await page.close();
  });

  it('typed entry: "400" is no panel value, but is 400 Hz for the HPF in raw mode', async () => {
    const page = await OpenSynthEditor(browser.context);
    const field = page.getByTestId('value-entry-field');
    await page.getByTestId(`readout-${kHpfCutoff}`).click();
    // Opens in the panel mode: a number 0-100.
    let mark = await Mark(page);
    await field.fill('400');
    await field.press('Enter');
    assert.equal(await field.getAttribute('aria-invalid'), 'true');
    assert.equal(ParamMessages(await Since(page, mark), kHpfCutoff).length, 0);
    await page.getByTestId('value-entry').locator('button', { hasText: 'Hz' }).click();
    mark = await Mark(page);
    await field.fill('400');
    await field.press('Enter');
    await page.getByTestId('value-entry').waitFor({ state: 'detached' });
    const sent = ParamMessages(await Since(page, mark), kHpfCutoff);
    assert.deepEqual(sent.map((m) => m.msg), ['BPCFUI', 'SPVFUI', 'EPCFUI']);
    const expected = 0.55 + (0.05 * Math.log(400 / 334.6)) / Math.log(527.2 / 334.6);
    assert.ok(Math.abs(sent[1].value - expected) < 1e-5, `400 Hz sent as ${sent[1].value}`);
    assert.match(await page.getByTestId(`readout-${kHpfCutoff}`).innerText(), /400/);
    await page.close();
  });
  // Both editors at their sizes and in both languages: every caption whole, no two captions or
  // read-outs overlapping, nothing wider than the window.
  const kLayouts = [
    { variant: 'synth', width: 1180, height: 760, lang: 'en' },
    { variant: 'synth', width: 910, height: 650, lang: 'en' },
    { variant: 'synth', width: 1180, height: 760, lang: 'ja' },
    { variant: 'synth', width: 910, height: 650, lang: 'ja' },
    { variant: 'fx', width: 900, height: 200, lang: 'en' },
    { variant: 'fx', width: 900, height: 200, lang: 'ja' },
  ];
  for (const { variant, width, height, lang } of kLayouts) {
    it(`the ${variant} editor at ${width} x ${height} in ${lang}: every caption whole, nothing overlapping`, async () => {
      const page = await browser.context.newPage();
      await page.setViewportSize({ width, height });
      await page.addInitScript(kFakeHost);
      await page.goto(pageUrl);
      await page.evaluate([samfd(-1, kDumpedSchema), samfd(211, variant), samfd(kUiPrefs, JSON.stringify({ lang }))].join(';'));
      await page.waitForFunction(() => window.__hlvRendered === true);
      await page.waitForFunction((l) => document.documentElement.lang === l, lang);
      if (variant === 'fx') {
        // A chain of five effects, the third one's knobs shown.
        const pairs = [4, 10, 3, 5, 7].flatMap((type, s) => [
          [117 + 9 * s, type / 15],
          ...Array.from({ length: 8 }, (_, p) => [118 + 9 * s + p, (s + p) / 20]),
        ]);
        await page.evaluate((list) => list.forEach(([i, v]) => window.SPVFD(i, v)), pairs);
        await page.getByTestId('fx-name-3').click();
        await page.getByTestId(`param-${118 + 9 * 3}`).waitFor();
      }
      const { faults, captions } = await page.evaluate(() => {
        const out = [];
        const captionBoxes = [];
        for (const e of document.querySelectorAll('.hlv-caption')) {
          const range = document.createRange();
          range.selectNodeContents(e);
          const text = range.getBoundingClientRect();
          const box = e.getBoundingClientRect();
          if (box.width === 0) continue; // in a hidden panel
          if (text.width > box.width + 0.05) out.push(`caption "${e.textContent}" ${text.width.toFixed(1)} > ${box.width.toFixed(1)}`);
          captionBoxes.push({ text: e.textContent, r: text });
        }
        const readouts = [...document.querySelectorAll('.hlv-readout')].map((e) => ({ text: e.textContent, r: e.getBoundingClientRect() }));
        const overlapping = (list, what, gap) => {
          for (let i = 0; i < list.length; i++) {
            for (let j = i + 1; j < list.length; j++) {
              const [a, b] = [list[i].r, list[j].r];
              if (a.width === 0 || b.width === 0) continue;
              if (a.top < b.bottom && b.top < a.bottom && a.left < b.right + gap && b.left < a.right + gap) out.push(`${what} "${list[i].text}" and "${list[j].text}" overlap`);
            }
          }
        };
        overlapping(captionBoxes, 'captions', 0);
        overlapping(readouts, 'read-outs', 1);
        const root = document.documentElement;
        if (root.scrollWidth > root.clientWidth + 1) out.push(`page ${root.scrollWidth} wide in ${root.clientWidth}`);
        return { faults: out, captions: captionBoxes.length };
      });
      assert.ok(captions > (variant === 'fx' ? 3 : 40), `${captions} captions`);
      assert.deepEqual(faults, []);
      await page.close();
    });
  }
  it('Tab reaches every control in panel order, each with a name, its read-out and a focus ring', async () => {
    const page = await OpenSynthEditor(browser.context);
    const OwnerOf = (e) => e.closest('[data-testid^="param-"], [data-testid^="strip-"]')?.getAttribute('data-testid') ?? null;
    const expected = await page.evaluate(
      (owner) => {
        const ownerOf = new Function(`return ${owner}`)();
        return [...document.querySelectorAll('[data-page-keys]')].filter((e) => e.tabIndex >= 0 && ownerOf(e)).map(ownerOf);
      },
      OwnerOf.toString(),
    );
    assert.ok(expected.length > 60, `${expected.length} controls`);
    const reached = [];
    for (let k = 0; k < 3 * expected.length && reached.length < expected.length; k++) {
      await page.keyboard.press('Tab');
      const focused = await page.evaluate((owner) => {
        const e = document.activeElement;
        const id = new Function(`return ${owner}`)()(e);
        if (!id || !e.hasAttribute('data-page-keys')) return null;
        const s = getComputedStyle(e);
        const slider = e.getAttribute('role') === 'slider';
        return {
          id,
          name: e.getAttribute('aria-label') ?? e.textContent,
          valueText: slider ? e.getAttribute('aria-valuetext') : 'n/a',
          ring: s.outlineStyle !== 'none' && parseFloat(s.outlineWidth) >= 2,
        };
      }, OwnerOf.toString());
      if (!focused) continue;
      reached.push(focused.id);
      assert.ok(focused.name?.trim(), `${focused.id} has no name`);
      assert.ok(focused.valueText?.trim(), `${focused.id} has no value text`);
      assert.ok(focused.ring, `${focused.id} shows no focus ring`);
    }
    assert.deepEqual(reached, expected);
    const vcf = await page.getByTestId('param-29').locator('[role="slider"]').getAttribute('aria-label');
    assert.equal(vcf, 'Upper VCF Cutoff');
    await page.close();
  });
});
