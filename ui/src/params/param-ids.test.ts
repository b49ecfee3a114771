import { describe, expect, it } from 'vitest';
import {
  BuildActionModuleId,
  BuildFxModuleId,
  BuildParamModuleId,
  ParseModuleId,
} from './module-ids';
import {
  Counterpart,
  ForSide,
  FxTypeFromNormalized,
  FxTypeToNormalized,
  IsLowerIndex,
  kActionPatchNext,
  kActionPatchPrev,
  kLowerToneSet,
  kNumPageParams,
  kPerformanceSet,
  kUpperToneSet,
  P,
  ParamNameOf,
  ToUpperIndex,
} from './param-ids';

describe('parameter indices', () => {
  it.each([
    // [upper, lower]
    [P.VCFCutoff, 78], // tone: + 49
    [P.RevSelect, 66],
    [P.EGReset, 114],
    [P.OctaveShift, P.LowerOctaveShift], // common: + 164
    [P.LFO2Mode, P.LowerLFO2Mode],
    [P.LFO1SyncDiv, P.LowerLFO1SyncDiv], // sync: + 2
    [P.LFO2SyncOn, P.LowerLFO2SyncOn],
    [P.VCO2RangeSemi, P.LowerVCO2RangeSemi], // range: + 4
  ])('%d and %d are counterparts', (upper, lower) => {
    expect(Counterpart(upper)).toBe(lower);
    expect(Counterpart(lower)).toBe(upper);
    expect(IsLowerIndex(lower)).toBe(true);
    expect(IsLowerIndex(upper)).toBe(false);
    expect(ToUpperIndex(lower)).toBe(upper);
    expect(ForSide(upper, 'lower')).toBe(lower);
    expect(ForSide(upper, 'upper')).toBe(upper);
  });

  it('has no counterpart for patch-wide parameters', () => {
    for (const i of [P.MasterVolume, P.KeyMode, P.SplitPoint, P.Balance, P.Slot3Type + 4, P.PatchVolume, 197]) {
      expect(Counterpart(i)).toBeNull();
      expect(ToUpperIndex(i)).toBe(i);
    }
  });

  it('pairs every counterpart both ways within the page parameters', () => {
    for (let i = 0; i < kNumPageParams; i++) {
      const c = Counterpart(i);
      if (c === null) continue;
      expect(Counterpart(c), String(i)).toBe(i);
      expect(c).toBeLessThan(kNumPageParams);
    }
  });

  it('splits a patch into its performance part and two tone sets', () => {
    expect(kPerformanceSet).toHaveLength(78);
    expect(kUpperToneSet).toHaveLength(55);
    expect(new Set([...kPerformanceSet, ...kUpperToneSet, ...kLowerToneSet]).size).toBe(78 + 110);
    expect(kPerformanceSet).not.toContain(P.MasterVolume);
    expect(kPerformanceSet).not.toContain(P.Slot1Bypass);
    expect(kPerformanceSet).toContain(P.Slot5Type + 8);
    expect(kLowerToneSet).toContain(P.LowerLFO1SyncDiv);
  });

  it.each([
    [0.5, 8], // 7.5 rounds up
    [1 / 15, 1],
    [0, 0],
    [1, 15],
    [1.7, 15],
    [-0.2, 0],
    [Number.NaN, 0],
  ])('effect type of %d is %d', (v, t) => {
    expect(FxTypeFromNormalized(v)).toBe(t);
  });

  it('writes an effect type as id / 15', () => {
    for (let t = 0; t < 16; t++) expect(FxTypeFromNormalized(FxTypeToNormalized(t))).toBe(t);
  });

  it('names indices, the Lower tone by its upper name', () => {
    expect(ParamNameOf(P.VCFCutoff)).toBe('VCFCutoff');
    expect(ParamNameOf(78)).toBe('LowerVCFCutoff');
    expect(ParamNameOf(400)).toBe('');
  });
});

describe('module identifiers', () => {
  it('round-trips every page parameter on the Upper side and every tone control on the Lower side', () => {
    for (let i = 0; i < kNumPageParams; i++) {
      const id = BuildParamModuleId(i);
      const parsed = ParseModuleId(id);
      // The Lower common block shares the Upper identifiers, so it parses as the Upper index.
      const expected = IsLowerIndex(i) && !id.startsWith('param:lower:') ? ToUpperIndex(i) : i;
      expect(parsed, `${i} ${id}`).toEqual({ kind: 'param', index: expected });
    }
    for (const upper of kUpperToneSet) {
      const lower = Counterpart(upper)!;
      expect(ParseModuleId(BuildParamModuleId(upper, 'lower'))).toEqual({ kind: 'param', index: lower });
      expect(BuildParamModuleId(lower)).toBe(BuildParamModuleId(upper, 'lower'));
    }
  });

  it.each([
    [P.VCFCutoff, 'upper', 'param:upper:vcf.cutoff'],
    [P.VCFCutoff, 'lower', 'param:lower:vcf.cutoff'],
    [P.RevSelect, 'upper', 'param:upper:vco-1.rev'],
    [P.LFO1SyncDiv, 'lower', 'param:lower:lfo-1.sync-div'],
    [P.VCO2RangeSemi, 'upper', 'param:upper:vco-2.range-semi'],
    [P.PortamentoTime, 'upper', 'param:glide'],
    [P.LowerPortamentoTime, 'upper', 'param:glide'],
    [P.LowerLFO2SyncDiv, 'lower', 'param:lfo-2-sync-div'],
    [P.Slot2Type, 'upper', 'effect:slot1:type'],
    [P.Slot5Type + 8, 'upper', 'effect:slot4:p7'],
    [P.Slot3Bypass, 'upper', 'effect:slot2:bypass'],
    [P.EffectsMasterBypass, 'upper', 'param:effects-master-bypass'],
  ] as const)('%d on the %s side is %s', (index, side, id) => {
    expect(BuildParamModuleId(index, side)).toBe(id);
  });

  it('names the two patch actions', () => {
    expect(BuildActionModuleId(kActionPatchPrev)).toBe('action:patch-prev');
    expect(ParseModuleId('action:patch-next')).toEqual({ kind: 'action', target: kActionPatchNext });
  });

  it.each(['', 'param:', 'param:upper:nothing', 'param:middle:vcf.cutoff', 'effect:slot5:type', 'effect:slot0:p8', 'action:patch'])(
    'parses %j as nothing',
    (text) => {
      expect(ParseModuleId(text)).toBeNull();
    },
  );

  it.each([
    [() => BuildParamModuleId(198), /BuildParamModuleId: index 198 outside 0\.\.197/],
    [() => BuildParamModuleId(-1), /BuildParamModuleId: index -1/],
    [() => BuildFxModuleId(5, 'type'), /BuildFxModuleId: slot 5 outside 0\.\.4/],
    [() => BuildFxModuleId(0, 8), /BuildFxModuleId: position 8 outside 0\.\.7/],
    [() => BuildActionModuleId(10002), /BuildActionModuleId: target 10002 outside 10000\.\.10001/],
  ])('throws a programming error naming the function, value and range', (build, message) => {
    expect(build).toThrow(message);
  });
});
