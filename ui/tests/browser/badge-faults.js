// Checks of the MIDI-learn badges run inside the page, shared by the browser tests (Chromium) and
// the native page tests (WebKitGTK, the engine the programs draw with): the file is read and run
// as a script, which defines the function below.

/**
 * Where a badge went wrong: outside its panel, away from its control or nearer another box than
 * its own, over a fader thumb (wherever the thumb may stand: `travels`, window rectangles), a
 * caption, a choice or another text, over a switch, a dial or an effect slot's tile (its dot, its
 * name or its menu button), or over another badge.
 */
function BadgeFaults(travels) {
  const out = [];
  const rect = (e) => e.getBoundingClientRect();
  const overlap = (a, b) => a.left < b.right - 0.01 && b.left < a.right - 0.01 && a.top < b.bottom - 0.01 && b.top < a.bottom - 0.01;
  const gap = (r, b) => Math.hypot(Math.max(0, b.left - r.right, r.left - b.right), Math.max(0, b.top - r.bottom, r.top - b.bottom));
  const shown = (e) => e.getClientRects().length > 0 && getComputedStyle(e).visibility !== 'hidden';
  const boxes = [...document.querySelectorAll('[data-testid^="learn-box-"]')].map((e) => ({ id: e.dataset.testid.slice(10), r: rect(e) }));
  const badges = boxes.map((b) => ({ ...b, badge: rect(document.querySelector(`[data-testid="learn-badge-${b.id}"]`)) }));
  const panels = [...document.querySelectorAll('.hlv-module, .hlv-fx-panel, .hlv-patch-bar')].map(rect);
  const texts = [...document.querySelectorAll('.hlv-caption, .hlv-choice, .hlv-fx-name, .hlv-title-text, .hlv-group-title, .hlv-fx-learn-caption, .hlv-fx-empty em')]
    .filter(shown)
    .map((e) => {
      const range = document.createRange();
      range.selectNodeContents(e);
      return { what: `"${e.textContent.trim()}"`, r: range.getBoundingClientRect() };
    });
  const parts = [...document.querySelectorAll('.hlv-switch-button, .hlv-knob-dial, .hlv-fx-dot, .hlv-fx-tile')].filter(shown).map((e) => ({
    what: e.classList.contains('hlv-fx-tile') ? `the tile of "${e.querySelector('.hlv-fx-name')?.textContent}"` : `a ${e.className.split(' ')[0].slice(4)}`,
    r: rect(e),
  }));
  for (const { id, r, badge } of badges) {
    const centre = { x: (r.left + r.right) / 2, y: (r.top + r.bottom) / 2 };
    // The innermost panel around the control.
    const panel = panels
      .filter((p) => p.left <= centre.x && centre.x <= p.right && p.top <= centre.y && centre.y <= p.bottom)
      .sort((a, b) => a.width * a.height - b.width * b.height)[0];
    if (!panel || badge.left < panel.left || badge.right > panel.right || badge.top < panel.top || badge.bottom > panel.bottom) out.push(`${id}: outside its panel`);
    const own = gap(badge, r);
    if (own > 3) out.push(`${id}: ${own.toFixed(1)} px from its control`);
    const nearer = boxes.find((b) => b.id !== id && gap(badge, b.r) + 0.01 < own);
    if (nearer) out.push(`${id}: nearer the box of ${nearer.id}`);
    for (const t of travels) if (overlap(badge, t)) out.push(`${id}: over a fader thumb's way`);
    for (const t of [...texts, ...parts]) if (t.r.width > 0 && overlap(badge, t.r)) out.push(`${id}: over ${t.what}`);
    for (const other of badges) if (other.id < id && overlap(badge, other.badge)) out.push(`${id}: over the badge of ${other.id}`);
  }
  return out;
}
