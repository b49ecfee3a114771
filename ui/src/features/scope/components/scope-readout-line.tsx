// The read-out beside the controls: note and frequency (or window length), and the peak level.
// It renders only when one of its texts changes, and each text sits in a box of a fixed size (one
// line high, as wide as the texts need; a note near 20 kHz runs half a pixel into the gap), so a
// new text lays out only its box.
import Box from '@mui/material/Box';
import Typography from '@mui/material/Typography';
import { CountRender } from '../../../components/render-count';
import { MainReadoutText, PeakText } from '../scope-readout';
import { useScopeStore } from '../stores/scope-store';

const kBoxSx = { height: '1lh', contain: 'size layout', textAlign: 'right' } as const;

export function ScopeReadoutLine() {
  const main = useScopeStore((s) => MainReadoutText(s.readout));
  const peak = useScopeStore((s) => (s.readout ? PeakText(s.readout.peak) : '—'));
  CountRender('scope-readout');
  return (
    <Box sx={{ display: 'flex', gap: 1.5, ml: 'auto', fontVariantNumeric: 'tabular-nums', whiteSpace: 'pre' }}>
      <Typography data-testid="scope-readout" variant="caption" sx={{ ...kBoxSx, width: 120, fontWeight: 700 }}>
        {main}
      </Typography>
      <Typography data-testid="scope-peak" variant="caption" sx={{ ...kBoxSx, width: 56, opacity: 0.85 }}>
        {peak}
      </Typography>
    </Box>
  );
}
