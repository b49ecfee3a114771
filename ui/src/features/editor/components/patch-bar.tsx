// The bar under the header: the preset bar (until it comes, the patch's name with its edited
// mark), the patch volume and, beside it, the MIDI-learn entry.
import type { ReactNode } from 'react';
import { HintCaption } from '../../../components/hint-caption';
import { CountRender } from '../../../components/render-count';
import { Knob } from '../../../components/rotary-knob';
import { useBankStore } from '../../../stores/bank-store';
import { useIsPatchModified } from '../../../stores/patch-modified';
import { P } from '../../../params/param-ids';

function PatchName() {
  CountRender('patch-name');
  const name = useBankStore((s) => s.patch.name);
  const modified = useIsPatchModified();
  return (
    <div style={{ display: 'flex', alignItems: 'baseline', gap: 10, minWidth: 0 }}>
      <span className="hlv-lang-caption">
        <HintCaption hint="patch">PATCH</HintCaption>
      </span>
      <span className="hlv-patch-name" data-testid="patch-name">
        {name}
        {modified ? ' *' : ''}
      </span>
    </div>
  );
}

export function PatchBar({ presetBar, learnEntry }: { presetBar?: ReactNode; learnEntry?: ReactNode }) {
  return (
    <div className="hlv-patch-bar" data-testid="patch-bar">
      <div style={{ flex: '1 1 auto', minWidth: 0, display: 'flex', alignItems: 'center' }}>{presetBar ?? <PatchName />}</div>
      <div className="hlv-inline-control">
        <Knob index={P.PatchVolume} caption="PATCH VOL" small />
      </div>
      {learnEntry}
    </div>
  );
}
