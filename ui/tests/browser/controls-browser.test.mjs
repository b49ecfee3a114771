// The controls in Chromium against a fake host, one table row per kind: what a user's gesture
// posts to the native side.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { kDumpedSchema, kFakeHost, LaunchContext, pageUrl, samfd } from './support.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const kSchema = JSON.parse(readFileSync(path.join(here, '../../src/params/fixtures/param-schema.json'), 'utf8'));
const kHpfCutoff = 28;

async function OpenEditor(context) {
  const page = await context.newPage();
  await page.addInitScript(kFakeHost);
  await page.goto(pageUrl);
  await page.evaluate([samfd(-1, kDumpedSchema), samfd(211, 'synth')].join(';'));
  await page.waitForFunction(() => window.__hlvRendered === true);
  return page;
}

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
    const page = await OpenEditor(browser.context);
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
    const page = await OpenEditor(browser.context);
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
    const page = await OpenEditor(browser.context);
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
      await page.waitForTimeout(400);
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
});
