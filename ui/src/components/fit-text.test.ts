import { describe, expect, it } from 'vitest';
import { FittedFontPx } from './fit-text';

describe('text fitting', () => {
  it('shrinks a text that is wider than its box just enough, never below the minimum', () => {
    const cases: [number, number, number, number | null][] = [
      // [font px, text width, room, fitted font px]
      [10.5, 40, 44, null], // fits
      [10.5, 44, 44, null], // exactly fits
      [10, 45.13, 44.73, 9.86], // a hair too wide
      [10, 60, 30, 8.5], // would need 5 px: the minimum
      [10, 0, 30, null], // nothing to fit
      [10, 40, 0, null], // no box (hidden)
    ];
    for (const [font, text, room, fitted] of cases) expect(FittedFontPx(font, text, room, 8.5), `${text} in ${room}`).toBe(fitted);
  });
});
