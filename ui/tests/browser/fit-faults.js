// Checks of the editor's face run inside the page, shared by the browser tests (Chromium) and the
// native page tests (WebKitGTK, the engine the programs draw with): the file is read and run as a
// script, which defines the two functions below.

/**
 * What is wrong with the editor's face: texts cut off or run out of their box, modules outside
 * the window or over each other, a read-out or button out of sight.
 */
/** How much the face is scaled to the window: its zoom times its transform's scale. */
function FaceScale(editor) {
  const style = getComputedStyle(editor);
  const matrix = /^matrix\(([^,]+),/.exec(style.transform);
  return (Number(style.zoom) || 1) * (matrix ? Number(matrix[1]) : 1);
}

function FitFaults() {
  const out = [];
  const editor = document.querySelector('.hlv-editor');
  const zoom = editor.getBoundingClientRect().width / editor.offsetWidth;
  // The window in the units of the face's rectangles (window pixels, unless an engine gives
  // those of a face scaled with CSS zoom in the face's own pixels, as WebKit does).
  const toRect = zoom / FaceScale(editor);
  const W = window.innerWidth * toRect;
  const H = window.innerHeight * toRect;
  const shown = (e) => e.getClientRects().length > 0 && getComputedStyle(e).visibility !== 'hidden';
  const name = (e) => `${e.className} "${e.textContent.trim().slice(0, 24)}"`;
  for (const e of editor.querySelectorAll('.hlv-caption, .hlv-readout, .hlv-choice, .hlv-module-title, .hlv-group-title, .hlv-text-button, .hlv-tab, .hlv-fx-name')) {
    if (!shown(e)) continue;
    // In fractions of a pixel: an ellipsis appears as soon as the text is wider than the box.
    const range = document.createRange();
    // A module title's text, not its copy and paste icons laid over its end.
    range.selectNodeContents(e.querySelector(':scope > .hlv-title-text') ?? e);
    const style = getComputedStyle(e);
    const inner = e.getBoundingClientRect().width - ['paddingLeft', 'paddingRight', 'borderLeftWidth', 'borderRightWidth'].reduce((sum, k) => sum + zoom * parseFloat(style[k]), 0);
    const text = range.getBoundingClientRect().width;
    if (text > inner + 0.05) out.push(`cut off: ${name(e)} (${text.toFixed(2)} > ${inner.toFixed(2)})`);
    const r = e.getBoundingClientRect();
    if (r.right > W + 0.5 || r.bottom > H + 0.5 || r.left < -0.5 || r.top < -0.5) out.push(`outside the window: ${name(e)}`);
  }
  // A text that the browser laid out on two lines has wrapped.
  for (const e of editor.querySelectorAll('.hlv-text-button, .hlv-choice, .hlv-caption, .hlv-module-title')) {
    if (!shown(e) || e.closest('.hlv-fx-knobs')) continue;
    const walker = document.createTreeWalker(e, NodeFilter.SHOW_TEXT);
    for (let n = walker.nextNode(); n; n = walker.nextNode()) {
      if (n.textContent.trim() === '') continue;
      const range = document.createRange();
      range.selectNodeContents(n);
      const tops = new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top)));
      if (tops.size > 1) out.push(`wrapped: ${name(e)}`);
    }
  }
  // Captions side by side keep a gap: "LEVEL" and "LFO-1" must not read as one word.
  const captions = [...editor.querySelectorAll('.hlv-caption')].filter(shown).map((e) => {
    const range = document.createRange();
    range.selectNodeContents(e);
    return { e, r: range.getBoundingClientRect() };
  });
  for (const a of captions) {
    for (const b of captions) {
      if (a === b || Math.abs(a.r.top - b.r.top) > 2 || a.r.left > b.r.left) continue;
      if (b.r.left - a.r.right < 1.5 && b.r.left < a.r.right + 40 && b.r.right > a.r.left) out.push(`captions touch: ${name(a.e)} ${name(b.e)}`);
    }
  }
  const modules = [...editor.querySelectorAll('.hlv-module')].filter(shown).map((e) => ({ e, r: e.getBoundingClientRect() }));
  for (const { e, r } of modules) {
    if (r.bottom > H + 0.5 || r.right > W + 0.5) out.push(`module outside the window: ${name(e.querySelector('.hlv-module-title') ?? e)}`);
  }
  for (let i = 0; i < modules.length; i++) {
    for (let j = i + 1; j < modules.length; j++) {
      const a = modules[i].r;
      const b = modules[j].r;
      const ix = Math.min(a.right, b.right) - Math.max(a.left, b.left);
      const iy = Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top);
      if (ix > 1 && iy > 1 && !modules[i].e.contains(modules[j].e) && !modules[j].e.contains(modules[i].e)) {
        out.push(`modules overlap: ${modules[i].e.textContent.slice(0, 12)} / ${modules[j].e.textContent.slice(0, 12)}`);
      }
    }
  }
  return out;
}

/**
 * The smallest drawn size (pixels on screen: CSS font size times the face's zoom) of the panels'
 * captions, read-outs and choices, and the text it belongs to.
 */
function LeastDrawnText() {
  const editor = document.querySelector('.hlv-editor');
  const zoom = FaceScale(editor);
  let least = { px: Infinity, text: '' };
  for (const e of editor.querySelectorAll('.hlv-caption, .hlv-readout, .hlv-choice')) {
    if (e.getClientRects().length === 0 || e.textContent.trim() === '') continue;
    const px = parseFloat(getComputedStyle(e).fontSize) * zoom;
    if (px < least.px) least = { px, text: e.textContent };
  }
  return least;
}
