// The page's theme. One typeface for every text of the page, in both languages: the family that
// index.html names as --hlv-font (Noto Sans with its Japanese companion, built into the page),
// so panels, menus, hints and dialogs look alike, and alike on every machine.
import { createTheme, type Theme } from '@mui/material/styles';
import { useUiPrefsStore } from '../stores/ui-prefs-store';

export const kFontStack = 'var(--hlv-font)';

// A view too short for the standard dialog frame (the effect editor is 200 pixels high): thin
// margins and paddings, so title, text and buttons all fit and the text scrolls between them.
const kShortView = '@media (max-height: 480px)';

// Dialogs, menus and tooltips in the panels' own dark colours: a white sheet over the
// instrument looked like another program's window.
export function CreatePageTheme(): Theme {
  return createTheme({
    palette: {
      mode: 'dark',
      primary: { main: '#ffb547' },
      background: { default: '#1d2428', paper: '#263035' },
      text: { primary: '#e9eef1', secondary: '#a9b6bd' },
    },
    typography: { fontFamily: kFontStack },
    components: {
      MuiDialog: {
        styleOverrides: {
          paper: { [kShortView]: { margin: 8, maxHeight: 'calc(100% - 16px)', width: 'calc(100% - 16px)' } },
        },
      },
      MuiDialogTitle: { styleOverrides: { root: { [kShortView]: { padding: '6px 14px', fontSize: 15 } } } },
      MuiDialogContent: { styleOverrides: { root: { [kShortView]: { padding: '4px 14px' } } } },
      MuiDialogActions: { styleOverrides: { root: { [kShortView]: { padding: '4px 10px' } } } },
    },
  });
}

/** Keeps the document's language attribute on the chosen language (fonts and hyphenation). */
export function InstallDocumentLanguage(doc: Document): () => void {
  const apply = () => {
    doc.documentElement.lang = useUiPrefsStore.getState().lang;
  };
  apply();
  return useUiPrefsStore.subscribe(apply);
}
