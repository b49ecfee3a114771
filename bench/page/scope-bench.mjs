// The oscilloscope's cost in the editor page, in Debian's Chromium on the production bundle:
// per frame, decoding a ScopeFrame message (tag 226, as the native side words it) and the
// canvas redraw it asks for, in both views. Frames come every 20 ms; the draw runs in the next
// animation frame. Measured, never asserted. Page file: $HLV_PAGE_HTML, else ui/dist/index.html.
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
process.env.HLV_PAGE_HTML ??= path.join(here, '../../ui/dist/index.html');
const { kDumpedSchema, kFakeHost, LaunchContext, ScopePacket, pageUrl, samfd, samfdBytes } = await import(
  path.join(here, '../../ui/tests/browser/support.mjs')
);

const kRuns = 200;

// Locked waves that drift a little from frame to frame (so the history fades), and an
// envelope band, each as its script.
const WaveScript = (k) =>
  samfdBytes(226, ScopePacket({ cycles: 2, wave: (i) => 0.5 * Math.sin((2 * Math.PI * 2 * (i + 0.5 + (k % 7))) / 512) }));
const EnvScript = (k) =>
  samfdBytes(226, ScopePacket({
    kind: 1, status: 5, cycles: 0, freqHz: 0, windowSeconds: 2, peak: 0.7, progress: 0.3 + (k % 70) / 100,
    wave: () => 0, spread: 0.7, releaseAt: 0.5,
  }));

// One frame: an animation-frame callback queued before the message runs first in the next
// frame, the canvas's draw next, one queued after it last; the draw is the time between them.
async function Measure(page, script) {
  return page.evaluate(async (s) => {
    const f = new Function(s);
    let before = 0;
    let after = 0;
    const done = new Promise((resolve) => {
      requestAnimationFrame(() => (before = performance.now()));
      const t0 = performance.now();
      f();
      const t1 = performance.now();
      requestAnimationFrame(() => {
        after = performance.now();
        resolve(t1 - t0);
      });
    });
    const decode = await done;
    return { decode, draw: after - before };
  }, script);
}

function Stats(samples) {
  const sorted = [...samples].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { median: at(0.5), p90: at(0.9), min: sorted[0] };
}

const browser = await LaunchContext({ viewport: { width: 1180, height: 760 }, deviceScaleFactor: 2 });
try {
  const page = await browser.context.newPage();
  await page.addInitScript(kFakeHost);
  await page.goto(pageUrl);
  const fmt = (v) => v.toFixed(3).padStart(8);
  console.log(`Scope benchmark: ${kRuns} frames per view at device pixel ratio 2, Chromium ${browser.context.browser()?.version() ?? ''}`);
  console.log('view        decode ms (median / p90 / min)   draw ms (median / p90 / min)');
  for (const [name, scope, script] of [
    ['waveform', { view: 'scope', mode: 'wave' }, WaveScript],
    ['envelope', { view: 'scope', mode: 'env', envScale: 'db' }, EnvScript],
  ]) {
    await page.evaluate([samfd(-1, kDumpedSchema), samfd(211, 'synth'), samfd(205, JSON.stringify({ lang: 'en', scope }))].join(';'));
    await page.getByTestId('scope-canvas').waitFor();
    await Measure(page, script(0)); // warm-up
    const decode = [];
    const draw = [];
    for (let k = 1; k <= kRuns; k++) {
      const r = await Measure(page, script(k));
      decode.push(r.decode);
      draw.push(r.draw);
    }
    const d = Stats(decode);
    const w = Stats(draw);
    console.log(`${name.padEnd(12)}${fmt(d.median)} ${fmt(d.p90)} ${fmt(d.min)}          ${fmt(w.median)} ${fmt(w.p90)} ${fmt(w.min)}`);
  }
} finally {
  await browser.close();
}
