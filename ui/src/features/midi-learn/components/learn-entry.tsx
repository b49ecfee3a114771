// The MIDI-learn entry beside the patch volume: "CC Learn" while learn mode is off; while it is
// on, SAVE, LOAD, CLEAR (all), CLOSE, SET DEFAULT and the "Knob Mode" menu (how mapped CCs
// take over knob values), with the last file operation's result.
import { useState } from 'react';
import MenuItem from '@mui/material/MenuItem';
import Tooltip from '@mui/material/Tooltip';
import { useText } from '../../../components/use-text';
import { WindowMenu } from '../../../components/window-menu';
import { useFileDialogStore } from '../../../stores/file-dialog-store';
import { useUiPrefsStore, type KnobMode } from '../../../stores/ui-prefs-store';
import type { TextKey } from '../../../texts';
import { useLearnStore } from '../stores/learn-store';
import type { LearnActionResult } from '../stores/learn-validate';

const kKnobModes: readonly { mode: KnobMode; label: string; desc: TextKey }[] = [
  { mode: 'jump', label: 'Jump', desc: 'knobModeJumpDesc' },
  { mode: 'pickup', label: 'Pickup', desc: 'knobModePickupDesc' },
  { mode: 'scaling', label: 'Scaling', desc: 'knobModeScalingDesc' },
];

function ResultText(result: LearnActionResult, t: ReturnType<typeof useText>): string | null {
  if (result.status === 'cancel') return null;
  if (result.status === 'error') return t('midiLearnResultFailed', { message: result.message ?? '' });
  if (result.op === 'save') return t('midiLearnResultSaved', { path: result.filePath ?? '' });
  if (result.op === 'load') return t('midiLearnResultLoaded', { path: result.filePath ?? '' });
  return t('midiLearnResultDefault');
}

function KnobModeMenu() {
  const t = useText();
  const knobMode = useUiPrefsStore((s) => s.knobMode);
  const current = kKnobModes.find((k) => k.mode === knobMode) ?? kKnobModes[2];
  const [anchor, setAnchor] = useState<HTMLElement | null>(null);
  return (
    <>
      <Tooltip title={t('midiLearnKnobModeTooltip')}>
        <button
          type="button"
          className="hlv-text-button"
          data-testid="knob-mode-button"
          aria-haspopup="menu"
          onClick={(e) => setAnchor(e.currentTarget)}
        >
          Knob Mode: {current.label}
        </button>
      </Tooltip>
      <WindowMenu anchorEl={anchor} open={anchor !== null} onClose={() => setAnchor(null)}>
        {kKnobModes.map((k) => (
          <MenuItem
            key={k.mode}
            selected={k.mode === current.mode}
            data-testid={`knob-mode-${k.mode}`}
            onClick={() => {
              useUiPrefsStore.getState().setKnobMode(k.mode);
              setAnchor(null);
            }}
            sx={{ display: 'grid', gridTemplateColumns: '16px 1fr', alignItems: 'baseline', maxWidth: 336, whiteSpace: 'normal' }}
          >
            {/* The mark has a column of its own: every title starts at the same place. */}
            <span aria-hidden="true" data-testid="knob-mode-mark" style={{ gridRow: '1', fontSize: 10 }}>
              {k.mode === current.mode ? '●' : ''}
            </span>
            <div style={{ gridColumn: '2', fontWeight: 700 }}>{k.label}</div>
            <div style={{ gridColumn: '2', fontSize: 12, opacity: 0.85 }}>{t(k.desc)}</div>
          </MenuItem>
        ))}
      </WindowMenu>
    </>
  );
}

export function LearnEntry() {
  const t = useText();
  const active = useLearnStore((s) => s.active);
  const lastResult = useLearnStore((s) => s.lastResult);
  const dialogOpen = useFileDialogStore((s) => s.open);
  const store = useLearnStore.getState;
  if (!active) {
    return (
      <Tooltip title={t('midiLearnEntryTooltip')}>
        <button type="button" className="hlv-text-button" data-testid="learn-open" onClick={() => store().open()}>
          CC Learn
        </button>
      </Tooltip>
    );
  }
  const result = lastResult ? ResultText(lastResult, t) : null;
  return (
    <div data-testid="learn-panel" style={{ display: 'flex', alignItems: 'center', gap: 6, minWidth: 0 }}>
      <span style={{ fontWeight: 700, color: '#ffd9a0', whiteSpace: 'nowrap' }}>MIDI CC Learn</span>
      <button type="button" className="hlv-text-button" data-testid="learn-save" disabled={dialogOpen} onClick={() => store().save()}>
        SAVE
      </button>
      <button type="button" className="hlv-text-button" data-testid="learn-load" disabled={dialogOpen} onClick={() => store().load()}>
        LOAD
      </button>
      <button type="button" className="hlv-text-button" onClick={() => store().clearAll()}>
        CLEAR
      </button>
      <Tooltip title={t('midiLearnSetDefaultTooltip')}>
        <button type="button" className="hlv-text-button" onClick={() => store().setAsDefault()}>
          SET DEFAULT
        </button>
      </Tooltip>
      <KnobModeMenu />
      <button type="button" className="hlv-text-button" data-testid="learn-close" onClick={() => store().close()}>
        CLOSE
      </button>
      {result && (
        <span
          data-testid="learn-result"
          style={{ color: lastResult?.status === 'error' ? '#ffb4ab' : '#c8f0d2', whiteSpace: 'nowrap', overflow: 'hidden', textOverflow: 'ellipsis', minWidth: 0 }}
        >
          {result}
        </span>
      )}
    </div>
  );
}
