// The header's "HINT" switch between English and Japanese hints, tooltips and dialogs.
import Box from '@mui/material/Box';
import ToggleButton from '@mui/material/ToggleButton';
import ToggleButtonGroup from '@mui/material/ToggleButtonGroup';
import Typography from '@mui/material/Typography';
import { HintCaption } from '../../../components/hint-caption';
import { useUiPrefsStore } from '../../../stores/ui-prefs-store';
import type { Lang } from '../../../texts';

export function HintLanguageSwitch() {
  const lang = useUiPrefsStore((s) => s.lang);
  const setLang = useUiPrefsStore((s) => s.setLang);
  return (
    <Box sx={{ display: 'flex', alignItems: 'center', gap: 0.75 }}>
      <Typography variant="caption" sx={{ fontWeight: 700, letterSpacing: 1 }}>
        <HintCaption hint="hintLanguage">HINT</HintCaption>
      </Typography>
      <ToggleButtonGroup
        size="small"
        exclusive
        value={lang}
        onChange={(_e, value: Lang | null) => value && setLang(value)}
        sx={{ '& .MuiToggleButton-root': { color: '#dfe6ea', borderColor: 'rgba(255,255,255,0.35)', px: 1, py: 0.1, fontSize: 11 } }}
      >
        <ToggleButton value="en" aria-label="EN">
          EN
        </ToggleButton>
        <ToggleButton value="ja" aria-label="JA">
          JA
        </ToggleButton>
      </ToggleButtonGroup>
    </Box>
  );
}
