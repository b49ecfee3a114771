// The editor page's cost of the native side's messages, in Debian's Chromium on the production
// bundle: the initial push (schema, 396 values, variant, key mode, 396 plain values, bank
// state, preferences), one idle tick (the six meter and performance values), the tick after a
// state restore (396 values and the restored bank state), and one step of a user's drag on a
// fader. Each run evaluates the scripts as the native side words them (or dispatches the
// pointer events), then waits until the page has rendered.
// Measured, never asserted. Page file: $HLV_PAGE_HTML, else ui/dist/index.html.
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
process.env.HLV_PAGE_HTML ??= path.join(here, '../../ui/dist/index.html');
const { kDumpedSchema, kFakeHost, LaunchContext, pageFile, pageUrl, samfd } = await import(
  path.join(here, '../../ui/tests/browser/support.mjs')
);
const { statSync } = await import('node:fs');

const kNumParams = 396;
const schema = JSON.parse(kDumpedSchema).params;

// "SPVFD(%i, %f)" and "SCVFD(%i, %f)": six decimals.
const spvfd = (i, v) => `SPVFD(${i}, ${v.toFixed(6)})`;
const scvfd = (tag, v) => `SCVFD(${tag}, ${v.toFixed(6)})`;
// Tag 207: 396 records of int32 index and float64 plain value, little-endian.
function RealValues() {
  const bytes = Buffer.alloc(kNumParams * 12);
  schema.forEach((p, i) => {
    bytes.writeInt32LE(i, i * 12);
    bytes.writeDoubleLE(p.default, i * 12 + 4);
  });
  const data = bytes.toString('base64');
  return `SAMFD(207, ${data.length + 1}, '${data}')`;
}
const kBank = JSON.stringify({
  editTarget: 'upperTone',
  expandedTones: false,
  linkEnabled: true,
  loadedPerfParams: Object.fromEntries(schema.slice(0, 198).map((p, i) => [i, p.default_normalized])),
  patch: { name: 'Brass Section', path: 'factory/Brass Section.hvp' },
});
const values = (offset) => schema.map((p, i) => spvfd(i, (p.default_normalized + offset) % 1));

const kCases = [
  {
    name: 'initial push',
    runs: 30,
    scripts: (k) => [
      samfd(-1, kDumpedSchema), ...values(k * 0.001), samfd(211, 'synth'), samfd(223, 'send'), RealValues(),
      samfd(201, kBank), samfd(205, '{"lang":"en","knobMode":"scaling"}'),
    ],
  },
  {
    // Too quick for the page's 0.1 ms clock alone: 50 ticks a run, reported per tick.
    name: 'idle tick (meters, performance)',
    runs: 30,
    per: 50,
    scripts: (k) =>
      Array.from({ length: 50 }, (_, j) =>
        [0, 1].map((t) => scvfd(t, -6 - ((k + j) % 30))).concat([2, 3, 4, 5].map((t) => scvfd(t, ((k + j) % 100) / 100))),
      ).flat(),
  },
  { name: 'idle tick after a restore', runs: 30, scripts: (k) => [...values(k * 0.001), samfd(201, kBank)] },
  { name: 'drag step (VCF resonance fader)', runs: 30, per: 40, drag: { index: 30, steps: 40 } },
];

// Runs one batch in the page: each script on its own, as separate evaluations would, then
// two message-channel turns so React has committed what the scripts changed.
async function Run(page, scripts) {
  return page.evaluate(async (list) => {
    const turn = () => new Promise((resolve) => {
      const channel = new MessageChannel();
      channel.port1.onmessage = resolve;
      channel.port2.postMessage(0);
    });
    const compiled = list.map((s) => new Function(s));
    const t0 = performance.now();
    for (const f of compiled) f();
    const t1 = performance.now();
    await turn();
    await turn();
    return { apply: t1 - t0, total: performance.now() - t0 };
  }, scripts);
}

// One drag of `steps` pointer moves on the fader of parameter `index`, each step on its own:
// the move is dispatched (the handler sets the value and posts it), then two message-channel
// turns let React commit the fader and its read-out. Totals over the steps.
async function Drag(page, { index, steps }) {
  return page.evaluate(
    async ({ index, steps }) => {
      const turn = () => new Promise((resolve) => {
        const channel = new MessageChannel();
        channel.port1.onmessage = resolve;
        channel.port2.postMessage(0);
      });
      const track = document.querySelector(`[data-testid="param-${index}"] [role="slider"]`);
      const r = track.getBoundingClientRect();
      const [x, y] = [r.left + r.width / 2, r.top + r.height / 2];
      const send = (type, dy, buttons) =>
        track.dispatchEvent(new PointerEvent(type, {
          bubbles: true, cancelable: true, pointerId: 9, pointerType: 'mouse', isPrimary: true, button: 0, buttons,
          clientX: x, clientY: y + dy,
        }));
      send('pointerdown', 0, 1);
      await turn();
      let apply = 0;
      let total = 0;
      for (let k = 1; k <= steps; k++) {
        // Up and down within 20 px, so every step changes the value.
        const dy = -(k % 40 < 20 ? k % 20 : 20 - (k % 20)) - 1;
        const t0 = performance.now();
        send('pointermove', dy, 1);
        const t1 = performance.now();
        await turn();
        await turn();
        apply += t1 - t0;
        total += performance.now() - t0;
      }
      send('pointerup', 0, 0);
      await turn();
      return { apply, total };
    },
    { index, steps },
  );
}

function Stats(samples) {
  const sorted = [...samples].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { median: at(0.5), p90: at(0.9), min: sorted[0] };
}

const browser = await LaunchContext({ viewport: { width: 1180, height: 760 }, screen: { width: 1920, height: 1200 } });
try {
  const page = await browser.context.newPage();
  await page.addInitScript(kFakeHost);
  await page.goto(pageUrl);
  await page.waitForFunction(() => typeof window.SAMFD === 'function');
  const version = browser.context.browser()?.version() ?? (await page.evaluate(() => navigator.userAgent));
  console.log(`Page benchmark: ${path.basename(pageFile)} ${Math.round(statSync(pageFile).size / 1024)} KiB, Chromium ${version}`);
  console.log('case                                runs   apply ms (median / p90 / min)   rendered ms (median / p90 / min)');
  const first = await Run(page, kCases[0].scripts(0));
  const fmt = (v) => v.toFixed(3).padStart(8);
  console.log(`${'first initial push'.padEnd(36)}${'1'.padStart(4)}   ${fmt(first.apply)}${' '.repeat(24)}${fmt(first.total)}`);
  for (const c of kCases) {
    const apply = [];
    const total = [];
    for (let k = 0; k < c.runs; k++) {
      const r = c.drag ? await Drag(page, c.drag) : await Run(page, c.scripts(k + 1));
      apply.push(r.apply);
      total.push(r.total);
    }
    const per = c.per ?? 1;
    const a = Stats(apply.map((v) => v / per));
    const t = Stats(total.map((v) => v / per));
    console.log(
      `${c.name.padEnd(36)}${String(c.runs).padStart(4)}   ${fmt(a.median)} ${fmt(a.p90)} ${fmt(a.min)}       ${fmt(t.median)} ${fmt(t.p90)} ${fmt(t.min)}`,
    );
  }
} finally {
  await browser.close();
}
