import { describe, expect, it } from 'vitest';
import schema from './fixtures/param-schema.json';
import { DisplayRowOf, IndicesWithDisplayRow } from './display-rows';
import { kRangeNoteLabels, kSyncDivisions } from './enum-labels';
import { Counterpart, kNumPageParams, P } from './param-ids';
import { ChoiceCount, DefaultNormalized, ParseParamMeta, type ParamMeta } from './param-meta';
import { EntryModeFor, FormatReadout, ParseTypedValue, RawEntryHint, ReadoutText, WheelStep } from './value-format';

const metas = (schema as unknown[]).map((e) => ParseParamMeta(e) as ParamMeta);
const meta = (i: number) => metas[i];

describe('the dumped schema', () => {
  it('parses every entry, display kinds as the native side sends them (numbers)', () => {
    expect(metas.every((m) => m !== null)).toBe(true);
    expect(meta(P.VCFCutoff).displayType).toBe(1);
    expect(meta(P.Env1Attack).displayType).toBe(6);
    expect(ParseParamMeta({ id: 1, min: 0, max: 1, default: 0, display_type: 'dB' })?.displayType).toBe('dB');
  });

  it('gives every switch as many labels as the native side has choices', () => {
    for (let i = 0; i < kNumPageParams; i++) {
      const labels = DisplayRowOf(i).labels;
      if (!labels) continue;
      expect(meta(i).type, `${i} ${meta(i).name}`).toBe('enum');
      expect(labels.length, `${i} ${meta(i).name}`).toBe(ChoiceCount(meta(i)));
    }
  });

  it('labels every switch but the effect types and the reserved slots', () => {
    const unlabelled = metas
      .slice(0, kNumPageParams)
      .filter((m) => m.type === 'enum' && !DisplayRowOf(m.id).labels)
      .map((m) => m.id);
    expect(unlabelled).toEqual([17, 66, 117, 126, 135, 144, 153]);
  });

  it('resets to the native normalized default, which a curve inverse would miss', () => {
    // ENV-1 Decay's 200 ms read back through the ENV-2 table lands at 0.422, not at 0.511.
    expect(DefaultNormalized(meta(P.Env1Decay))).toBeCloseTo(0.5105568362987465, 15);
    const withoutNative = { ...meta(P.Env1Decay), defaultNormalized: undefined };
    expect(DefaultNormalized(withoutNative)).toBeCloseTo(0.5105568362987465, 3);
    expect(ParseParamMeta({ id: 1, min: 0, max: 1, default: 0, default_normalized: 1.5 })?.defaultNormalized).toBeUndefined();
  });
});

describe('read-outs', () => {
  it.each([
    // [index, normalized, host real or undefined, text]
    [P.VCFCutoff, 0.025, undefined, '6 Hz'], // geometric mean of 5 and 7.937 before a real value arrives
    [P.VCFCutoff, 1, undefined, '30.0 kHz'],
    [P.VCFCutoff, 0.5, 548.75, '549 Hz'],
    [P.VCFCutoff + 49, 1, undefined, '30.0 kHz'], // the Lower tone uses the Upper row
    [P.HPFCutoff, 1, undefined, '1.6 kHz'],
    [P.LFO1Rate, 1, undefined, '65.11 kHz'.replace(' kHz', ' Hz')],
    [P.PulseWidth, 0.25, undefined, '37.5 %'],
    [P.MasterVolume, 0.6, -12, '-12.0 dB'],
    [P.MasterTune, 0.5, -1e-12, '0.0 cents'], // no "-0.0"
    [P.Env2Decay, 1, undefined, '19745 ms'], // 10000 and more: no decimals
    [P.Env1Decay, 0.5, 175.35, '388.8 ms'], // its own read-out curve wins over the host's value
    [P.VCFEnvAmount, 0.333, 3.1, '0.33'], // shown normalized
    [P.KeyMode, 1, undefined, 'Dual'],
    [P.KeyMode, 0.34, undefined, 'Split-2'],
    [P.LFO1SyncDiv, 8 / 21, undefined, '1/4'],
    [P.VCO1RangeSemi, 1, undefined, "2'C"],
    [P.Slot1Bypass, 1, undefined, 'On'],
    [P.SplitPoint, 0.5, 64.5, '65'],
    [P.Slot1Type + 1, 0.5, undefined, '0.50'], // no row: linear with two decimals
  ])('parameter %d at %d (host %s) reads %s', (index, n, real, text) => {
    expect(ReadoutText(FormatReadout(index, n, meta(index), real))).toBe(text);
  });

  it('keeps the number and the unit apart', () => {
    expect(FormatReadout(P.VCFCutoff, 1, meta(P.VCFCutoff))).toEqual({ value: '30.0k', unit: 'Hz' });
    expect(FormatReadout(P.PulseWidth, 0.25, meta(P.PulseWidth))).toEqual({ value: '37.5', unit: '%' });
  });

  it('builds the 49 range notes by octave, the last one alone in the 2\' foot', () => {
    expect(kRangeNoteLabels[0]).toBe("32'C");
    expect(kRangeNoteLabels[13]).toBe("16'C#");
    expect(kRangeNoteLabels[47]).toBe("4'B");
    expect(kRangeNoteLabels[48]).toBe("2'C");
    expect(kSyncDivisions.map((d) => d.beats).every((b, k, all) => k === 0 || b < all[k - 1])).toBe(true);
  });
});

describe('typed values', () => {
  const target = (index: number, inverted = false) => ({ index, meta: meta(index), inverted });

  it.each([
    // [text, mode, index, result] (null: rejected)
    ['50', 'panel', P.VCFResonance, 0.5],
    ['0', 'panel', P.VCFResonance, 0],
    ['100', 'panel', P.VCFResonance, 1],
    ['50.5', 'panel', P.VCFResonance, null],
    ['101', 'panel', P.VCFResonance, null],
    ['-1', 'panel', P.VCFResonance, null],
    ['', 'panel', P.VCFResonance, null],
    ['  ', 'raw', P.VCFResonance, null],
    ['abc', 'raw', P.HPFCutoff, null],
    ['1.5k', 'raw', P.HPFCutoff, 0.9 + (0.05 * Math.log(1500 / 1390)) / Math.log(1550 / 1390)],
    ['1.5K', 'raw', P.HPFCutoff, 0.9 + (0.05 * Math.log(1500 / 1390)) / Math.log(1550 / 1390)],
    ['400', 'raw', P.HPFCutoff, 0.55 + (0.05 * Math.log(400 / 334.6)) / Math.log(527.2 / 334.6)],
    ['400', 'panel', P.HPFCutoff, null], // a panel value is 0-100, not hertz
    ['37.5', 'raw', P.PulseWidth, 0.25],
    ['0x10', 'raw', P.SplitPoint, null],
    ['Infinity', 'raw', P.SplitPoint, null],
    ['1e3', 'raw', P.Env2Attack, 0.65 + (0.05 * (1000 - 787.9167)) / (1271.5208 - 787.9167)],
    ['2', 'raw', P.VCFEnvAmount, 1], // shown normalized: the number is the normalized value, clamped
    ['0.25', 'raw', P.VCFEnvAmount, 0.25],
    ['200', 'raw', P.Env1Decay, 0.42242915338649434], // through the read-out curve
    ['84.5', 'panel', P.SplitPoint, 0.7298850574712644], // raw entry only, whatever the preference
  ] as [string, 'panel' | 'raw', number, number | null][])('"%s" in %s mode for %d gives %s', (text, mode, index, result) => {
    const n = ParseTypedValue(text, mode, target(index));
    if (result === null) expect(n).toBeNull();
    else expect(n).toBeCloseTo(result, 12);
  });

  it('mirrors typed values for a control drawn inverted', () => {
    expect(ParseTypedValue('30', 'panel', target(P.Balance, true))).toBeCloseTo(0.7, 12);
    expect(ParseTypedValue('6', 'raw', target(P.PatchVolume, true))).toBeCloseTo(0.25, 12);
  });

  it('round-trips a read-out typed back in raw mode', () => {
    for (const index of [P.PulseWidth, P.VCFCutoff, P.Env2Attack, P.MasterTune, P.LFO2Rate]) {
      for (const n of [0.1, 0.25, 0.5, 0.8]) {
        const r = FormatReadout(index, n, meta(index));
        const text = r.value.endsWith('k') ? String(Number(r.value.slice(0, -1)) * 1000) : r.value;
        const back = ParseTypedValue(text, 'raw', target(index))!;
        expect(ReadoutText(FormatReadout(index, back, meta(index))), `${index} at ${n}`).toBe(ReadoutText(r));
      }
    }
  });

  it('opens raw-only parameters in raw mode and names the raw range', () => {
    expect(EntryModeFor(P.SplitPoint, 'panel')).toBe('raw');
    expect(EntryModeFor(P.PatchVolume, 'panel')).toBe('raw');
    expect(EntryModeFor(P.VCFCutoff, 'panel')).toBe('panel');
    expect(RawEntryHint(P.SplitPoint, meta(P.SplitPoint))).toBe('21-108');
    expect(RawEntryHint(P.VCFCutoff, meta(P.VCFCutoff))).toBe('Hz');
    expect(RawEntryHint(P.VCFEnvAmount, meta(P.VCFEnvAmount))).toBe('0-1');
    expect(RawEntryHint(P.VCFLFOAmount + 49, meta(P.VCFLFOAmount + 49))).toBe('0-1');
    expect(RawEntryHint(P.Env1Sustain, { ...meta(P.Env1Sustain), max: 1.23456 })).toBe('0-1.23');
  });

  it('steps the wheel in real units over the range', () => {
    expect(WheelStep(P.VCO2FineTune, meta(P.VCO2FineTune), false)).toBeCloseTo(0.01, 15);
    expect(WheelStep(P.VCO2FineTune, meta(P.VCO2FineTune), true)).toBeCloseTo(0.001, 15);
    expect(WheelStep(P.LFO1SyncDiv, meta(P.LFO1SyncDiv), false)).toBeCloseTo(1 / 21, 15);
    expect(WheelStep(P.VCFCutoff, meta(P.VCFCutoff), false)).toBe(0.02);
    expect(WheelStep(P.VCFCutoff, meta(P.VCFCutoff), true)).toBe(0.004);
  });

  it('has a display row only for page parameters, each lower one using its upper row', () => {
    for (const i of IndicesWithDisplayRow()) {
      expect(i).toBeLessThan(kNumPageParams);
      const lower = Counterpart(i);
      if (lower !== null && lower > i) expect(DisplayRowOf(lower)).toBe(DisplayRowOf(i));
    }
  });
});
