// The header's note that a file dialog of the host is open: a lit lamp with its caption, shown
// until the dialog's request is answered.
import { useFileDialogStore } from '../stores/file-dialog-store';
import { useText } from './use-text';

export function FileDialogNote() {
  const t = useText();
  const open = useFileDialogStore((s) => s.open);
  if (!open) return null;
  return (
    <span className="hlv-dialog-note" data-testid="file-dialog-open" role="status">
      {t('fileDialogOpen')}
    </span>
  );
}
