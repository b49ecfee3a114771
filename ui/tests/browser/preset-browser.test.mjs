// The preset browser and the patch bar in Chromium against a fake host that logs every preset
// action (tag 202) and answers them as scripted (tags 203 and 204).
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { mkdir } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { kDumpedSchema, LaunchContext, pageUrl, samfd } from './support.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const kLibrary = JSON.parse(readFileSync(path.join(here, '../../src/features/presets/fixtures/library-snapshot.json'), 'utf8'));
const kBankStateRestore = 201;
const kPresetReply = 203;
const kPresetLibrary = 204;
const kUiPrefs = 205;
const kSize = { screen: { width: 1920, height: 1200 }, viewport: { width: 1280, height: 860 } };
const kVol = 5; // a performance value: moving it away from its loaded value marks the patch edited

// The fake host: logs posted texts and preset actions, answers loads, tags, restores and
// refreshes like the native side. window.__hold keeps "loadPatch" replies until released;
// window.__errors maps a path to the error its load reports.
const FakePresetHost = (library) => `
  window.__posted = [];
  window.__actions = [];
  window.__held = [];
  window.__hold = false;
  window.__errors = {};
  window.__library = ${JSON.stringify(library)};
  const enc = (text) => { let bin = ''; for (const b of new TextEncoder().encode(text)) bin += String.fromCharCode(b); return btoa(bin); };
  const dec = (b64) => new TextDecoder().decode(Uint8Array.from(atob(b64), (c) => c.charCodeAt(0)));
  window.__send = (tag, doc) => { const d = enc(typeof doc === 'string' ? doc : JSON.stringify(doc)); window.SAMFD(tag, d.length + 1, d); };
  const entry = (p) => window.__library.patches.find((e) => e.path === p) || { name: p, path: p };
  window.__answer = (a) => {
    if (a.operation === 'loadPatch') {
      const err = window.__errors[a.path];
      if (err) return window.__send(${kPresetReply}, { operation: 'loadPatch', status: 'error', message: err });
      const ref = { name: entry(a.path).name, path: a.path };
      window.__send(${kPresetReply}, { operation: 'loadPatch', status: 'ok', fileRef: ref, upperTone: ref, lowerTone: ref, values: { ${kVol}: 0.25 } });
    } else if (a.operation === 'restoreSnapshot') {
      window.__send(${kPresetReply}, { operation: 'restoreSnapshot', status: 'ok', values: { ${kVol}: 0.75 } });
    } else if (a.operation === 'setTags') {
      window.__send(${kPresetReply}, { operation: 'setTags', status: 'ok', path: a.path, tags: a.tags });
    } else if (a.operation === 'refreshLibrary') {
      window.__send(${kPresetLibrary}, window.__library);
    } else if (a.operation === 'checkFactoryPresets') {
      window.__send(${kPresetReply}, { factoryPresetsMissing: true, operation: 'checkFactoryPresets', status: 'ok' });
    } else if (a.operation === 'addMissingFactoryPresets') {
      window.__send(${kPresetLibrary}, window.__library);
      window.__send(${kPresetReply}, { copied: 3, failed: 0, operation: 'addMissingFactoryPresets', status: 'ok' });
    }
  };
  window.__inputs = [];
  document.addEventListener('input', () => window.__inputs.push(performance.now()), true);
  window.__release = () => { const held = window.__held; window.__held = []; held.forEach(window.__answer); };
  window.webkit = { messageHandlers: { callback: { postMessage: (text) => {
    window.__posted.push({ at: performance.now(), text });
    const m = JSON.parse(text);
    if (m.msg !== 'SAMFUI' || m.msgTag !== 202) return;
    const a = JSON.parse(dec(m.data));
    window.__actions.push({ at: performance.now(), action: a });
    if (a.operation === 'loadPatch' && window.__hold) window.__held.push(a);
    else setTimeout(() => window.__answer(a), 5);
  } } } };
`;

// A bank whose Vol was loaded at 0.5 while the value is now 0.75: an edited patch "Zed".
const kBank = JSON.stringify({
  patch: { name: 'Zed', path: 'Drafts/Zed.hvp' },
  upperTone: { name: 'Zed', path: 'Drafts/Zed.hvp' },
  lowerTone: { name: 'Glass Choir', path: '- Nova/Pads/Glass Choir.hvp' },
  loadedPerfParams: { [kVol]: 0.5 },
});

let ctx;

async function OpenEditor({ library = kLibrary, replay, lang = 'en' } = {}) {
  const page = await ctx.context.newPage();
  await page.addInitScript(FakePresetHost(library));
  await page.goto(pageUrl);
  const scripts = [samfd(-1, kDumpedSchema), samfd(211, 'synth'), samfd(kBankStateRestore, kBank), `SPVFD(${kVol}, 0.75)`];
  scripts.push(samfd(kPresetLibrary, JSON.stringify(library)), samfd(kUiPrefs, JSON.stringify({ lang })));
  if (replay) scripts.push(samfd(kPresetReply, JSON.stringify({ operation: 'browserState', status: 'ok', state: replay })));
  await page.evaluate(scripts.join(';'));
  await page.getByTestId('preset-bar').waitFor();
  await page.waitForTimeout(100);
  await page.evaluate(() => (window.__actions = []));
  return page;
}

/** The preset actions since the last reset, as compact texts; "setBrowserState" without its state. */
async function Actions(page) {
  const list = await page.evaluate(() => window.__actions.map((x) => x.action));
  return list.map((a) => (a.operation === 'setBrowserState' ? 'setBrowserState' : JSON.stringify(a)));
}

const Row = (page, p) => page.locator(`.hlv-pb-row[data-path="${p}"]`);

describe('preset browser and patch bar in Chromium', () => {
  before(async () => {
    ctx = await LaunchContext(kSize);
  });
  after(async () => {
    await ctx?.close();
  });

  it('opening and closing without a load sends capture, refresh, discard and one state each', async () => {
    const page = await OpenEditor();
    await page.getByTestId('preset-browser-open').click();
    await page.getByTestId('preset-browser').waitFor();
    await page.getByTestId('preset-browser-close').click();
    await page.getByTestId('preset-browser').waitFor({ state: 'detached' });
    assert.deepEqual(await Actions(page), [
      '{"operation":"captureSnapshot"}',
      '{"operation":"refreshLibrary"}',
      'setBrowserState',
      '{"operation":"discardSnapshot"}',
      'setBrowserState',
    ]);
    await page.close();
  });

  it('sends one scope about 300 ms after a five-letter query, and one at once on a tag click', async () => {
    const page = await OpenEditor();
    await page.getByTestId('preset-browser-open').click();
    await page.getByTestId('preset-browser-search').pressSequentially('choir', { delay: 60 });
    // The scope of the whole word is the last one sent: once it is in, every earlier one is.
    await page.waitForFunction(() =>
      window.__actions.some((x) => x.action.operation === 'setNavScope' && x.action.paths?.[0] === '- Nova/Pads/Glass Choir.hvp'),
    );
    const inputs = await page.evaluate(() => window.__inputs);
    const scopes = await page.evaluate(() => window.__actions.filter((x) => x.action.operation === 'setNavScope'));
    // Letters typed less than 300 ms apart make one scope. A loaded machine can hold a letter
    // back past that, which may send one more: count the pauses instead of assuming none. A pause
    // may also not send one: when the page's thread was held up, the late letter is handled
    // before the timer that fell due meanwhile (input goes first), so it is an upper bound only.
    const gaps = inputs.slice(1).map((t, i) => t - inputs[i]);
    const pauses = gaps.filter((g) => g >= 300).length;
    const letters = `letters at ${inputs.map((t) => Math.round(t)).join(', ')}`;
    assert.ok(scopes.length >= 1 && scopes.length <= pauses + 1, `${scopes.length} scopes, ${letters}`);
    assert.deepEqual(scopes.at(-1).action.paths, ['- Nova/Pads/Glass Choir.hvp']);
    const delay = scopes.at(-1).at - inputs.at(-1);
    assert.ok(delay >= 295 && delay < 1500, `scope sent ${delay} ms after the last letter`);

    await page.getByTestId('preset-browser-search').fill('');
    await page.waitForTimeout(400);
    await page.evaluate(() => (window.__actions = []));
    await page.getByTestId('tag-Lead').click();
    const clickedAt = await page.evaluate(() => performance.now());
    const after = await page.evaluate(() => window.__actions.filter((x) => x.action.operation === 'setNavScope'));
    assert.equal(after.length, 1);
    assert.ok(after[0].at <= clickedAt);
    await page.close();
  });

  it('keeps Restore off after opening, then restores the first sound with its unsaved edits', async () => {
    const page = await OpenEditor();
    await page.getByTestId('patch-name').getByText('Zed *').waitFor();
    await page.getByTestId('preset-browser-open').click();
    const restore = page.getByTestId('preset-browser-restore');
    assert.equal(await restore.isDisabled(), true);
    await Row(page, 'Pads/Pad.hvp').click();
    await page.getByTestId('patch-name').getByText('Pad', { exact: true }).waitFor();
    await Row(page, 'Mine/Odd.hvp').click();
    await page.getByTestId('patch-name').getByText('Odd', { exact: true }).waitFor();
    assert.equal(await restore.textContent(), 'Restore: Zed *');
    await restore.click();
    await page.getByTestId('patch-name').getByText('Zed *').waitFor();
    const actions = await Actions(page);
    assert.equal(actions.filter((a) => a.includes('restoreSnapshot')).length, 1);
    assert.equal(await restore.isDisabled(), true); // nothing auditioned since
    await page.close();
  });

  const kTagCases = [
    ['a factory patch in folder Bass', kLibrary, 'Bass/Fat Bottom.hvp', ['Bass', 'Lead']],
    [
      "a patch with the user's own tag Bass and mine",
      { ...kLibrary, patches: [...kLibrary.patches, { name: 'Mix', path: 'Mine/Mix.hvp', tags: ['Bass', 'mine'] }] },
      'Mine/Mix.hvp',
      ['Bass', 'Lead', 'mine'],
    ],
  ];
  for (const [what, library, file, tags] of kTagCases) {
    it(`digit 4 in tag edit on ${what} writes ${tags.join(', ')}`, async () => {
      const page = await OpenEditor({ library });
      await page.getByTestId('preset-browser-open').click();
      await page.getByTestId('preset-browser-tag-edit').click();
      await Row(page, file).click();
      await page.keyboard.press('4');
      await page.waitForTimeout(50);
      const sent = (await Actions(page)).filter((a) => a.includes('setTags'));
      assert.deepEqual(sent, [JSON.stringify({ operation: 'setTags', path: file, tags })]);
      await page.close();
    });
  }

  it('a failed load shows "Preset error" with its text and leaves the patch bar as it was', async () => {
    const page = await OpenEditor();
    await page.evaluate(() => (window.__errors['Pads/Pad.hvp'] = 'Invalid patch path'));
    await page.getByTestId('preset-browser-open').click();
    await Row(page, 'Pads/Pad.hvp').click();
    const dialog = page.getByRole('dialog', { name: 'Preset error' });
    await dialog.waitFor();
    assert.match(await dialog.textContent(), /Invalid patch path/);
    assert.equal(await page.getByTestId('patch-name').textContent(), 'Zed *');
    await page.close();
  });

  it('a held Down key loads once per reply, and the last row reached when the reply comes', async () => {
    const page = await OpenEditor();
    await page.getByTestId('preset-browser-open').click();
    await page.evaluate(() => (window.__hold = true));
    await Row(page, 'Bass/BS Deep.hvp').click();
    // Down goes a line down the grid, in the same column (the last row of a shorter line).
    const below = await page.evaluate((start) => {
      const rows = [...document.querySelectorAll('.hlv-pb-row[data-path]')].map((e) => ({ path: e.dataset.path, r: e.getBoundingClientRect() }));
      let here = rows.find((x) => x.path === start);
      for (let k = 0; k < 2; k++) {
        const nextTop = Math.min(...rows.filter((x) => x.r.top > here.r.top + 1).map((x) => x.r.top));
        const line = rows.filter((x) => Math.abs(x.r.top - nextTop) < 1 && x.r.left <= here.r.left + 1);
        if (line.length === 0) break;
        here = line.reduce((a, b) => (b.r.left > a.r.left ? b : a));
      }
      return here.path;
    }, 'Bass/BS Deep.hvp');
    assert.notEqual(below, 'Bass/BS Deep.hvp');
    for (let k = 0; k < 2; k++) await page.keyboard.press('ArrowDown');
    let loads = (await Actions(page)).filter((a) => a.includes('loadPatch'));
    assert.deepEqual(loads, ['{"operation":"loadPatch","path":"Bass/BS Deep.hvp"}']);
    await page.evaluate(() => (window.__hold = false));
    await page.evaluate(() => window.__release());
    await page.locator(`.hlv-pb-row[data-path="${below}"][aria-selected="true"]`).waitFor();
    loads = (await Actions(page)).filter((a) => a.includes('loadPatch'));
    assert.deepEqual(loads, ['{"operation":"loadPatch","path":"Bass/BS Deep.hvp"}', `{"operation":"loadPatch","path":"${below}"}`]);
    await page.close();
  });

  it('a double click loads the row and closes; the footer names the file, SE & Perc shows whole', async () => {
    const page = await OpenEditor();
    await page.getByTestId('preset-browser-open').click();
    await Row(page, 'Bass/BS Deep.hvp').click();
    const footer = await page.getByTestId('preset-browser-footer').textContent();
    assert.match(footer, /Bass\/BS Deep\.hvp/);
    assert.ok(!footer.includes(kLibrary.presetRoot), footer);
    assert.equal(await page.getByTestId('tag-SE & Perc').textContent().then((t) => t.startsWith('SE & Percussions')), true);
    await Row(page, 'Bass/BS Deep.hvp').dblclick();
    await page.getByTestId('preset-browser').waitFor({ state: 'detached' });
    assert.ok((await Actions(page)).includes('{"operation":"discardSnapshot"}'));
    await page.close();
  });

  for (const lang of ['en', 'ja']) {
    it(`at the minimum size the browser fits the window; its picture (${lang})`, async () => {
      const page = await OpenEditor({ lang });
      await page.setViewportSize({ width: 910, height: 650 });
      await page.getByTestId('preset-browser-open').click();
      await Row(page, 'Bass/BS Deep.hvp').click();
      await page.getByTestId('preset-browser-footer').getByText('Bass/BS Deep.hvp').waitFor();
      const shots = process.env.HLV_EDITOR_SHOTS ?? path.join(tmpdir(), 'halvora-editor-shots');
      await mkdir(shots, { recursive: true });
      await page.screenshot({ path: path.join(shots, `preset-browser-minimum-${lang}.png`) });
      const outside = await page.evaluate(() =>
        ['preset-browser', 'preset-browser-footer', 'preset-browser-sources', 'preset-browser-filters']
          .map((id) => [id, document.querySelector(`[data-testid="${id}"]`).getBoundingClientRect()])
          .filter(([, r]) => r.left < 0 || r.top < 0 || r.right > window.innerWidth || r.bottom > window.innerHeight)
          .map(([id]) => id),
      );
      assert.deepEqual(outside, []);
      await page.close();
    });
  }

  it('takes the replayed browser state without sending it back, and sends its scope', async () => {
    const page = await ctx.context.newPage();
    await page.addInitScript(FakePresetHost(kLibrary));
    await page.goto(pageUrl);
    const replay = { open: true, filter: { tags: ['Lead'] }, navScope: { label: 'Lead', paths: ['Leads/LD Sync.hvp', 'Leads/BS Deep.hvp'] } };
    await page.evaluate(
      [
        samfd(-1, kDumpedSchema), samfd(211, 'synth'), samfd(kBankStateRestore, kBank),
        samfd(kPresetLibrary, JSON.stringify(kLibrary)), samfd(kUiPrefs, '{"lang":"en"}'),
        samfd(kPresetReply, JSON.stringify({ operation: 'browserState', status: 'ok', state: replay })),
      ].join(';'),
    );
    await page.getByTestId('preset-browser').waitFor();
    assert.equal(await page.getByTestId('tag-Lead').getAttribute('aria-pressed'), 'true');
    assert.deepEqual(await Actions(page), ['{"operation":"setNavScope","paths":["Leads/LD Sync.hvp","Leads/BS Deep.hvp"]}']);
    await page.close();
  });

  it('patch arrows step through the folder and the bar names the loaded patch', async () => {
    const page = await OpenEditor();
    await page.getByTestId('patch-next').click();
    await page.getByTestId('patch-name').getByText('Cafe', { exact: true }).waitFor();
    assert.deepEqual((await Actions(page)).filter((a) => a.includes('loadPatch')), ['{"operation":"loadPatch","path":"Drafts/Cafe.hvp"}']);
    await page.close();
  });

  it('the help menu asks for missing factory presets and offers to add them while some are missing', async () => {
    const page = await OpenEditor();
    await page.getByTestId('manual-button').click();
    const add = page.getByTestId('add-missing-factory-presets');
    await add.waitFor();
    await add.click();
    const dialog = page.getByRole('dialog', { name: 'Add missing factory presets' });
    await dialog.waitFor();
    assert.match(await dialog.textContent(), /Added 3 files\. Existing files were preserved\./);
    const sent = (await Actions(page)).filter((a) => a.includes('Factory'));
    assert.deepEqual(sent, ['{"operation":"checkFactoryPresets"}', '{"operation":"addMissingFactoryPresets"}']);
    await page.close();
  });

  it("Copy from LOWER copies the Lower tone's values into Upper as edits and names its tone", async () => {
    const page = await OpenEditor();
    const upperTone = 29; // its Lower counterpart is 78
    await page.evaluate(`SPVFD(78, 0.3); SPVFD(${upperTone}, 0.9)`);
    assert.equal(await page.getByTestId('tone-name-upper').textContent(), 'Zed');
    await page.getByTestId('tone-name-upper').click();
    await page.getByRole('menuitem', { name: 'Copy from LOWER' }).click();
    await page.getByTestId('tone-name-upper').getByText('Glass Choir').waitFor();
    const posted = await page.evaluate(() => window.__posted.map((m) => JSON.parse(m.text)));
    const sets = posted.filter((m) => m.msg === 'SPVFUI' && m.paramIdx === upperTone).map((m) => m.value);
    assert.deepEqual(sets, [0.3]);
    assert.equal((await Actions(page)).filter((a) => !a.includes('refreshLibrary')).length, 0, 'no preset action');
    await page.close();
  });

  it("says in the browser's footer what the library scan left out, and nothing when it left nothing out", async () => {
    const leftOut = { folderLimit: 904, unreadableFolders: 2, unusableNames: 3 };
    const page = await OpenEditor({ library: { ...kLibrary, leftOut } });
    await page.getByTestId('preset-browser-open').click();
    const note = page.getByTestId('preset-browser-left-out');
    assert.equal(
      await note.textContent(),
      'Not listed: 904 folders past the 4096-folder limit · 2 unreadable folders · 3 files or folders with names that cannot be used',
    );
    // The selected patch's details keep their place beside it.
    assert.ok((await page.getByTestId('preset-browser-count').textContent()).includes('/'));
    await page.evaluate((doc) => window.__send(204, doc), { ...kLibrary, leftOut: { folderLimit: 0, unreadableFolders: 0, unusableNames: 0 } });
    await note.waitFor({ state: 'detached' });
    await page.close();
  });

  it('shows the browser and the patch bar in Japanese when the page is', async () => {
    const page = await OpenEditor({ lang: 'ja' });
    await page.getByTestId('tone-name-upper').click();
    await page.getByRole('menuitem', { name: 'LOWER からコピー' }).waitFor();
    await page.keyboard.press('Escape');
    await page.getByTestId('preset-browser-open').click();
    const sources = page.getByTestId('preset-browser-sources');
    for (const label of ['すべて', '★ お気に入り', '最近使ったパッチ', 'ファクトリー', 'ユーザー']) await sources.getByText(label, { exact: true }).waitFor();
    await page.getByTestId('tag-untagged').getByText('タグなし').waitFor();
    await page.getByRole('button', { name: '閉じる' }).waitFor();
    assert.equal(await page.getByTestId('preset-browser-search').getAttribute('placeholder'), '検索');
    await page.getByTestId('preset-browser-search').fill('zzzz no such patch');
    await page.getByText('この条件に合うパッチはありません。').waitFor();
    await page.getByRole('button', { name: '絞り込みを解除' }).click();
    // The patch arrows' scope is named in the page's language too.
    await sources.getByText('ユーザー', { exact: true }).click();
    await page.getByTestId('preset-browser-close').click();
    await page.getByTestId('patch-next').hover();
    // One sentence after the other, the first ended with its full stop.
    await page.getByRole('tooltip').getByText('ブラウザーで絞り込んだ一覧の次のパッチ。矢印ボタンで移動する範囲：ユーザー', { exact: true }).waitFor();
    await page.mouse.move(0, 0);
    await page.getByTestId('hint-language').getByRole('radio', { name: 'EN' }).click();
    await page.getByTestId('patch-next').hover();
    // (The scope keeps the name it was given when chosen.)
    await page.getByRole('tooltip').getByText(/^Next patch in the browser's filtered list\. The arrows step through: /).waitFor();
    await page.close();
  });
});
