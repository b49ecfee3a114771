// The value entry under a control: a text field (left alone by the host key forwarding), SET,
// and the two entry modes "0-100" (the MKS-80 panel value) and the raw unit, kept in the
// preferences. Enter or SET applies a valid value as one gesture; an invalid one marks the
// field red and selects it. Escape or a click outside closes without change.
import { useRef, useState, type KeyboardEvent } from 'react';
import Popover from '@mui/material/Popover';
import Tooltip from '@mui/material/Tooltip';
import { ControlName } from '../params/control-names';
import { EntryInitialText, EntryModeFor, ParseTypedValue, RawEntryHint, type EntryMode } from '../params/value-format';
import { HostRealValue, useParamSelect, useParamStore } from '../stores/param-store';
import { useUiPrefsStore } from '../stores/ui-prefs-store';
import { useText } from './use-text';

/** An entry whose units come from elsewhere than the parameter's schema (the effect knobs). */
export interface CustomEntry {
  name: string;
  label: string;
  initialText(normalized: number): string;
  /** The normalized value of a typed text, or null when it cannot be read. */
  parse(text: string): number | null;
}

export interface ValueEntryProps {
  index: number;
  anchor: HTMLElement | null;
  inverted?: boolean;
  custom?: CustomEntry;
  onClose(): void;
}

function InitialText(index: number, mode: EntryMode): string {
  const s = useParamStore.getState();
  const meta = s.metas[index];
  const n = s.values[index] ?? 0;
  if (!meta) return String(Math.round(n * 100));
  return EntryInitialText(index, n, mode, meta, HostRealValue(s, index));
}

export function ValueEntry({ index, anchor, inverted, custom, onClose }: ValueEntryProps) {
  const preferred = useUiPrefsStore((s) => s.valueEntryMode);
  const mode = EntryModeFor(index, preferred);
  return (
    <Popover
      open={anchor !== null}
      anchorEl={anchor}
      onClose={onClose}
      anchorOrigin={{ vertical: 'bottom', horizontal: 'center' }}
      transformOrigin={{ vertical: 'top', horizontal: 'center' }}
      slotProps={{ paper: { 'data-testid': 'value-entry', className: 'hlv-value-entry' } as object }}
    >
      {/* A new mode starts afresh from that mode's form of the current value. */}
      <EntryForm key={mode} index={index} mode={mode} inverted={inverted} custom={custom} onClose={onClose} />
    </Popover>
  );
}

interface EntryFormProps {
  index: number;
  mode: EntryMode;
  inverted?: boolean;
  custom?: CustomEntry;
  onClose(): void;
}

function EntryForm({ index, mode, inverted, custom, onClose }: EntryFormProps) {
  const t = useText();
  const meta = useParamSelect(index, (s) => s.metas[index]);
  const rawOnly = custom !== undefined || EntryModeFor(index, 'panel') === 'raw';
  const [text, setText] = useState(() =>
    custom ? custom.initialText(useParamStore.getState().values[index] ?? 0) : InitialText(index, mode),
  );
  const [invalid, setInvalid] = useState(false);
  const field = useRef<HTMLInputElement>(null);

  const apply = () => {
    const value = custom ? custom.parse(text) : meta ? ParseTypedValue(text, mode, { index, meta, inverted }) : null;
    if (value === null) {
      setInvalid(true);
      field.current?.focus();
      field.current?.select();
      return;
    }
    useParamStore.getState().setAsGesture(index, value);
    onClose();
  };
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      apply();
    } else if (e.key === 'Escape') {
      e.preventDefault();
      onClose();
    }
  };
  const rawLabel = custom ? custom.label : meta ? RawEntryHint(index, meta) : '';

  return (
      <div className="block-host-shortcuts" style={{ display: 'flex', alignItems: 'center', gap: 6, padding: 8, background: '#1d2428', color: '#e9eef1' }}>
        <input
          ref={field}
          autoFocus
          aria-label={`${custom?.name ?? ControlName(index)} value`}
          aria-invalid={invalid}
          data-testid="value-entry-field"
          value={text}
          onChange={(e) => {
            setText(e.target.value);
            setInvalid(false);
          }}
          onKeyDown={onKeyDown}
          onFocus={(e) => e.currentTarget.select()}
          style={{
            width: 78,
            height: 24,
            padding: '0 6px',
            font: 'inherit',
            fontSize: 13,
            fontVariantNumeric: 'tabular-nums',
            color: '#e9eef1',
            background: '#0a0f12',
            border: `2px solid ${invalid ? '#ff6b6b' : '#8795a0'}`,
            borderRadius: 3,
            outline: 'none',
          }}
        />
        <Tooltip title={t('valueEntrySet')}>
          <button type="button" className="hlv-text-button" data-testid="value-entry-set" onClick={apply}>
            SET
          </button>
        </Tooltip>
        {rawOnly ? (
          <span data-testid="value-entry-range" style={{ fontSize: 11, color: '#a9b6bd' }}>
            {rawLabel}
          </span>
        ) : (
          <>
            <Tooltip title={t('valueEntryPanelTooltip')}>
              <button
                type="button"
                className="hlv-text-button"
                aria-pressed={mode === 'panel'}
                onClick={() => useUiPrefsStore.getState().setValueEntryMode('panel')}
              >
                0-100
              </button>
            </Tooltip>
            <Tooltip title={t('valueEntryRawTooltip')}>
              <button
                type="button"
                className="hlv-text-button"
                aria-pressed={mode === 'raw'}
                onClick={() => useUiPrefsStore.getState().setValueEntryMode('raw')}
              >
                {rawLabel || 'RAW'}
              </button>
            </Tooltip>
          </>
        )}
      </div>
  );
}
