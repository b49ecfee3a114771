// One knob of the selected effect slot: the shared rotary knob with the catalog's read-out,
// value entry and default. It learns by the position it is shown at, since a learned slot
// controller moves the knob shown at that position.
import { useMemo } from 'react';
import { Knob, type KnobDisplay } from '../../../components/rotary-knob';
import { BuildFxModuleId } from '../../../params/module-ids';
import { FxParamIndex } from '../../../params/param-ids';
import type { HintKey } from '../../../texts';
import { EntryLabel, ParseEntry, ReadoutOf, DisplayValue, type EffectKnob as CatalogKnob } from '../effect-catalog';
import { ShownKnobLearnTarget } from '../effect-chain';

export function EffectKnob({ slot, knob, position }: { slot: number; knob: CatalogKnob; position: number }) {
  const display = useMemo<KnobDisplay>(
    () => ({
      moduleId: BuildFxModuleId(slot, knob.paramOffset),
      learnTarget: ShownKnobLearnTarget(slot, position),
      readout: (v) => ReadoutOf(knob, v),
      enumerated: knob.enumOptions !== undefined,
      bipolar: knob.bipolarCenter !== undefined,
      defaultValue: knob.defaultValue,
      entry: {
        name: `Slot ${slot + 1} ${knob.label.replace('-\n', '').replace('\n', ' ')}`,
        label: EntryLabel(knob),
        initialText: (v) => DisplayValue(knob, v).toFixed(knob.precision ?? 2),
        parse: (text) => ParseEntry(knob, text),
      },
    }),
    [slot, knob, position],
  );
  return (
    <Knob
      index={FxParamIndex(slot, knob.paramOffset)}
      caption={<span style={{ whiteSpace: 'pre-line' }}>{knob.label.toUpperCase()}</span>}
      hint={knob.hintKey as HintKey}
      display={display}
    />
  );
}
