// The SysEx strip in Chromium against a fake host: the port menu (tags 208-210), each flow of
// the Import, Export and Dump menus with its ok / error / cancelled replies (tag 203), and the
// bank builder. The host logs every preset action; the tests answer them as the native side.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { kDumpedSchema, LaunchContext, pageUrl, samfd } from './support.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const kCorpus = path.join(here, '../../src/features/mks80/codec/fixtures');
const File64 = (name) => readFileSync(path.join(kCorpus, name)).toString('base64');
const kBankMid = File64('native-memory.mid');
const kOnePatch = File64('corpus/send-program-0.syx');
const kIprOnly = File64('corpus/ipr-only.syx');
const kWrongChecksum = File64('corpus/wrong-checksum.syx');
const kCurrentPatch = File64('corpus/page-current.mid');
const kLibrary = JSON.parse(readFileSync(path.join(here, '../../src/features/presets/fixtures/library-snapshot.json'), 'utf8'));
const kReply = 203;
const kSize = { screen: { width: 1920, height: 1200 }, viewport: { width: 1280, height: 860 } };
const kShots = process.env.HLV_SCREENSHOTS;

const kFakeHost = `
  window.__posted = [];
  window.__actions = [];
  const enc = (text) => { let bin = ''; for (const b of new TextEncoder().encode(text)) bin += String.fromCharCode(b); return btoa(bin); };
  const dec = (b64) => new TextDecoder().decode(Uint8Array.from(atob(b64), (c) => c.charCodeAt(0)));
  window.__send = (tag, doc) => { const d = enc(typeof doc === 'string' ? doc : JSON.stringify(doc)); window.SAMFD(tag, d.length + 1, d); };
  window.__library = ${JSON.stringify(kLibrary)};
  window.webkit = { messageHandlers: { callback: { postMessage: (text) => {
    window.__posted.push(text);
    const m = JSON.parse(text);
    if (m.msg !== 'SAMFUI') return;
    if (m.msgTag === 202) {
      const a = JSON.parse(dec(m.data));
      window.__actions.push(a);
      if (a.operation === 'refreshLibrary') setTimeout(() => window.__send(204, window.__library), 5);
    } else if (m.msgTag === 209) {
      window.__actions.push({ operation: 'selectMidiPort', ...JSON.parse(dec(m.data)) });
    } else if (m.msgTag === 210) {
      window.__actions.push({ operation: 'refreshMidiPorts' });
    }
  } } } };
`;

let ctx;

async function OpenEditor() {
  const page = await ctx.context.newPage();
  await page.addInitScript(kFakeHost);
  await page.goto(pageUrl);
  await page.evaluate([samfd(-1, kDumpedSchema), samfd(211, 'synth')].join(';'));
  await page.waitForFunction(() => window.__hlvRendered === true);
  return page;
}

const Actions = (page, operation) => page.evaluate((op) => window.__actions.filter((a) => !op || a.operation === op), operation);
// A port list's entries without the mark of the open one.
const PortNames = async (list) => (await list.getByRole('menuitem').allInnerTexts()).map((t) => t.replace(/^✓\s*/, ''));
const Reply = (page, doc) => page.evaluate(([tag, d]) => window.__send(tag, d), [kReply, doc]);

async function Choose(page, menu, entry) {
  await page.getByTestId(`sysex-${menu}`).click();
  await page.getByTestId(entry).click();
}

/** The open dialog's title and text (line breaks kept), then OK closes it. */
async function DialogText(page) {
  const dialog = page.getByTestId('app-dialog');
  await dialog.waitFor();
  const title = (await dialog.locator('h2').innerText()).trim();
  const text = (await dialog.locator('.MuiDialogContent-root').innerText()).trim();
  return { title, text };
}

async function Dismiss(page, button = 'OK') {
  await page.getByTestId('app-dialog').getByRole('button', { name: button, exact: true }).click();
  await page.getByTestId('app-dialog').waitFor({ state: 'detached' });
}

async function ExpectDialog(page, title, text, button = 'OK') {
  assert.deepEqual(await DialogText(page), { title, text });
  await Dismiss(page, button);
}

async function NoDialog(page) {
  await page.waitForTimeout(100);
  assert.equal(await page.getByTestId('app-dialog').count(), 0);
}

const kTimeoutCheck = [
  'MKS-80 did not respond within 5 seconds.',
  '',
  'Check:',
  '  • MKS-80 is powered on',
  '  • MIDI cables are connected to this plug-in / standalone’s MIDI in & out',
  '  • MIDI FUNCTION is set to III',
  '  • MIDI channel matches MKS-80’s Basic Channel',
].join('\n');

describe('SysEx strip', () => {
  before(async () => {
    ctx = await LaunchContext(kSize);
  });
  after(async () => {
    await ctx?.close();
  });

  it('chooses ports, and a port another application holds opens the busy dialog', async () => {
    const page = await OpenEditor();
    await page.evaluate(() => window.__send(208, { inputs: ['UM-ONE In'], outputs: ['UM-ONE Out', 'Synth Out'], selectedIn: '', selectedOut: '' }));
    await page.getByTestId('midi-port-button').click();
    assert.deepEqual(await Actions(page, 'refreshMidiPorts'), [{ operation: 'refreshMidiPorts' }]);
    await page.getByTestId('midi-port-out').hover();
    const list = page.getByTestId('midi-port-out-list');
    assert.deepEqual(await PortNames(list), ['(none)', 'UM-ONE Out', 'Synth Out']);
    await list.getByRole('menuitem', { name: 'Synth Out' }).click();
    assert.deepEqual(await Actions(page, 'selectMidiPort'), [{ operation: 'selectMidiPort', direction: 'out', name: 'Synth Out' }]);
    // The choice shows at once; the host's list then says it could not be opened.
    await page.getByTestId('midi-port-button').click();
    await page.getByTestId('midi-port-out').click();
    assert.match(await list.getByRole('menuitem', { name: 'Synth Out' }).innerText(), /✓/);
    await page.keyboard.press('Escape');
    await list.waitFor({ state: 'hidden' });
    await page.keyboard.press('Escape');
    await page.getByTestId('midi-port-out').waitFor({ state: 'hidden' });
    await page.evaluate(() =>
      window.__send(208, { inputs: [], outputs: ['UM-ONE Out', 'Synth Out'], selectedIn: '', selectedOut: '', openFailed: { direction: 'out', name: 'Synth Out' } }),
    );
    await ExpectDialog(page, 'MIDI Port', 'The port could not be selected because it is already in use.');
    await page.getByTestId('midi-port-button').click();
    await page.getByTestId('midi-port-in').click();
    assert.deepEqual(await PortNames(page.getByTestId('midi-port-in-list')), ['(none)', '(no devices)']);
    if (kShots) {
      await page.screenshot({ path: path.join(kShots, 'sysex-port-menu.png') });
    }
    await page.close();
  });

  it('imports a file: written patches, write error, decode failures, cancelled', async () => {
    const page = await OpenEditor();
    await Choose(page, 'import', 'sysex-import-file');
    assert.equal((await Actions(page, 'importMksDump')).length, 1);
    await Reply(page, { operation: 'importMksDump', status: 'ok', data: kBankMid, patchFolderPath: '/p/<b>Bank</b>', sourceName: 'Memory' });
    const [complete] = await Actions(page, 'bulkImportComplete');
    assert.equal(complete.patches.length, 64);
    assert.equal(complete.patches[0].name, '11');
    assert.equal(complete.sourceName, 'Memory');
    await Reply(page, { operation: 'bulkImportComplete', status: 'ok', patchesWritten: 64, patchDir: '/p/<b>Bank</b>' });
    // A folder name is shown as text, never as markup.
    await ExpectDialog(page, 'SysEx import complete', 'Wrote 64 patches.\nFolder: /p/<b>Bank</b>');
    assert.equal((await Actions(page, 'refreshLibrary')).length, 1);

    const cases = [
      [{ status: 'error', message: 'Disk full' }, 'SysEx import error', 'Disk full'],
      [{ status: 'error' }, 'SysEx import error', 'Import failed.'],
      [{ status: 'ok', patchFolderPath: '/p' }, 'SysEx import error', 'Failed to receive import payload from host.'],
      [{ status: 'ok', data: kIprOnly, patchFolderPath: '/p' }, 'SysEx import error', 'This file contains only MKS-80 individual parameter changes (IPR) — e.g. a recording of knob movements. It does not contain complete patch data that can be imported.'],
      [{ status: 'ok', data: '', patchFolderPath: '/p' }, 'SysEx import error', 'Failed to receive import payload from host.'],
    ];
    for (const [reply, title, text] of cases) {
      await Choose(page, 'import', 'sysex-import-file');
      await Reply(page, { operation: 'importMksDump', ...reply });
      await ExpectDialog(page, title, text);
    }
    await Choose(page, 'import', 'sysex-import-file');
    await Reply(page, { operation: 'importMksDump', status: 'ok', data: kOnePatch, patchFolderPath: '/p' });
    await Reply(page, { operation: 'bulkImportComplete', status: 'error' });
    await ExpectDialog(page, 'SysEx import error', 'Failed to write files.');
    await Choose(page, 'import', 'sysex-import-file');
    await Reply(page, { operation: 'importMksDump', status: 'cancelled' });
    await NoDialog(page);
    await page.close();
  });

  it('imports a batch of three files: one bank, two single patches, one skipped', async () => {
    const page = await OpenEditor();
    await Choose(page, 'import', 'sysex-import-file');
    const files = [
      { sourceName: 'Strings', data: kOnePatch },
      { sourceName: 'Memory', data: kBankMid },
      { sourceName: 'strings', data: kOnePatch },
      { sourceName: 'Knobs', data: kIprOnly },
    ];
    await Reply(page, { operation: 'importMksDump', status: 'ok', patchFolderPath: '/p', sourceName: 'Strings', files });
    const [complete] = await Actions(page, 'bulkImportComplete');
    assert.equal(complete.sourceName, 'Strings');
    assert.deepEqual(complete.patches.filter((p) => !p.folder).map((p) => p.name), ['Strings', 'strings (2)']);
    assert.equal(complete.patches.filter((p) => p.folder === 'Memory').length, 64);
    await Reply(page, { operation: 'bulkImportComplete', status: 'ok', patchesWritten: 66, patchDir: '/p' });
    await ExpectDialog(
      page,
      'SysEx import complete',
      [
        'Converted 3 of 4 files.',
        'Wrote 66 patches.',
        'Folder: /p',
        'Each file holding a bank went into its own subfolder named after the file.',
        '1 file(s) were skipped:',
        '• Knobs: This file contains only MKS-80 individual parameter changes (IPR) — e.g. a recording of knob movements. It does not contain complete patch data that can be imported.',
      ].join('\n'),
    );
    // Nothing usable in any file.
    await Choose(page, 'import', 'sysex-import-file');
    await Reply(page, { operation: 'importMksDump', status: 'ok', patchFolderPath: '/p', files: [{ sourceName: 'A', error: 'Permission denied' }, { sourceName: 'B', data: kIprOnly }] });
    const { title, text } = await DialogText(page);
    assert.equal(title, 'SysEx import error');
    assert.match(text, /^None of the 2 files held MKS-80 patch data:\n• A: Permission denied\n• B: This file contains only/);
    await page.close();
  });

  it('receives a dump from the unit: time-out check list, late replies, kept until saved', async () => {
    const page = await OpenEditor();
    await Choose(page, 'import', 'sysex-import-hardware');
    assert.equal((await Actions(page, 'requestMksBulkDump')).length, 1);
    assert.equal((await DialogText(page)).title, 'Waiting for MKS-80');
    await Reply(page, { operation: 'requestMksBulkDump', status: 'error', message: 'Bulk dump request Timed Out' });
    await ExpectDialog(page, 'MKS-80 bulk dump error', kTimeoutCheck);
    await Choose(page, 'import', 'sysex-import-hardware');
    await Reply(page, { operation: 'requestMksBulkDump', status: 'error', message: 'No MIDI output port is open' });
    await ExpectDialog(page, 'MKS-80 bulk dump error', 'No MIDI output port is open');

    // The user closes the waiting dialog; the dump arriving later is still offered.
    await Choose(page, 'import', 'sysex-import-hardware');
    await Dismiss(page, 'Cancel');
    await Reply(page, { operation: 'mksBulkDumpAvailable', status: 'ok', datMessages: 16, sourceName: 'MKS-80 MIDI dump' });
    assert.deepEqual(await DialogText(page), { title: 'MKS-80 bulk dump received', text: 'Received 16 DAT messages from MKS-80. Choose how to save:' });
    if (kShots) await page.screenshot({ path: path.join(kShots, 'sysex-dump-received.png') });
    await Dismiss(page, 'MIDI File (.mid)');
    assert.deepEqual((await Actions(page, 'mksBulkDumpFormatChoice')).map((a) => a.choice), ['mid']);
    // The save dialog was cancelled: the dump stays and the menu offers it again.
    await Reply(page, { operation: 'mksBulkDumpFormatChoice', status: 'cancelled' });
    await NoDialog(page);
    await Choose(page, 'import', 'sysex-save-received');
    await Dismiss(page, 'Patch files (.hvp)');
    await Reply(page, { operation: 'importMksDump', status: 'ok', data: kBankMid, patchFolderPath: '/p', sourceName: 'MKS-80 MIDI dump' });
    await Reply(page, { operation: 'bulkImportComplete', status: 'error', message: 'Failed to write files.' });
    await ExpectDialog(page, 'SysEx import error', 'Failed to write files.');
    await Choose(page, 'import', 'sysex-save-received');
    await Dismiss(page, 'MIDI File (.mid)');
    await Reply(page, { operation: 'mksBulkDumpFormatChoice', status: 'error', message: 'Permission denied' });
    await ExpectDialog(page, 'MKS-80 bulk dump error', 'Permission denied');
    await Choose(page, 'import', 'sysex-save-received');
    await Dismiss(page, 'MIDI File (.mid)');
    await Reply(page, { operation: 'mksBulkDumpFormatChoice', status: 'ok', datMessages: 16, filePath: '/b/MKS-80-Backup.mid' });
    await ExpectDialog(page, 'MKS-80 backup saved', 'Saved 16 DAT messages to:\n/b/MKS-80-Backup.mid');
    await page.getByTestId('sysex-import').click();
    assert.equal(await page.getByTestId('sysex-save-received').count(), 0, 'saved: no longer offered');
    await page.keyboard.press('Escape');
    // Cancel in the choice drops it.
    await Reply(page, { operation: 'mksBulkDumpAvailable', status: 'ok', datMessages: 16 });
    await Dismiss(page, 'Cancel');
    assert.deepEqual((await Actions(page, 'mksBulkDumpFormatChoice')).map((a) => a.choice).at(-1), 'cancel');
    await page.getByTestId('sysex-import').click();
    assert.equal(await page.getByTestId('sysex-save-received').count(), 0);
    await page.close();
  });

  it('with no port to or from the unit, sending and receiving say so at once and send nothing', async () => {
    const page = await OpenEditor();
    // The host's list: no own port chosen, and no other MIDI that carries the frames.
    await page.evaluate(() => window.__send(208, { inputs: ['UM-ONE In'], outputs: ['UM-ONE Out'], selectedIn: '', selectedOut: '', fallbackIn: false, fallbackOut: false }));
    await Choose(page, 'dump', 'sysex-dump-current');
    const sent = await DialogText(page);
    assert.equal(sent.title, 'MIDI dump failed');
    assert.match(sent.text, /^No MIDI output is chosen for the MKS-80, so nothing can be sent to it\.\n\nChoose the port connected/);
    if (kShots) await page.screenshot({ path: path.join(kShots, 'sysex-no-output-en.png') });
    await Dismiss(page);
    await Choose(page, 'import', 'sysex-import-hardware');
    const received = await DialogText(page);
    assert.equal(received.title, 'MKS-80 bulk dump error');
    assert.match(received.text, /^No MIDI input or output is chosen for the MKS-80\./);
    await Dismiss(page);
    // With an output (and still no input) the request for a dump names the missing input.
    await page.evaluate(() => window.__send(208, { inputs: ['UM-ONE In'], outputs: ['UM-ONE Out'], selectedIn: '', selectedOut: 'UM-ONE Out', fallbackIn: false, fallbackOut: false }));
    await Choose(page, 'import', 'sysex-import-hardware');
    assert.match((await DialogText(page)).text, /^No MIDI input is chosen for the MKS-80, so its answer cannot arrive\./);
    await Dismiss(page);
    assert.deepEqual([...(await Actions(page, 'dumpCurrentToMidi')), ...(await Actions(page, 'requestMksBulkDump'))], []);
    await page.close();
  });

  it('exports the current patch and sends it to the unit', async () => {
    const page = await OpenEditor();
    await Choose(page, 'export', 'sysex-export-current');
    const [exported] = await Actions(page, 'exportCurrentAsMid');
    assert.equal(exported.defaultName, 'patch');
    assert.equal(Buffer.from(exported.data, 'base64').subarray(0, 4).toString('latin1'), 'MThd');
    await Reply(page, { operation: 'exportCurrentAsMid', status: 'ok', filePath: '/x/patch.mid' });
    await ExpectDialog(page, 'SysEx export complete', 'Wrote to /x/patch.mid.');
    for (const [reply, text] of [[{ status: 'error', message: 'Read-only' }, 'Read-only'], [{ status: 'error' }, 'Export failed.']]) {
      await Choose(page, 'export', 'sysex-export-current');
      await Reply(page, { operation: 'exportCurrentAsMid', ...reply });
      await ExpectDialog(page, 'SysEx export error', text);
    }
    await Choose(page, 'export', 'sysex-export-current');
    await Reply(page, { operation: 'exportCurrentAsMid', status: 'cancelled' });
    await NoDialog(page);

    await Choose(page, 'dump', 'sysex-dump-current');
    assert.equal((await Actions(page, 'dumpCurrentToMidi')).length, 1);
    await Reply(page, { operation: 'dumpCurrentToMidi', status: 'ok', sysexMessages: 5 });
    await NoDialog(page);
    await Reply(page, { operation: 'dumpCurrentToMidi', status: 'error' });
    await ExpectDialog(page, 'MIDI dump failed', 'Failed to build APR sequence.');
    await Reply(page, { operation: 'dumpCurrentToMidi', status: 'error', message: 'No MIDI output port is open' });
    await ExpectDialog(page, 'MIDI dump failed', 'No MIDI output port is open');
    await page.close();
  });

  it('sends a .mid file: progress, completion, error, cancel, and refused files', async () => {
    const page = await OpenEditor();
    await Choose(page, 'dump', 'sysex-dump-file');
    assert.equal((await DialogText(page)).title, 'Prepare MKS-80 for bulk load');
    await Dismiss(page, 'Cancel');
    assert.equal((await Actions(page, 'loadMksMidForDump')).length, 0);

    const start = async (reply) => {
      await Choose(page, 'dump', 'sysex-dump-file');
      // Named, so a dialog that stands in the preparing one's place says which it is.
      assert.equal((await DialogText(page)).title, 'Prepare MKS-80 for bulk load');
      await Dismiss(page, 'Continue');
      await Reply(page, { operation: 'loadMksMidForDump', ...reply });
    };
    await start({ status: 'ok', data: kBankMid, sourceName: '<i>Memory</i>.mid' });
    const [dump] = await Actions(page, 'dumpMidFileStart');
    assert.equal(dump.datCount, 16);
    assert.equal(dump.sourceName, '<i>Memory</i>.mid');
    assert.equal(Buffer.from(dump.data, 'base64').length, 16 * 255);
    assert.equal((await DialogText(page)).title, 'Waiting for MKS-80 LOAD');
    await Reply(page, { operation: 'dumpMidFileProgress', status: 'ok', sent: 3, total: 16 });
    await page.getByTestId('sysex-load-progress').waitFor();
    assert.equal(await page.getByTestId('sysex-load-progress').innerText(), 'Sent 3 of 16 DAT messages…');
    if (kShots) await page.screenshot({ path: path.join(kShots, 'sysex-load-progress.png') });
    await Reply(page, { operation: 'dumpMidFileStart', status: 'ok', datMessages: 16 });
    await ExpectDialog(
      page,
      'MKS-80 bulk load complete',
      'Sent 16 DAT messages to MKS-80 successfully.\n\nWhen you’re done:\n  • Switch the MEMORY PROTECT switch back to ON.\n  • Return MIDI FUNCTION to I or II as needed.',
    );
    assert.equal((await Actions(page, 'dumpMidFileCancel')).length, 0, 'closed by the reply, not cancelled');

    await start({ status: 'ok', data: kBankMid });
    await Reply(page, { operation: 'dumpMidFileStart', status: 'error', datMessages: 2, message: 'MKS-80 reported an error (ERR)' });
    await ExpectDialog(page, 'Bulk load to MKS-80 failed', 'MKS-80 reported an error (ERR)');

    // Cancel in the waiting dialog asks the host to stop; its "cancelled" shows nothing more.
    await start({ status: 'ok', data: kBankMid });
    await Dismiss(page, 'Cancel');
    assert.equal((await Actions(page, 'dumpMidFileCancel')).length, 1);
    await Reply(page, { operation: 'dumpMidFileStart', status: 'cancelled', datMessages: 0 });
    await NoDialog(page);

    const refused = [
      [{ status: 'error', message: 'Cannot read file' }, 'Cannot read file'],
      [{ status: 'error' }, 'Bulk load failed.'],
      [{ status: 'ok', data: '' }, 'Failed to receive import payload from host.'],
      [{ status: 'ok', data: kWrongChecksum }, 'Nothing was sent: 1 DAT message(s) in this file are damaged (wrong checksum). Loading them would write damaged data into the MKS-80 memory.'],
      [{ status: 'ok', data: kOnePatch }, 'This file holds single-patch messages (APR), not a memory dump (DAT). The MKS-80 bulk load takes only DAT messages; use "From file…" to import the patch, then "Send current patch (APR)…".'],
      [{ status: 'ok', data: kIprOnly }, 'This file contains only MKS-80 individual parameter changes (IPR) — e.g. a recording of knob movements. It does not contain complete patch data that can be imported.'],
    ];
    for (const [reply, text] of refused) {
      await start(reply);
      await ExpectDialog(page, 'Bulk load to MKS-80 failed', text);
    }
    assert.equal((await Actions(page, 'dumpMidFileStart')).length, 3, 'refused files send nothing');
    await start({ status: 'cancelled' });
    await NoDialog(page);
    await page.close();
  });

  it("sends the page's one-patch .mid as a patch (APR), blanking no memory slot", async () => {
    const page = await OpenEditor();
    const start = async () => {
      await Choose(page, 'dump', 'sysex-dump-file');
      await Dismiss(page, 'Continue');
      await Reply(page, { operation: 'loadMksMidForDump', status: 'ok', data: kCurrentPatch, sourceName: 'patch.mid' });
    };
    const kSendText =
      'This file holds one patch, as "Save current patch as .mid" writes it. A bulk load writes the MKS-80 memory four slots at a time and would overwrite two more of its patches and tones with blank ones, so Halvora sends the patch the way "Send current patch (APR)…" does:\n\n' +
      "  • Patch 11 is selected, and the unit's edit buffer takes the file's patch settings and its upper and lower tones.\n" +
      '  • No memory slot is written. To keep the patch, write it on the MKS-80.\n\nThe LOAD button is not needed for this.';
    await start();
    assert.deepEqual(await DialogText(page), { title: 'Send the patch to MKS-80', text: kSendText });
    if (kShots) await page.screenshot({ path: path.join(kShots, 'sysex-send-patch-file.png') });
    await Dismiss(page, 'Cancel');
    assert.equal((await Actions(page, 'dumpPatchValuesToMidi')).length, 0, 'cancelled: nothing sent');

    await start();
    await Dismiss(page, 'Send');
    const [send] = await Actions(page, 'dumpPatchValuesToMidi');
    // Both tones and the performance, by parameter index; never the file's frames.
    assert.equal(Object.keys(send.values).length, 131);
    assert.ok(Object.values(send.values).every((v) => v >= 0 && v <= 1));
    assert.equal((await Actions(page, 'dumpMidFileStart')).length, 0, 'no bulk load, no DAT');
    await Reply(page, { operation: 'dumpPatchValuesToMidi', status: 'ok', sysexMessages: 5 });
    await ExpectDialog(
      page,
      'MKS-80 patch sent',
      "Sent the file's patch to the MKS-80 edit buffer: patch 11 with its patch settings and its upper and lower tones. No memory slot was written.",
    );
    await start();
    await Dismiss(page, 'Send');
    await Reply(page, { operation: 'dumpPatchValuesToMidi', status: 'error', message: 'No MIDI output is chosen for the MKS-80.', reason: 'noOutput' });
    await ExpectDialog(
      page,
      'MIDI dump failed',
      'No MIDI output is chosen for the MKS-80, so nothing can be sent to it.\n\nChoose the port connected to the MKS-80’s MIDI IN under MIDI Out in the MIDI port menu (the icon beside SYSEX).',
    );
    await page.close();
  });

  it('builds a bank from library patches and exports it', async () => {
    const page = await OpenEditor();
    await Choose(page, 'export', 'sysex-export-bank');
    const dialog = page.getByTestId('bank-builder');
    await dialog.waitFor();
    assert.equal((await Actions(page, 'refreshLibrary')).length, 1);
    assert.equal(await dialog.getByTestId('bank-slot').count(), 32);
    assert.equal(await dialog.getByTestId('bank-dummy').count(), 32);
    const first = kLibrary.patches.find((p) => !p.isBuiltin);
    // Escape closes the picker and only the picker, also after a folder was opened in it.
    await dialog.getByTestId('bank-slot-pick').first().click();
    await page.getByRole('menu').getByRole('menuitem').filter({ hasText: '▸' }).first().click();
    await page.keyboard.press('Escape');
    await page.getByRole('menu').waitFor({ state: 'detached' });
    assert.equal(await dialog.isVisible(), true);
    await dialog.getByTestId('bank-slot-pick').first().click();
    const menu = page.getByRole('menu');
    // Open folders until the entry shows.
    while ((await menu.locator(`[data-path="${first.path}"]`).count()) === 0) {
      const closed = menu.getByRole('menuitem').filter({ hasText: '▸' }).first();
      if ((await closed.count()) === 0) break;
      await closed.click();
    }
    await menu.locator(`[data-path="${first.path}"]`).click();
    assert.equal(await dialog.getByTestId('bank-slot-pick').first().innerText(), first.name);
    if (kShots) {
      await page.screenshot({ path: path.join(kShots, 'bank-builder.png') });
    }
    await dialog.getByTestId('bank-create').click();
    const reads = await Actions(page, 'readPatchDocuments');
    assert.deepEqual(reads.map((r) => r.paths), [[first.path, 'builtin:init']]);
    assert.equal(await dialog.getByTestId('bank-create').isDisabled(), true);
    await Reply(page, { operation: 'readPatchDocuments', status: 'error', message: 'Library is busy' });
    await ExpectDialog(page, 'Bank Builder — MKS-80 8 bank (64 patches + 64 tones)', 'The chosen patches could not be read.\nLibrary is busy');
    assert.equal(await dialog.getByTestId('bank-create').isDisabled(), false, 'no stuck build');
    await page.close();
  });
});
