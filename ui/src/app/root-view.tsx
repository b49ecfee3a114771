// Picks the editor for the variant; with a host, a plain area stands in until the variant is
// known. The theme follows the hint language; the dialog store's dialog sits above it all.
import { useMemo } from 'react';
import Box from '@mui/material/Box';
import { ThemeProvider } from '@mui/material/styles';
import { AppDialog } from '../components/app-dialog';
import { useLang } from '../components/use-text';
import { EffectShell } from '../features/editor/components/effect-shell';
import { InstrumentShell } from '../features/editor/components/instrument-shell';
import { UpdateChip } from '../features/update-notice/components/update-chip';
import { useVariantStore } from '../stores/variant-store';
import { ThemeFor } from './theme';

function Editor({ hasHostBridge }: { hasHostBridge: boolean }) {
  const variant = useVariantStore((s) => s.variant);
  const resolved = useVariantStore((s) => s.resolved);
  if (variant === 'fx') return <EffectShell />;
  if (!resolved && hasHostBridge) {
    return <Box data-testid="variant-pending" sx={{ position: 'fixed', inset: 0, bgcolor: '#606F77' }} />;
  }
  return <InstrumentShell headerExtras={<UpdateChip />} />;
}

export function RootView({ hasHostBridge }: { hasHostBridge: boolean }) {
  const lang = useLang();
  const theme = useMemo(() => ThemeFor(lang), [lang]);
  return (
    <ThemeProvider theme={theme}>
      <Editor hasHostBridge={hasHostBridge} />
      <AppDialog />
    </ThemeProvider>
  );
}
