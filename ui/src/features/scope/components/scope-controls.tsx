// The oscilloscope's control row: mode, cycles or length, source, scale and HOLD, each a
// segmented switch with its tooltip.
import type { ReactNode } from 'react';
import ToggleButton from '@mui/material/ToggleButton';
import ToggleButtonGroup from '@mui/material/ToggleButtonGroup';
import Tooltip from '@mui/material/Tooltip';
import Box from '@mui/material/Box';
import { useText } from '../../../components/use-text';
import { useUiPrefsStore, type ScopePrefs } from '../../../stores/ui-prefs-store';
import type { TextKey } from '../../../texts';
import { useScopeStore } from '../stores/scope-store';

const kCycles: readonly ScopePrefs['cycles'][] = [1, 2, 4, 8];
const kLengths: readonly [ScopePrefs['envSeconds'], string][] = [
  [0.25, '.25'],
  [0.5, '.5'],
  [1, '1'],
  [2, '2'],
  [5, '5'],
  [10, '10'],
];

const kSegmentSx = {
  '& .MuiToggleButton-root': {
    color: '#dfe6ea',
    borderColor: 'rgba(255,255,255,0.3)',
    px: 0.75,
    py: 0,
    minWidth: 26,
    height: 22,
    fontSize: 11,
    fontWeight: 700,
    lineHeight: 1,
  },
  '& .MuiToggleButton-root.Mui-selected': { color: '#1a242b', bgcolor: '#dfe6ea' },
  '& .MuiToggleButton-root.Mui-selected:hover': { bgcolor: '#c9d3d9' },
};

function Segments<T extends string | number>(props: {
  name: string;
  tooltip: TextKey;
  value: T;
  options: readonly (readonly [T, string])[];
  onChange: (value: T) => void;
}): ReactNode {
  const t = useText();
  return (
    <Tooltip title={t(props.tooltip)} placement="top">
      <ToggleButtonGroup
        size="small"
        exclusive
        value={props.value}
        aria-label={props.name}
        data-testid={`scope-${props.name}`}
        onChange={(_e, v: T | null) => v !== null && props.onChange(v)}
        sx={kSegmentSx}
      >
        {props.options.map(([value, label]) => (
          <ToggleButton key={String(value)} value={value} aria-label={label}>
            {label}
          </ToggleButton>
        ))}
      </ToggleButtonGroup>
    </Tooltip>
  );
}

export function ScopeControls() {
  const t = useText();
  const prefs = useUiPrefsStore((s) => s.scope);
  const set = useUiPrefsStore((s) => s.setScopePrefs);
  const frozen = useScopeStore((s) => s.frozen);
  const wave = prefs.mode === 'wave';
  return (
    <Box sx={{ display: 'flex', alignItems: 'center', gap: 0.75, flexWrap: 'wrap' }}>
      <Segments
        name="mode"
        tooltip="scopeModeTooltip"
        value={prefs.mode}
        options={[['wave', 'WAVE'], ['env', 'ENV']] as const}
        onChange={(mode) => set({ mode })}
      />
      {wave ? (
        <Segments
          name="cycles"
          tooltip="scopeCyclesTooltip"
          value={prefs.cycles}
          options={kCycles.map((c) => [c, String(c)] as const)}
          onChange={(cycles) => set({ cycles })}
        />
      ) : (
        <Segments
          name="length"
          tooltip="scopeEnvSecondsTooltip"
          value={prefs.envSeconds}
          options={kLengths}
          onChange={(envSeconds) => set({ envSeconds })}
        />
      )}
      <Segments
        name="source"
        tooltip="scopeSourceTooltip"
        value={prefs.source}
        options={[['pre', 'PRE'], ['post', 'POST']] as const}
        onChange={(source) => set({ source })}
      />
      {wave ? (
        <Segments
          name="scale"
          tooltip="scopeWaveScaleTooltip"
          value={prefs.waveScale}
          options={[['auto', 'AUTO'], ['fixed', 'FIX']] as const}
          onChange={(waveScale) => set({ waveScale })}
        />
      ) : (
        <Segments
          name="scale"
          tooltip="scopeEnvScaleTooltip"
          value={prefs.envScale}
          options={[['lin', 'LIN'], ['db', 'dB']] as const}
          onChange={(envScale) => set({ envScale })}
        />
      )}
      <Tooltip title={t('scopeHoldTooltip')} placement="top">
        <ToggleButton
          value="hold"
          size="small"
          selected={frozen}
          data-testid="scope-hold"
          aria-label="HOLD"
          onChange={() => useScopeStore.getState().toggleFrozen()}
          sx={{ ...kSegmentSx['& .MuiToggleButton-root'], '&.Mui-selected': kSegmentSx['& .MuiToggleButton-root.Mui-selected'] }}
        >
          HOLD
        </ToggleButton>
      </Tooltip>
    </Box>
  );
}
