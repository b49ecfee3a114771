// The instrument's editor: header, patch bar, the patch section, the tone panels, and the row
// of the effect-chain / scope panel, settings, performance strips and output, with the resize
// grip in the corner. The places other features fill come in as slots.
import { useTextFitting } from '../../../components/fit-text';
import { CountRender } from '../../../components/render-count';
import { ResizeGrip } from '../../../components/resize-grip';
import { BottomSection } from './bottom-section';
import { InstrumentHeader } from './editor-header';
import { useEditorScaleStyle } from './editor-scale';
import type { EditorSlots } from './editor-slots';
import { PatchBar } from './patch-bar';
import { PatchSection } from './patch-section';
import { ToneArea } from './tone-area';

export function InstrumentEditor({ slots = {} }: { slots?: EditorSlots }) {
  CountRender('editor');
  const scale = useEditorScaleStyle();
  const fitted = useTextFitting<HTMLDivElement>();
  return (
    <div ref={fitted} className="hlv-editor" data-testid="instrument-shell" style={scale}>
      <InstrumentHeader extras={slots.headerExtras} portMenu={slots.portMenu} sysexMenu={slots.sysexMenu} helpMenu={slots.helpMenu} />
      <PatchBar presetBar={slots.presetBar} learnEntry={slots.learnEntry} />
      <main className="hlv-main">
        <PatchSection />
        <ToneArea />
        <BottomSection fxScopeArea={slots.fxScopeArea} />
      </main>
      {slots.overlays}
      <ResizeGrip />
    </div>
  );
}
