import { describe, expect, it } from 'vitest';
import { FitFor } from './fit-text';

describe('text fitting', () => {
  it('closes the letters up first, then makes the font smaller, never below the minimum', () => {
    const cases: [string, number, number, number, number, number, { fontPx: number; letterEm: number } | null][] = [
      // [case, font px, letter em, characters, text width, room, fit]
      ['fits', 10.5, 0, 6, 40, 44, null],
      ['exactly fits', 10.5, 0, 6, 44, 44, null],
      ['a hair too wide: closer letters only', 10.5, 0, 6, 45, 44, { fontPx: 10.5, letterEm: -0.024 }],
      ['closer letters are not enough', 10.5, 0, 6, 50, 40, { fontPx: 8.82, letterEm: -0.05 }],
      ['one character: only the font', 10, 0, 1, 12, 11, { fontPx: 9.12, letterEm: 0 }],
      ['would need 5 px: the minimum', 10, 0, 6, 60, 25, { fontPx: 8.5, letterEm: -0.05 }],
      ['nothing to fit', 10, 0, 6, 0, 30, null],
      ['no box (hidden)', 10, 0, 6, 40, 0, null],
    ];
    for (const [name, font, letter, chars, text, room, fit] of cases) expect(FitFor(font, letter, chars, text, room, 8.5), name).toEqual(fit);
  });
});
