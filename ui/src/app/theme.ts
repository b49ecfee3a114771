// The page's theme: system fonts only (nothing is inlined); Japanese texts use the system's
// CJK font, which the bootstrap installs here (fonts-noto-cjk) and Windows and macOS bring.
import { createTheme, type Theme } from '@mui/material/styles';
import { useUiPrefsStore } from '../stores/ui-prefs-store';
import type { Lang } from '../texts';

const kLatinFonts = ['"Noto Sans"', '"DejaVu Sans"', '"Segoe UI"', '"Helvetica Neue"', 'Arial'];
const kJapaneseFonts = ['"Noto Sans CJK JP"', '"Noto Sans JP"', '"Hiragino Sans"', '"Yu Gothic UI"', 'Meiryo'];

export function FontStack(lang: Lang): string {
  // Latin first so numbers and captions keep their look; the CJK font then covers Japanese.
  return [...kLatinFonts, ...(lang === 'ja' ? kJapaneseFonts : []), 'sans-serif'].join(', ');
}

// Dialogs, menus and tooltips in the panels' own dark colours: a white sheet over the
// instrument looked like another program's window.
export function ThemeFor(lang: Lang): Theme {
  return createTheme({
    palette: {
      mode: 'dark',
      primary: { main: '#ffb547' },
      background: { default: '#1d2428', paper: '#263035' },
      text: { primary: '#e9eef1', secondary: '#a9b6bd' },
    },
    typography: { fontFamily: FontStack(lang) },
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
