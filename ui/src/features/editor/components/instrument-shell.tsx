// The instrument editor's frame: the header (connection state, master read-out, hint language)
// and the bank's strip; the panels fill it later.
import type { ReactNode } from 'react';
import Box from '@mui/material/Box';
import Typography from '@mui/material/Typography';
import { HintCaption } from '../../../components/hint-caption';
import { P } from '../../../params/param-ids';
import { FormatReadout, ReadoutText } from '../../../params/value-format';
import { HostRealValue, useParamStore } from '../../../stores/param-store';
import { HintLanguageSwitch } from './hint-language-switch';
import { PatchStrip } from './patch-strip';

function MasterReadout() {
  const meta = useParamStore((s) => s.metas[P.MasterVolume]);
  const n = useParamStore((s) => s.values[P.MasterVolume]);
  const real = useParamStore((s) => HostRealValue(s, P.MasterVolume));
  if (!meta || n === undefined) return null;
  return (
    <Typography data-testid="master-readout" variant="body2">
      <HintCaption hint={P.MasterVolume}>Master</HintCaption> {ReadoutText(FormatReadout(P.MasterVolume, n, meta, real))}
    </Typography>
  );
}

/** headerExtras: chips the app adds to the header's right end. */
export function InstrumentShell({ headerExtras }: { headerExtras?: ReactNode }) {
  const isInitialized = useParamStore((s) => s.isInitialized);
  const paramCount = useParamStore((s) => Object.keys(s.metas).length);
  return (
    <Box data-testid="instrument-shell" sx={{ minHeight: '100vh', bgcolor: '#606F77', color: '#fff' }}>
      <Box component="header" sx={{ display: 'flex', alignItems: 'center', gap: 2, px: 2, py: 1 }}>
        <Typography variant="h6" component="h1" sx={{ fontWeight: 700, letterSpacing: 1 }}>
          Halvora
        </Typography>
        {isInitialized ? (
          <Typography data-testid="schema-state" variant="body2">
            {`${paramCount} parameters from host`}
          </Typography>
        ) : (
          <Typography
            data-testid="schema-state"
            variant="body2"
            sx={{ border: '1px dashed rgba(255,255,255,0.7)', px: 1, py: 0.5 }}
          >
            waiting for parameter schema from host...
          </Typography>
        )}
        <Box sx={{ ml: 'auto', display: 'flex', alignItems: 'center', gap: 2 }}>
          <MasterReadout />
          <HintLanguageSwitch />
          {headerExtras}
        </Box>
      </Box>
      <PatchStrip />
    </Box>
  );
}
