// The effect variant's editor frame (900 x 200): its header above the effect-chain panel.
import type { ReactNode } from 'react';
import Box from '@mui/material/Box';
import Typography from '@mui/material/Typography';

export function EffectShell({ fxPanel }: { fxPanel?: ReactNode }) {
  return (
    <Box
      data-testid="effect-shell"
      sx={{ height: '100vh', display: 'flex', flexDirection: 'column', bgcolor: '#606F77', color: '#fff', px: 2, py: 1 }}
    >
      <Typography variant="h6" component="h1" sx={{ fontWeight: 700, letterSpacing: 1 }}>
        Halvora FX
      </Typography>
      {fxPanel && <Box sx={{ flex: 1, minHeight: 0 }}>{fxPanel}</Box>}
    </Box>
  );
}
