// @vitest-environment node
// The page's record codec against the native codec: every frame of the native grid decodes to
// the values the native parser reads from it, and the page encodes the grid's values to the
// same record bytes as the native frames give.
import { describe, expect, test } from 'vitest';
import {
  decodePatchRecord,
  decodeToneRecord,
  encodePatchRecord,
  encodeToneRecord,
  isPlausibleRecord,
  patchAprsToRecord,
  recordKeyOfIndex,
  toneAprToRecord,
} from './records';
import { aprValues, caseValues, kGrid, type GridFrame } from './fixtures/grid';

function expectNativeValues(decoded: Record<string, number>, frame: GridFrame, where: string): void {
  expect(frame.parsed.ok, where).toBe(true);
  for (const [index, value] of frame.parsed.entries) {
    const key = recordKeyOfIndex(index);
    expect(key, `${where}: index ${index}`).not.toBeNull();
    expect(decoded[key as string], `${where}: ${key}`).toBeCloseTo(value, 12);
  }
}

describe('the record codec agrees with the native codec', () => {
  test('the grid covers every combined range byte and every program', () => {
    const vco1 = new Set<number>();
    const vco2 = new Set<number>();
    for (const c of kGrid.cases) {
      for (const f of [c.toneUpper, c.toneLower]) {
        vco1.add(aprValues(f)[15]);
        vco2.add(aprValues(f)[19]);
      }
    }
    for (let b = 36; b <= 84; b++) expect(vco1.has(b) && vco2.has(b), `range byte ${b}`).toBe(true);
    expect(vco2.has(0) && vco2.has(100)).toBe(true);
    expect(kGrid.programs.map((p) => p.program)).toEqual(Array.from({ length: 64 }, (_, i) => i));
  });

  test.each(kGrid.cases.map((c, i) => [i, c] as const))('case %i decodes to the native values', (i, c) => {
    expectNativeValues(decodeToneRecord(toneAprToRecord(aprValues(c.toneUpper))), c.toneUpper, `case ${i} upper tone`);
    expectNativeValues(decodeToneRecord(toneAprToRecord(aprValues(c.toneLower))), c.toneLower, `case ${i} lower tone`);
    const patch = decodePatchRecord(patchAprsToRecord(aprValues(c.patchUpper), aprValues(c.patchLower)));
    expectNativeValues(patch.params, c.patchUpper, `case ${i} upper patch`);
    expectNativeValues(patch.params, c.patchLower, `case ${i} lower patch`);
    // Row 3 of each patch APR names its half's tone: 0 for the Upper, 1 for the Lower.
    expect([patch.upperTone, patch.lowerTone]).toEqual([0, 1]);
  });

  test.each(kGrid.cases.map((c, i) => [i, c] as const))('case %i encodes to the native frames byte for byte', (_i, c) => {
    const { performance, toneA, toneB } = caseValues(c);
    expect(encodeToneRecord(toneA)).toEqual(toneAprToRecord(aprValues(c.toneUpper)));
    expect(encodeToneRecord(toneB)).toEqual(toneAprToRecord(aprValues(c.toneLower)));
    expect(encodePatchRecord(performance, 0, 1)).toEqual(patchAprsToRecord(aprValues(c.patchUpper), aprValues(c.patchLower)));
  });
});

describe('record bytes outside the unit range decode as the native side reads them', () => {
  // Assign mode (row 5) and octave shift (row 4) are 5-way choices the native side limits to
  // 4; masking alone would turn 8 into 0.
  test.each([
    [4, 1],
    [5, 1],
    [8, 1],
    [127, 1],
    [2, 0.5],
  ])('patch APR byte %i gives %f for assign mode and octave shift', (byte, expected) => {
    const apr = new Uint8Array(15);
    apr[4] = byte;
    apr[5] = byte;
    const params = decodePatchRecord(patchAprsToRecord(apr, apr)).params;
    expect(params['patch.assignMode']).toBe(expected);
    expect(params['patch.octaveShift']).toBe(expected);
    expect(params['patch.lower.assignMode']).toBe(expected);
    expect(params['patch.lower.octaveShift']).toBe(expected);
  });

  test('VCO2 record byte 13 is range 2/6 off the knob, and encodes back to 13', () => {
    const record = new Uint8Array(39);
    record[10] = 13;
    const tone = decodeToneRecord(record);
    expect([tone['vco2.range'], tone['vco2.rangeKnob'], tone['vco2.rangeSemi']]).toEqual([2 / 6, 0, 12 / 48]);
    expect(encodeToneRecord(tone)[10]).toBe(13);
  });

  test('missing values encode as range 0, knob 0, semitone centre, others 0', () => {
    const tone = encodeToneRecord({});
    expect(tone[9]).toBe(0);
    expect(tone[10]).toBe(0);
    expect(encodeToneRecord({ 'vco1.rangeKnob': 1, 'vco2.rangeKnob': 1 }).subarray(9, 11)).toEqual(Uint8Array.from([24, 25]));
  });
});

describe('plausibility', () => {
  test.each([
    [[], true],
    [[[0, 101]], true],
    [[[0, 101], [9, 49]], true],
    [[[0, 101], [9, 49], [39 + 1, 109]], false],
    [[[33, 255], [34, 255], [35, 255], [36, 255], [37, 255], [38, 255], [43, 255]], true], // packed bits: any
    [[[10, 51], [39, 4], [52, 64]], false],
  ] as [[number, number][], boolean][])('set with %j is plausible: %s', (bytes, plausible) => {
    const set = new Uint8Array(62);
    for (const [at, value] of bytes) set[at] = value;
    expect(isPlausibleRecord(set)).toBe(plausible);
  });
});
