// The help menu's preset part: opening the menu asks whether factory presets are missing, and
// while they are, an entry adds them back.
import MenuItem from '@mui/material/MenuItem';
import { useText } from '../../../components/use-text';
import { SendPresetAction } from '../stores/browser-store';
import { useLibraryStore } from '../stores/library-store';

export function CheckFactoryPresets(): void {
  SendPresetAction({ operation: 'checkFactoryPresets' });
}

export function FactoryHelpItems({ close }: { close: () => void }) {
  const t = useText();
  const missing = useLibraryStore((s) => s.library.factoryPresetsMissing);
  if (!missing) return null;
  return (
    <MenuItem
      data-testid="add-missing-factory-presets"
      onClick={() => {
        close();
        SendPresetAction({ operation: 'addMissingFactoryPresets' });
      }}
    >
      {t('addMissingFactoryPresets')}
    </MenuItem>
  );
}
