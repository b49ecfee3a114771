import { describe, expect, it } from 'vitest';
import { kLayoutHeight, kLayoutHeightExpanded, kLayoutWidth, kMinDrawnTextPx, TextFloorPx, ZoomFor } from './editor-scale';

describe('editor zoom', () => {
  it('scales the default layout by the smaller ratio of the window to it', () => {
    const cases: [number, number, boolean, number][] = [
      [kLayoutWidth, kLayoutHeight, false, 1],
      [kLayoutWidth, kLayoutHeightExpanded, true, 1],
      // The minimum size: limited by the width, so the layout is taller than the default.
      [910, 650, false, 910 / kLayoutWidth],
      [910, 1000, true, 910 / kLayoutWidth],
      // Larger windows make everything larger, text included.
      [1770, 1140, false, 1.5],
      [2360, 1000, false, 1000 / kLayoutHeight],
      // Both tones in a window that has not grown yet: the whole face is drawn smaller.
      [kLayoutWidth, kLayoutHeight, true, kLayoutHeight / kLayoutHeightExpanded],
      [0, 760, false, 1],
      [Number.NaN, 760, false, 1],
    ];
    for (const [width, height, expanded, zoom] of cases) {
      expect(ZoomFor(width, height, expanded), `${width} x ${height} ${expanded}`).toBeCloseTo(zoom, 12);
    }
  });

  it('keeps text drawn at 9 px or more while zoomed down, and sets no floor otherwise', () => {
    const cases: [number, number][] = [
      // [zoom, floor in layout pixels]
      [1, 0],
      [1.5, 0],
      [910 / kLayoutWidth, 11.68],
      [kLayoutHeight / kLayoutHeightExpanded, 11.85],
    ];
    for (const [zoom, floor] of cases) {
      expect(TextFloorPx(zoom), `zoom ${zoom}`).toBe(floor);
      if (floor > 0) expect(floor * zoom).toBeGreaterThanOrEqual(kMinDrawnTextPx);
    }
  });
});
