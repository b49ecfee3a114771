// The texts in the current language: views that use them re-render when it changes; code
// outside views reads the language at the moment it asks.
import { useCallback } from 'react';
import { useUiPrefsStore } from '../stores/ui-prefs-store';
import { Translate, type Lang, type TextKey, type TextValues } from '../texts';

export function useLang(): Lang {
  return useUiPrefsStore((s) => s.lang);
}

/** t(key, values): the text of key in the current language, placeholders filled. */
export function useText(): (key: TextKey, values?: TextValues) => string {
  const lang = useLang();
  return useCallback((key: TextKey, values?: TextValues) => Translate(key, lang, values), [lang]);
}

/** The text of key in the current language, for code outside views. */
export function TextNow(key: TextKey, values?: TextValues): string {
  return Translate(key, useUiPrefsStore.getState().lang, values);
}
