// The sizes the page asks the host for (tag 100): the resize grip, clamped to the editor's
// limits and sent at most once a frame, and the expand switch's taller and default heights, as far
// as the room a plug-in host tells the page allows.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { LaunchContext, OpenSynthEditor, samfd } from './support.mjs';

const kResizeEditor = 100;
const kScreenRoom = 228;

// The fake host also notes the frame each message was posted in (the document timeline stands
// still within one frame's callbacks).
const kFrameStamp = `
  const post = window.webkit.messageHandlers.callback.postMessage;
  window.webkit.messageHandlers.callback.postMessage = (text) => {
    post(text);
    window.__posted.at(-1).frame = document.timeline.currentTime;
  };
`;

async function Resizes(page) {
  const posted = await page.evaluate(() => window.__posted.map((m) => ({ frame: m.frame, ...JSON.parse(m.text) })));
  return posted
    .filter((m) => m.msg === 'SAMFUI' && m.msgTag === kResizeEditor)
    .map((m) => {
      const bytes = Buffer.from(m.data, 'base64');
      return { size: [bytes.readInt32LE(0), bytes.readInt32LE(4)], frame: m.frame };
    });
}

// The sizes sent after the first `mark` ones, once at least one came (a loaded machine may run
// the page's timer late) and 300 ms more have passed.
async function SentAfter(page, mark) {
  await page.waitForFunction(([tag, n]) => window.__posted.filter((m) => JSON.parse(m.text).msgTag === tag).length > n, [kResizeEditor, mark], { timeout: 10000 });
  await page.waitForTimeout(300);
  return (await Resizes(page)).slice(mark).map((m) => m.size);
}

async function Open(context) {
  const page = await OpenSynthEditor(context);
  await page.evaluate(kFrameStamp);
  return page;
}

// A grip drag of pointer events dispatched in bursts: each burst's moves land in one task, so in
// one frame. `bursts` are lists of [dx, dy] screen offsets; a frame passes between bursts.
async function GripDrag(page, bursts) {
  const before = (await Resizes(page)).length;
  await page.evaluate(async (list) => {
    const grip = document.querySelector('[data-testid="resize-grip"]');
    const r = grip.getBoundingClientRect();
    const [x, y] = [r.left + r.width / 2, r.top + r.height / 2];
    const send = (type, dx, dy, buttons) =>
      grip.dispatchEvent(new PointerEvent(type, {
        bubbles: true, cancelable: true, pointerId: 7, pointerType: 'mouse', isPrimary: true, button: 0, buttons,
        clientX: x + dx, clientY: y + dy, screenX: 500 + dx, screenY: 400 + dy,
      }));
    const frame = () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
    send('pointerdown', 0, 0, 1);
    let last = [0, 0];
    for (const burst of list) {
      for (const [dx, dy] of burst) send('pointermove', dx, dy, 1);
      last = burst.at(-1);
      await frame();
    }
    send('pointerup', last[0], last[1], 0);
  }, bursts);
  return (await Resizes(page)).slice(before);
}

describe('editor size', () => {
  let browser;
  before(async () => {
    browser = await LaunchContext({ viewport: { width: 1180, height: 760 }, screen: { width: 1920, height: 1200 } });
  });
  after(async () => {
    await browser?.close();
  });

  it('the grip asks for the dragged size once a frame, clamped to 910 x 650', async () => {
    const page = await Open(browser.context);
    const rows = [
      { name: 'wider and taller', bursts: [[[5, 5], [20, 10], [40, 30]], [[60, 50], [80, 70]]], sizes: [[1220, 790], [1260, 830]] },
      { name: 'far up and left', bursts: [[[-100, -50], [-900, -900]]], sizes: [[910, 650]] },
      { name: 'back to the start', bursts: [[[0, 0]]], sizes: [] },
    ];
    for (const row of rows) {
      const sent = await GripDrag(page, row.bursts);
      assert.deepEqual(sent.map((m) => m.size), row.sizes, row.name);
      const frames = sent.map((m) => m.frame);
      assert.equal(new Set(frames).size, frames.length, `${row.name}: two sizes in one frame ${frames}`);
    }
    await page.close();
  });

  it('expanding asks for 1000 high, the grip then stops at 1000, and collapsing asks for 760', async () => {
    const page = await Open(browser.context);
    const before = (await Resizes(page)).length;
    await page.getByTestId('expand-toggle').click();
    await page.waitForFunction(() => document.querySelector('[data-testid="expand-toggle"]')?.textContent === 'COLLAPSE');
    // 760 + 240 is 1000: the expanded minimum as well.
    assert.deepEqual(await SentAfter(page, before), [[1180, 1000]]);

    // The fake host does not resize; the grip starts from 1180 x 760 and may not go under 1000 high.
    const sent = await GripDrag(page, [[[10, 20]], [[-500, -600]]]);
    assert.deepEqual(sent.map((m) => m.size), [[1190, 1000], [910, 1000]]);

    const mark = (await Resizes(page)).length;
    await page.getByTestId('expand-toggle').click();
    await page.waitForFunction(() => document.querySelector('[data-testid="expand-toggle"]')?.textContent === 'EXPAND');
    assert.deepEqual(await SentAfter(page, mark), [[1180, 760]]);
    await page.close();
  });

  it('in a plug-in host expanding asks for no more than the room the host told, and under 1000 EXPAND is unavailable', async () => {
    const page = await Open(browser.context);
    await page.setViewportSize({ width: 1280, height: 820 });
    // The screen is 1200 high; the host's title bar and its own bar leave 1026 of it.
    await page.evaluate(samfd(kScreenRoom, '1026'));
    const before = (await Resizes(page)).length;
    await page.getByTestId('expand-toggle').click();
    await page.waitForFunction(() => document.querySelector('[data-testid="expand-toggle"]')?.textContent === 'COLLAPSE');
    assert.deepEqual(await SentAfter(page, before), [[1280, 1026]]); // not 820 + 240
    await page.getByTestId('expand-toggle').click();
    await page.waitForFunction(() => document.querySelector('[data-testid="expand-toggle"]')?.textContent === 'EXPAND');
    // The editor moved where a taller frame leaves less than 1000.
    await page.evaluate(samfd(kScreenRoom, '990'));
    await page.waitForFunction(() => document.querySelector('[data-testid="expand-toggle"]')?.disabled === true);
    await page.close();
  });
});
