// The notices of the components the editor and the program are built from, collected at build
// time from the page's lock file and the native libraries. Opened from the maker caption.
import { useState } from 'react';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import Button from '@mui/material/Button';
import Tooltip from '@mui/material/Tooltip';
import notices, { type LicenseNotice } from 'virtual:hlv-licenses';
import { useText } from '../../../components/use-text';

function NoticeList({ list }: { list: readonly LicenseNotice[] }) {
  return (
    <>
      {list.map((n) => (
        <details key={n.name} style={{ margin: '2px 0' }}>
          <summary style={{ cursor: 'pointer', fontSize: 13 }}>
            <strong>{n.name}</strong> {n.version} — {n.license}
          </summary>
          {n.copyright && <div style={{ fontSize: 12, whiteSpace: 'pre-wrap', margin: '4px 0 0 16px' }}>Copyright {n.copyright}</div>}
          {n.text && (
            <pre style={{ fontSize: 11, whiteSpace: 'pre-wrap', margin: '4px 0 8px 16px', maxHeight: 220, overflow: 'auto', background: '#1d2428', padding: 8 }}>
              {n.text}
            </pre>
          )}
        </details>
      ))}
    </>
  );
}

export function LicensesDialog({ open, onClose }: { open: boolean; onClose(): void }) {
  const t = useText();
  return (
    <Dialog open={open} onClose={onClose} maxWidth="md" fullWidth data-testid="licenses-dialog">
      <DialogTitle>{t('licensesTitle')}</DialogTitle>
      <DialogContent dividers>
        <p style={{ marginTop: 0, fontSize: 13 }}>{t('licensesIntro')}</p>
        <h3 style={{ fontSize: 14, margin: '12px 0 4px' }}>{t('licensesPage')}</h3>
        <NoticeList list={notices.page} />
        <h3 style={{ fontSize: 14, margin: '12px 0 4px' }}>{t('licensesNative')}</h3>
        <NoticeList list={notices.native} />
        <NoticeList list={Object.entries(notices.texts).map(([name, text]) => ({ name, version: '', license: '', text }))} />
      </DialogContent>
      <DialogActions>
        <Button variant="contained" onClick={onClose}>
          {t('dialogOk')}
        </Button>
      </DialogActions>
    </Dialog>
  );
}

/** The maker caption "by Brellin", which opens the notices. */
export function MakerCaption() {
  const t = useText();
  const [open, setOpen] = useState(false);
  return (
    <>
      <Tooltip title={t('licensesTooltip')}>
        <button
          type="button"
          className="hlv-maker"
          data-testid="maker-caption"
          onClick={() => setOpen(true)}
        >
          by Brellin
        </button>
      </Tooltip>
      {open && <LicensesDialog open onClose={() => setOpen(false)} />}
    </>
  );
}
