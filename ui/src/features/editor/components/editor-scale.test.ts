import { describe, expect, it } from 'vitest';
import { kMinLayoutWidth, UnitForScale, ZoomForWidth } from './editor-scale';

describe('editor scale', () => {
  it('zooms only below the narrowest layout, by the width it lacks', () => {
    const cases: [number, number][] = [[kMinLayoutWidth, 1], [1180, 1], [910, 910 / kMinLayoutWidth], [0, 1]];
    for (const [width, zoom] of cases) expect(ZoomForWidth(width), `${width}`).toBeCloseTo(zoom, 12);
    // The effect editor is laid out at its one size, 900 wide.
    expect(ZoomForWidth(900, 900)).toBe(1);
    expect(ZoomForWidth(880, 900)).toBeCloseTo(880 / 900, 12);
  });

  it('interpolates the unit between the small and large forms, clamped', () => {
    expect(UnitForScale(-5)).toBeCloseTo(0.9, 12);
    expect(UnitForScale(0)).toBeCloseTo(1.01, 12);
    expect(UnitForScale(3)).toBeCloseTo(1.12, 12);
    expect(UnitForScale(Number.NaN)).toBeCloseTo(1.01, 12);
  });
});
