import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { useUiPrefsStore } from '../../stores/ui-prefs-store';
import { DefaultPrefs } from '../../stores/ui-prefs-validate';
import { kLangs, PlaceholderNames, type TextValues } from '../../texts';
import { PresetBar } from './components/preset-bar';
import { kPresetTexts, LeftOutText, PresetText, PresetTextNow, ViewWordsNow, type PresetTextKey } from './preset-texts';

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

  it('names each reason the library scan left something out, in both languages', () => {
    const en = (key: PresetTextKey, values?: TextValues) => PresetText(key, 'en', values);
    const ja = (key: PresetTextKey, values?: TextValues) => PresetText(key, 'ja', values);
    expect(LeftOutText(null, en)).toBe('');
    expect(LeftOutText({ folderLimit: 904, unreadableFolders: 2, unusableNames: 0 }, en)).toBe(
      'Not listed: 904 folders past the 4096-folder limit · 2 unreadable folders',
    );
    expect(LeftOutText({ folderLimit: 0, unreadableFolders: 0, unusableNames: 3 }, en)).toBe(
      'Not listed: 3 files or folders with names that cannot be used',
    );
    expect(LeftOutText({ folderLimit: 904, unreadableFolders: 2, unusableNames: 3 }, ja)).toBe(
      '一覧にないもの: 上限 4096 を超えたフォルダー 904 個 · 読めないフォルダー 2 個 · 使えない名前のファイル・フォルダー 3 個',
    );
  });

  it("switches the patch bar's labels when the language changes", () => {
    render(<PresetBar />);
    expect(screen.getByRole('button', { name: kPresetTexts.previousPatch.en, hidden: true })).toBeTruthy();
    act(() => useUiPrefsStore.getState().setLang('ja'));
    expect(screen.getByRole('button', { name: kPresetTexts.previousPatch.ja, hidden: true })).toBeTruthy();
    expect(screen.queryByRole('button', { name: kPresetTexts.previousPatch.en, hidden: true })).toBeNull();
  });
});
