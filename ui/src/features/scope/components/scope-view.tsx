// The oscilloscope face of the effect-chain panel: the screen above its control row.
import Box from '@mui/material/Box';
import { ScopeCanvas } from './scope-canvas';
import { ScopeControls } from './scope-controls';
import { ScopeReadoutLine } from './scope-readout-line';

export function ScopeView() {
  return (
    <Box data-testid="scope-view" sx={{ display: 'flex', flexDirection: 'column', gap: 0.75, height: '100%', minHeight: 0 }}>
      <ScopeCanvas />
      <Box sx={{ display: 'flex', alignItems: 'center', gap: 1 }}>
        <ScopeControls />
        <ScopeReadoutLine />
      </Box>
    </Box>
  );
}
