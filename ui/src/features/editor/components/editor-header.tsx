// The header of both editors: the logo with the maker caption (the notices of the components),
// the update chip, and for the instrument the note that a file dialog is open, the MIDI port
// and SysEx menus, the signal-flow toggle, the manual menu and the hint language.
import { useState, type ReactNode } from 'react';
import MenuItem from '@mui/material/MenuItem';
import Tooltip from '@mui/material/Tooltip';
import { bridge, kMakerSite } from '../../../bridge';
import { FileDialogNote } from '../../../components/file-dialog-note';
import { Icon } from '../../../components/icons';
import { useText } from '../../../components/use-text';
import { WindowMenu } from '../../../components/window-menu';
import { useParamStore } from '../../../stores/param-store';
import { useUiPrefsStore } from '../../../stores/ui-prefs-store';
import type { HelpMenuSlot } from './editor-slots';
import { HintLanguageSwitch } from './hint-language-switch';
import { MakerCaption } from './licenses-dialog';

function FlowToggle() {
  const t = useText();
  const on = useUiPrefsStore((s) => s.flowOverlayEnabled);
  return (
    <Tooltip title={t(on ? 'flowOverlayToggleOn' : 'flowOverlayToggleOff')}>
      <button
        type="button"
        className="hlv-text-button"
        aria-pressed={on}
        aria-label="Signal flow overlay"
        data-testid="flow-toggle"
        onClick={() => useUiPrefsStore.getState().setFlowOverlayEnabled(!on)}
      >
        <span style={{ width: 16, height: 16, display: 'inline-flex' }}>
          <Icon name="flow" />
        </span>
        FLOW
      </button>
    </Tooltip>
  );
}

function ManualMenu({ extra }: { extra?: HelpMenuSlot }) {
  const t = useText();
  const lang = useUiPrefsStore((s) => s.lang);
  const [anchor, setAnchor] = useState<HTMLElement | null>(null);
  return (
    <>
      <Tooltip title={t('manualTooltip')}>
        <button
          type="button"
          className="hlv-text-button"
          aria-label={t('manualTooltip')}
          aria-haspopup="menu"
          data-testid="manual-button"
          onClick={(e) => {
            extra?.onOpen();
            setAnchor(e.currentTarget);
          }}
        >
          <span style={{ width: 16, height: 16, display: 'inline-flex' }}>
            <Icon name="help" />
          </span>
        </button>
      </Tooltip>
      <WindowMenu anchorEl={anchor} open={anchor !== null} onClose={() => setAnchor(null)}>
        <MenuItem
          onClick={() => {
            bridge.openUrl(`${kMakerSite}/manual/${lang}/`);
            setAnchor(null);
          }}
        >
          {t('manualOnline')}
        </MenuItem>
        <MenuItem
          onClick={() => {
            bridge.openManualPdf(lang);
            setAnchor(null);
          }}
        >
          {t('manualPdf')}
        </MenuItem>
        {extra?.items(() => setAnchor(null))}
      </WindowMenu>
    </>
  );
}

export function Logo({ fx = false }: { fx?: boolean }) {
  return (
    <h1 className="hlv-logo">
      HALVORA
      {fx && <span className="hlv-fx-badge">FX</span>}
    </h1>
  );
}

export interface HeaderProps {
  extras?: ReactNode;
  portMenu?: ReactNode;
  sysexMenu?: ReactNode;
  helpMenu?: HelpMenuSlot;
}

export function InstrumentHeader({ extras, portMenu, sysexMenu, helpMenu }: HeaderProps) {
  const isInitialized = useParamStore((s) => s.isInitialized);
  return (
    <header className="hlv-header" data-testid="editor-header">
      <Logo />
      <MakerCaption />
      {extras}
      {!isInitialized && (
        <span data-testid="schema-state" className="hlv-waiting">
          waiting for parameter schema from host...
        </span>
      )}
      <FileDialogNote />
      <span style={{ flex: '1 1 auto' }} />
      {portMenu}
      {sysexMenu}
      <FlowToggle />
      <ManualMenu extra={helpMenu} />
      <HintLanguageSwitch />
    </header>
  );
}
