// The effect variant's editor (900 x 200): the header with the logo, the FX badge, the maker
// caption and the update chip; the effect-chain / scope panel; the language switch stood on
// end; the VOLUME fader with the meters.
import { useTextFitting } from '../../../components/fit-text';
import { CountRender } from '../../../components/render-count';
import { Logo } from './editor-header';
import type { EditorSlots } from './editor-slots';
import { HintLanguageSwitch } from './hint-language-switch';
import { MakerCaption } from './licenses-dialog';
import { OutputSection } from './bottom-section';

export function EffectEditor({ slots = {} }: { slots?: EditorSlots }) {
  CountRender('editor');
  // One size, 900 x 200: laid out for it, never zoomed.
  const fitted = useTextFitting<HTMLDivElement>();
  return (
    <div ref={fitted} className="hlv-editor hlv-effect-editor" data-testid="effect-shell">
      <header className="hlv-header" style={{ height: 28 }}>
        <Logo fx />
        <MakerCaption />
        {slots.headerExtras}
      </header>
      <main className="hlv-row" style={{ flex: '1 1 auto', padding: 6 }}>
        <div style={{ flex: '1 1 0', minWidth: 0, display: 'flex' }}>{slots.fxScopeArea}</div>
        <div className="hlv-module" style={{ flex: 'none', padding: '4px 6px', justifyContent: 'center' }}>
          <HintLanguageSwitch vertical />
        </div>
        <OutputSection grow={0} />
      </main>
      {slots.overlays}
    </div>
  );
}
