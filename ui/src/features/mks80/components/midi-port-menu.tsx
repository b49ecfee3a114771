// The MKS-80's port menu: an icon beside the SYSEX caption. Its menu lists MIDI In and MIDI Out;
// each opens, to its right, the ports of that direction with the open one marked.
import { useState } from 'react';
import ListItemIcon from '@mui/material/ListItemIcon';
import MenuItem from '@mui/material/MenuItem';
import Tooltip from '@mui/material/Tooltip';
import { Icon } from '../../../components/icons';
import { useText } from '../../../components/use-text';
import { WindowMenu } from '../../../components/window-menu';
import { useMidiPortStore, type PortDirection } from '../stores/midi-port-store';

function PortList({ direction, anchor, onChosen, onClose }: {
  direction: PortDirection;
  anchor: HTMLElement | null;
  onChosen(): void;
  onClose(): void;
}) {
  const t = useText();
  const names = useMidiPortStore((s) => (direction === 'in' ? s.inputs : s.outputs));
  const selected = useMidiPortStore((s) => (direction === 'in' ? s.selectedIn : s.selectedOut));
  const choose = (name: string) => {
    const store = useMidiPortStore.getState();
    if (direction === 'in') store.selectIn(name);
    else store.selectOut(name);
    onChosen();
  };
  const item = (name: string, label: string) => (
    <MenuItem key={`p:${name}`} dense selected={selected === name} data-testid={`midi-port-${direction}-item`} onClick={() => choose(name)}>
      <ListItemIcon sx={{ minWidth: 22 }}>{selected === name ? '✓' : ''}</ListItemIcon>
      {label}
    </MenuItem>
  );
  return (
    <WindowMenu
      anchorEl={anchor}
      open={anchor !== null}
      onClose={onClose}
      anchorOrigin={{ vertical: 'top', horizontal: 'right' }}
      transformOrigin={{ vertical: 'top', horizontal: 'left' }}
      data-testid={`midi-port-${direction}-list`}
      // Beside the direction menu, which stays usable: hovering the other direction switches.
      hideBackdrop
      sx={{ pointerEvents: 'none' }}
      slotProps={{ paper: { sx: { minWidth: 180, pointerEvents: 'auto' } } }}
    >
      {item('', t('midiPortNone'))}
      {names.length === 0 ? (
        <MenuItem dense disabled>
          {t('midiPortNoDevices')}
        </MenuItem>
      ) : (
        names.map((n) => item(n, n))
      )}
    </WindowMenu>
  );
}

export function MidiPortMenu() {
  const t = useText();
  const [anchor, setAnchor] = useState<HTMLElement | null>(null);
  const [sub, setSub] = useState<{ direction: PortDirection; anchor: HTMLElement } | null>(null);
  const closeAll = () => {
    setSub(null);
    setAnchor(null);
  };
  const openSub = (direction: PortDirection, el: HTMLElement) => {
    if (sub?.direction !== direction || sub.anchor !== el) setSub({ direction, anchor: el });
  };
  const direction = (d: PortDirection) => (
    <MenuItem
      dense
      data-testid={`midi-port-${d}`}
      onMouseEnter={(e) => openSub(d, e.currentTarget)}
      onClick={(e) => openSub(d, e.currentTarget)}
    >
      {t(d === 'in' ? 'midiPortInLabel' : 'midiPortOutLabel')}
      <span className="hlv-sysex-caret" aria-hidden="true">
        ▸
      </span>
    </MenuItem>
  );
  return (
    <>
      <Tooltip title={t('midiPortMenuTooltip')}>
        <button
          type="button"
          className="hlv-port-button"
          aria-label={t('midiPortMenuTooltip')}
          aria-haspopup="menu"
          data-testid="midi-port-button"
          onClick={(e) => {
            useMidiPortStore.getState().refresh();
            setAnchor(e.currentTarget);
          }}
        >
          <Icon name="midi" />
        </button>
      </Tooltip>
      <WindowMenu anchorEl={anchor} open={anchor !== null} onClose={closeAll} slotProps={{ paper: { sx: { minWidth: 140 } } }}>
        {direction('in')}
        {direction('out')}
      </WindowMenu>
      {sub && <PortList direction={sub.direction} anchor={sub.anchor} onChosen={closeAll} onClose={() => setSub(null)} />}
    </>
  );
}
