// The read-out beside the controls: note and frequency (or window length), and the peak level.
import Box from '@mui/material/Box';
import Typography from '@mui/material/Typography';
import { MainReadoutText, PeakText } from '../scope-readout';
import { useScopeStore } from '../stores/scope-store';

export function ScopeReadoutLine() {
  const readout = useScopeStore((s) => s.readout);
  return (
    <Box sx={{ display: 'flex', gap: 1.5, ml: 'auto', fontVariantNumeric: 'tabular-nums', whiteSpace: 'pre' }}>
      <Typography data-testid="scope-readout" variant="caption" sx={{ fontWeight: 700, minWidth: 120, textAlign: 'right' }}>
        {MainReadoutText(readout)}
      </Typography>
      <Typography data-testid="scope-peak" variant="caption" sx={{ minWidth: 56, textAlign: 'right', opacity: 0.85 }}>
        {readout ? PeakText(readout.peak) : '—'}
      </Typography>
    </Box>
  );
}
