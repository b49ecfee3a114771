import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { useUiPrefsStore } from '../../stores/ui-prefs-store';
import { DefaultPrefs } from '../../stores/ui-prefs-validate';
import { kLangs, PlaceholderNames } from '../../texts';
import { PresetBar } from './components/preset-bar';
import { kPresetTexts, PresetTextNow, ViewWordsNow, type PresetTextKey } from './preset-texts';

beforeEach(() => useUiPrefsStore.setState(DefaultPrefs(['en'])));
afterEach(cleanup);

describe('preset texts', () => {
  it('gives every label a text in both languages with the same placeholders', () => {
    for (const [key, text] of Object.entries(kPresetTexts)) {
      for (const lang of kLangs) expect(text[lang].trim(), `${key} ${lang}`).not.toBe('');
      expect(text.ja, key).not.toBe(text.en);
      expect(PlaceholderNames(text.ja), key).toEqual(PlaceholderNames(text.en));
    }
  });

  it("follows the page's language", () => {
    const key: PresetTextKey = 'tagsLocked';
    expect(PresetTextNow(key)).toBe(kPresetTexts[key].en);
    useUiPrefsStore.getState().setLang('ja');
    expect(PresetTextNow(key)).toBe(kPresetTexts[key].ja);
    const words = ViewWordsNow();
    expect([words.recent, words.sourceLabel({ kind: 'factory', key: 'factory', label: 'Factory', rootFolder: null })]).toEqual([
      kPresetTexts.recent.ja,
      kPresetTexts.factory.ja,
    ]);
    expect(words.sourceLabel({ kind: 'artist', key: 'artist:- Nova', label: 'Nova', rootFolder: '- Nova' })).toBe('Nova');
  });

  it("switches the patch bar's labels when the language changes", () => {
    render(<PresetBar />);
    expect(screen.getByRole('button', { name: kPresetTexts.previousPatch.en, hidden: true })).toBeTruthy();
    act(() => useUiPrefsStore.getState().setLang('ja'));
    expect(screen.getByRole('button', { name: kPresetTexts.previousPatch.ja, hidden: true })).toBeTruthy();
    expect(screen.queryByRole('button', { name: kPresetTexts.previousPatch.en, hidden: true })).toBeNull();
  });
});
