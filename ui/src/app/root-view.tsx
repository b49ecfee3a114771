// Picks the editor for the variant and puts the other features into its places; with a host, a
// plain area stands in until the variant is known. The dialog store's dialog sits above it all.
import Box from '@mui/material/Box';
import CssBaseline from '@mui/material/CssBaseline';
import { ThemeProvider } from '@mui/material/styles';
import { AppDialog } from '../components/app-dialog';
import { EffectEditor } from '../features/editor/components/effect-editor';
import type { EditorSlots } from '../features/editor/components/editor-slots';
import { InstrumentEditor } from '../features/editor/components/instrument-editor';
import { LearnEntry } from '../features/midi-learn/components/learn-entry';
import { LearnOverlay } from '../features/midi-learn/components/learn-overlay';
import { useLearnStore } from '../features/midi-learn/stores/learn-store';
import { BankBuilderDialog, SysExPanel } from '../features/mks80';
import { CheckFactoryPresets, FactoryHelpItems, PatchPicker, PresetBar, PresetBrowser } from '../features/presets';
import { FlowOverlay } from '../features/signal-flow/components/flow-overlay';
import { UpdateChip } from '../features/update-notice/components/update-chip';
import { useParamStore } from '../stores/param-store';
import { useVariantStore } from '../stores/variant-store';
import { FxScopeArea } from './fx-scope-area';
import { useFirstRenderMarker } from './rendered-marker';
import { CreatePageTheme } from './theme';

// Learn mode's tools take the patch bar's room: beside the preset bar they ran past the
// window's edge (CLOSE out of reach). The preset bar stays mounted, only hidden.
function PresetBarOutsideLearn() {
  const learning = useLearnStore((s) => s.active);
  return (
    <div style={{ display: learning ? 'none' : 'contents' }}>
      <PresetBar />
    </div>
  );
}

const kInstrumentSlots: EditorSlots = {
  fxScopeArea: <FxScopeArea />,
  learnEntry: <LearnEntry />,
  presetBar: <PresetBarOutsideLearn />,
  sysexMenu: <SysExPanel />,
  helpMenu: { onOpen: CheckFactoryPresets, items: (close) => <FactoryHelpItems close={close} /> },
  overlays: (
    <>
      <FlowOverlay />
      <LearnOverlay />
      <PresetBrowser />
      <BankBuilderDialog Picker={PatchPicker} />
    </>
  ),
  headerExtras: <UpdateChip />,
};

const kEffectSlots: EditorSlots = {
  fxScopeArea: <FxScopeArea />,
  headerExtras: <UpdateChip />,
};

function Editor({ hasHostBridge }: { hasHostBridge: boolean }) {
  const variant = useVariantStore((s) => s.variant);
  const resolved = useVariantStore((s) => s.resolved);
  const initialized = useParamStore((s) => s.isInitialized);
  const pending = variant !== 'fx' && !resolved && hasHostBridge;
  useFirstRenderMarker(!pending && (initialized || !hasHostBridge));
  if (variant === 'fx') return <EffectEditor slots={kEffectSlots} />;
  if (pending) {
    return <Box data-testid="variant-pending" sx={{ position: 'fixed', inset: 0, bgcolor: '#606F77' }} />;
  }
  return <InstrumentEditor slots={kInstrumentSlots} />;
}

const kTheme = CreatePageTheme();

export function RootView({ hasHostBridge }: { hasHostBridge: boolean }) {
  return (
    <ThemeProvider theme={kTheme}>
      {/* Inside the theme: the page's base styles (its typeface) come from it. */}
      <CssBaseline />
      <Editor hasHostBridge={hasHostBridge} />
      <AppDialog />
    </ThemeProvider>
  );
}
