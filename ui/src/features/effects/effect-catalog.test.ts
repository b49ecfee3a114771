import { describe, expect, it } from 'vitest';
import layoutDump from '../../params/fixtures/fx-layout.json';
import { kTopicHints } from '../../texts';
import { DisplayValue, EffectTypeOf, kEffectCatalog, NormalizedValue, ParseEntry, ReadoutOf, VisibleKnobs, type EffectKnob } from './effect-catalog';

const allKnobs = kEffectCatalog.flatMap((type) => type.knobs.map((knob) => ({ type: type.name, knob })));

function Knob(hintKey: string): EffectKnob {
  const knob = allKnobs.find(({ knob: k }) => k.hintKey === hintKey)?.knob;
  if (!knob) throw new Error(hintKey);
  return knob;
}

describe('effect catalog', () => {
  it('holds 13 types and 76 knobs, the menu in its order', () => {
    expect(kEffectCatalog.map((t) => t.name)).toEqual([
      'Off', 'Synth Chorus', 'Studio Chorus', 'Pitch Chorus', 'Digital Chorus', 'Delay', 'Phaser', 'Flanger', 'EQ', 'Compressor', 'Distortion', 'Reverb', 'Arpeggiator',
    ]);
    expect(allKnobs).toHaveLength(76);
    for (const id of [13, 14, 15, -1]) expect(EffectTypeOf(id).name).toBe('Off');
  });

  it('agrees with the native layout dump for every type', () => {
    const dump = layoutDump as { numTypes: number; layouts: { type: number; knobs: { offset: number; visibleWhen?: { paramOffset: number; enumIdx: number; enumCount: number } }[] }[] };
    expect(dump.numTypes).toBe(kEffectCatalog.length);
    for (const layout of dump.layouts) {
      const type = EffectTypeOf(layout.type);
      expect(type.id, `type ${layout.type} in the catalog`).toBe(layout.type);
      expect(type.knobs.map((k) => k.paramOffset), type.name).toEqual(layout.knobs.map((k) => k.offset));
      layout.knobs.forEach((native, q) => {
        const knob = type.knobs[q]!;
        if (!native.visibleWhen) {
          expect(knob.visibleWhen, `${type.name} knob ${q}`).toBeUndefined();
          return;
        }
        expect(knob.visibleWhen).toEqual({ paramOffset: native.visibleWhen.paramOffset, enumIdx: native.visibleWhen.enumIdx });
        const control = type.knobs.find((k) => k.paramOffset === native.visibleWhen!.paramOffset);
        expect(control?.enumOptions?.length, `${type.name} controlling knob`).toBe(native.visibleWhen.enumCount);
      });
    }
  });

  it('names each of the hint table\'s effect keys once, and no other', () => {
    const keys = allKnobs.map(({ knob }) => knob.hintKey).sort();
    expect(new Set(keys).size).toBe(keys.length);
    expect(keys).toEqual(Object.keys(kTopicHints).filter((k) => k.startsWith('fx.')).sort());
  });

  it('maps display -> normalized -> display back within each knob\'s precision', () => {
    for (const { type, knob } of allKnobs) {
      if (knob.enumOptions) {
        knob.enumOptions.forEach((_, i) => expect(DisplayValue(knob, NormalizedValue(knob, i)), `${type} ${knob.label}`).toBe(i));
        continue;
      }
      const min = knob.min ?? 0;
      const max = knob.max ?? 1;
      const step = Math.pow(10, -(knob.precision ?? 2));
      const tolerance = step / 2;
      for (let k = 0; k <= 40; k++) {
        const x = Number((min + ((max - min) * k) / 40).toFixed(knob.precision ?? 2));
        if (x < min || x > max) continue;
        const back = DisplayValue(knob, NormalizedValue(knob, x));
        expect(Math.abs(back - x), `${type} ${knob.label} at ${x}`).toBeLessThanOrEqual(tolerance);
      }
    }
  });

  it.each([
    ['Delay free time', Knob('fx.delay.timeFree'), 0.7707, '350 ms'],
    ['EQ low frequency', Knob('fx.eq3band.lowFreq'), 0.602, '200 Hz'],
    ['compressor ratio', Knob('fx.compressor.ratio'), 0.397, '4.0 :1'],
    ['reverb decay', Knob('fx.reverb.decay'), 0.6266, '2.7 s'],
    ['delay tone', Knob('fx.delay.tone'), 0.7738, '8003 Hz'],
    ['EQ gain at the centre', Knob('fx.eq3band.lowGain'), 0.5, '0.0 dB'],
    ['EQ gain at the bottom', Knob('fx.eq3band.lowGain'), 0, '-36.0 dB'],
    ['width bipolar top', Knob('fx.reverb.width'), 1, '200 %'],
    ['phaser sharp (no unit)', Knob('fx.phaser.sharp'), 0, '0.50'],
    ['arp rate option', Knob('fx.arp.rate'), 0.2727, '1/16'],
    ['reverb mode option', Knob('fx.reverb.mode'), 0.5, 'Plate'],
    ['option clamps above 1', Knob('fx.distortion.algo'), 7, 'Tape'],
  ])('reads out %s', (_name, knob, v, text) => {
    expect(ReadoutOf(knob, v)).toBe(text);
  });

  it('parses value entries with a k suffix, clamps, refuses garbage', () => {
    const tone = Knob('fx.delay.tone');
    expect(DisplayValue(tone, ParseEntry(tone, '2k')!)).toBeCloseTo(2000, 6);
    expect(DisplayValue(tone, ParseEntry(tone, ' 1.5K ')!)).toBeCloseTo(1500, 6);
    expect(ParseEntry(tone, '99k')).toBe(1);
    expect(ParseEntry(tone, '3')).toBe(0);
    for (const bad of ['', 'abc', '1..2', '2kk', 'NaN', 'Infinity']) expect(ParseEntry(tone, bad), bad).toBeNull();
  });

  it('shows the synced or the free delay time by the mode at once', () => {
    const delay = EffectTypeOf(4);
    const hints = (p: number[]) => VisibleKnobs(delay, p).map((k) => k.hintKey);
    expect(hints([0, 0, 0, 0, 0, 0, 0, 0])).toContain('fx.delay.timeSync');
    expect(hints([0, 0, 0, 0, 0, 0, 0, 0])).not.toContain('fx.delay.timeFree');
    expect(hints([1, 0, 0, 0, 0, 0, 0, 0])).toContain('fx.delay.timeFree');
    expect(hints([1, 0, 0, 0, 0, 0, 0, 0])).not.toContain('fx.delay.timeSync');
    expect(VisibleKnobs(delay, [0.49])).toHaveLength(7);
  });
});
