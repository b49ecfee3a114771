// The bank builder's dialog: 32 patch slots (11..48), each filling the two tone slots of its
// pair, 32 dummy slots (51..88) holding Init, and Create .mid. The picker is the library's
// patch menu, which the app hands in.
import { useState, type ComponentType } from 'react';
import Button from '@mui/material/Button';
import CircularProgress from '@mui/material/CircularProgress';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import IconButton from '@mui/material/IconButton';
import Tooltip from '@mui/material/Tooltip';
import Typography from '@mui/material/Typography';
import { useText } from '../../../components/use-text';
import { useFileDialogStore } from '../../../stores/file-dialog-store';
import { patchSlotLabel } from '../codec';
import { AbandonBankBuild, kBankSlotCount, StartBankBuild, useBankBuilderStore, type BankEntry } from '../stores/bank-builder-store';
import './mks80.css';

export interface BankPickerProps {
  anchor: HTMLElement | null;
  onClose(): void;
  onPick(entry: BankEntry): void;
  emptyLabel?: string;
}

export function BankBuilderDialog({ Picker }: { Picker: ComponentType<BankPickerProps> }) {
  const open = useBankBuilderStore((s) => s.open);
  // A new body each time it opens: the selections start empty.
  return open ? <BuilderBody Picker={Picker} /> : null;
}

function BuilderBody({ Picker }: { Picker: ComponentType<BankPickerProps> }) {
  const t = useText();
  const building = useBankBuilderStore((s) => s.building);
  const dialogOpen = useFileDialogStore((s) => s.open);
  const [selections, setSelections] = useState<(BankEntry | null)[]>(() => Array.from({ length: kBankSlotCount }, () => null));
  const [picking, setPicking] = useState<{ slot: number; anchor: HTMLElement } | null>(null);
  const setSlot = (slot: number, entry: BankEntry | null) => setSelections((s) => s.map((e, k) => (k === slot ? entry : e)));
  const close = () => {
    if (building) return;
    AbandonBankBuild();
    useBankBuilderStore.getState().closeBuilder();
  };
  const init = t('bankBuilderInit');

  return (
    <Dialog open onClose={close} maxWidth="md" fullWidth scroll="paper" data-testid="bank-builder">
      <DialogTitle sx={{ pb: 0.5 }}>
        {t('bankBuilderTitle')}
        <Typography variant="body2" color="text.secondary" sx={{ mt: 0.5, fontSize: 12 }}>
          {t('bankBuilderDesc')}
        </Typography>
      </DialogTitle>
      <DialogContent dividers sx={{ p: 0 }}>
        <div className="hlv-bank-head">
          <span />
          <span>{t('bankBuilderColPatch')}</span>
          <span>{t('bankBuilderColTone')}</span>
        </div>
        {selections.map((entry, k) => {
          const name = entry?.name ?? init;
          return (
            <div className="hlv-bank-row" key={k} data-testid="bank-slot">
              <span className="hlv-bank-label">{patchSlotLabel(k)}</span>
              <span className="hlv-bank-patch">
                <button
                  type="button"
                  className="hlv-bank-pick"
                  data-empty={entry === null}
                  data-testid="bank-slot-pick"
                  aria-haspopup="menu"
                  onClick={(e) => setPicking({ slot: k, anchor: e.currentTarget })}
                >
                  <span className="hlv-bank-pick-name">{name}</span>
                </button>
                <Tooltip title={t('bankBuilderResetToInit')}>
                  <span>
                    <IconButton size="small" aria-label={t('bankBuilderResetToInit')} disabled={entry === null} data-testid="bank-slot-reset" onClick={() => setSlot(k, null)}>
                      ↺
                    </IconButton>
                  </span>
                </Tooltip>
              </span>
              <span className="hlv-bank-tones">
                <span>
                  <span className="hlv-bank-label">{patchSlotLabel(2 * k)}</span>
                  {name} (U)
                </span>
                <span>
                  <span className="hlv-bank-label">{patchSlotLabel(2 * k + 1)}</span>
                  {name} (L)
                </span>
              </span>
            </div>
          );
        })}
        {Array.from({ length: 64 - kBankSlotCount }, (_, i) => i + kBankSlotCount).map((k) => (
          <div className="hlv-bank-row" key={k} data-dummy="true" data-testid="bank-dummy">
            <span className="hlv-bank-label">{patchSlotLabel(k)}</span>
            <span>{t('bankBuilderDummy')}</span>
            <span>—</span>
          </div>
        ))}
      </DialogContent>
      <DialogActions>
        <Button onClick={close} disabled={building}>
          {t('dialogCancel')}
        </Button>
        <Button
          variant="contained"
          disabled={building || dialogOpen}
          data-testid="bank-create"
          startIcon={building ? <CircularProgress size={14} color="inherit" /> : undefined}
          onClick={() => StartBankBuild(selections)}
        >
          {t('bankBuilderCreate')}
        </Button>
      </DialogActions>
      <Picker
        anchor={picking?.anchor ?? null}
        emptyLabel={init}
        onClose={() => setPicking(null)}
        onPick={(entry) => {
          if (picking) setSlot(picking.slot, entry);
          setPicking(null);
        }}
      />
    </Dialog>
  );
}
