// The SYSEX strip of the header: its caption with the hint, the MIDI port menu, and the three
// menu buttons Import, Export and Dump whose entries start the flows.
import { useState } from 'react';
import MenuItem from '@mui/material/MenuItem';
import { HintCaption } from '../../../components/hint-caption';
import { useText } from '../../../components/use-text';
import { WindowMenu } from '../../../components/window-menu';
import { useFileDialogStore } from '../../../stores/file-dialog-store';
import type { TextKey } from '../../../texts';
import { useMks80Text } from '../mks80-texts';
import { useBankBuilderStore } from '../stores/bank-builder-store';
import { useSysExStore } from '../stores/sysex-store';
import { ExportCurrentPatch, ImportFromFile, ImportFromHardware, OfferReceivedDump, SendAction, SendCurrentPatch, SendMidFile } from '../sysex-flows';
import { MidiPortMenu } from './midi-port-menu';
import './mks80.css';

interface Entry {
  label: string;
  testId: string;
  run(): void;
  /** It ends in a file dialog: off while one is open. */
  fileDialog?: boolean;
}

/** A small button whose menu opens under it; choosing an entry closes the menu and runs it. */
export function SysExMenuButton({ label, entries }: { label: string; entries: readonly Entry[] }) {
  const [anchor, setAnchor] = useState<HTMLElement | null>(null);
  const dialogOpen = useFileDialogStore((s) => s.open);
  return (
    <>
      <button
        type="button"
        className="hlv-sysex-button"
        aria-haspopup="menu"
        aria-expanded={anchor !== null}
        data-testid={`sysex-${label.toLowerCase()}`}
        onClick={(e) => setAnchor(e.currentTarget)}
      >
        {label}
        <span className="hlv-sysex-caret" aria-hidden="true">
          ▾
        </span>
      </button>
      <WindowMenu anchorEl={anchor} open={anchor !== null} onClose={() => setAnchor(null)} slotProps={{ paper: { sx: { minWidth: 180 } } }}>
        {entries.map((e) => (
          <MenuItem
            key={e.testId}
            dense
            data-testid={e.testId}
            disabled={e.fileDialog === true && dialogOpen}
            onClick={() => {
              setAnchor(null);
              e.run();
            }}
          >
            {e.label}
          </MenuItem>
        ))}
      </WindowMenu>
    </>
  );
}

function OpenBankBuilder() {
  useBankBuilderStore.getState().openBuilder();
  SendAction({ operation: 'refreshLibrary' });
}

export function SysExPanel() {
  const t = useText();
  const m = useMks80Text();
  const received = useSysExStore((s) => s.receivedDump);
  const entry = (key: TextKey, testId: string, run: () => void, fileDialog = false): Entry => ({ label: t(key), testId, run, fileDialog });
  const importEntries = [
    entry('sysexImportFromFile', 'sysex-import-file', ImportFromFile, true),
    entry('sysexImportFromHardware', 'sysex-import-hardware', ImportFromHardware),
  ];
  if (received !== null)
    importEntries.push({ label: m('saveReceivedDump'), testId: 'sysex-save-received', run: () => void OfferReceivedDump(), fileDialog: true });
  return (
    <div className="hlv-sysex-panel" data-testid="sysex-panel">
      <span className="hlv-sysex-caption">
        <HintCaption hint="sysex">SYSEX</HintCaption>
      </span>
      <MidiPortMenu />
      <SysExMenuButton label="Import" entries={importEntries} />
      <SysExMenuButton
        label="Export"
        entries={[
          entry('sysexExportCurrentPatch', 'sysex-export-current', ExportCurrentPatch, true),
          entry('sysexExportBankBuilder', 'sysex-export-bank', OpenBankBuilder),
        ]}
      />
      <SysExMenuButton
        label="Dump"
        entries={[
          entry('sysexDumpFromCurrentPatch', 'sysex-dump-current', SendCurrentPatch),
          entry('sysexDumpFromMidFile', 'sysex-dump-file', () => void SendMidFile(), true),
        ]}
      />
    </div>
  );
}
