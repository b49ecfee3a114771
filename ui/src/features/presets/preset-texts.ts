// The preset browser's and patch bar's own texts in both languages. The panel-style captions
// (PATCH, UPPER, LOWER, TAGS, BROWSE, SAVE), the tag names and the key modes stay as they are:
// they name the instrument's parts and the tags stored in the files.
import { useCallback } from 'react';
import { useLang } from '../../components/use-text';
import { useUiPrefsStore } from '../../stores/ui-prefs-store';
import { FillPlaceholders, type Lang, type LocalizedText, type TextValues } from '../../texts';
import type { LibraryLeftOut, PresetSource, ViewWords } from './library-model';

export const kPresetTexts = {
  // The tag editor's notes.
  tagsLocked: { en: "This patch's tags can't be changed", ja: 'このパッチのタグは変更できません' },
  tagsTooMany: {
    en: 'A patch holds at most 32 tags: remove one of its own tags first',
    ja: 'タグは 1 つのパッチに 32 個までです。先に独自のタグを外してください',
  },
  // The browser.
  browser: { en: 'Preset browser', ja: 'プリセットブラウザー' },
  search: { en: 'Search', ja: '検索' },
  searchPatches: { en: 'Search patches', ja: 'パッチを検索' },
  loadTarget: { en: 'Load target', ja: '読み込み先' },
  restore: { en: 'Restore', ja: '元に戻す' },
  close: { en: 'Close', ja: '閉じる' },
  sources: { en: 'Sources', ja: 'ソース' },
  all: { en: 'All', ja: 'すべて' },
  favorites: { en: '★ Favorites', ja: '★ お気に入り' },
  recent: { en: 'Recent', ja: '最近使ったパッチ' },
  factory: { en: 'Factory', ja: 'ファクトリー' },
  user: { en: 'User', ja: 'ユーザー' },
  untagged: { en: 'Untagged', ja: 'タグなし' },
  patches: { en: 'Patches', ja: 'パッチ' },
  noMatch: { en: 'No patches match these filters.', ja: 'この条件に合うパッチはありません。' },
  clearFilters: { en: 'Clear filters', ja: '絞り込みを解除' },
  favorite: { en: 'Favorite', ja: 'お気に入り' },
  addFavorite: { en: '☆ Add to favorites', ja: '☆ お気に入りに追加' },
  removeFavorite: { en: '★ Remove from favorites', ja: '★ お気に入りから外す' },
  // What the library scan could not list, in the browser's footer.
  leftOut: { en: 'Not listed:', ja: '一覧にないもの:' },
  leftOutLimit: { en: '{count} folders past the 4096-folder limit', ja: '上限 4096 を超えたフォルダー {count} 個' },
  leftOutUnreadable: { en: '{count} unreadable folders', ja: '読めないフォルダー {count} 個' },
  leftOutNames: { en: '{count} files or folders with names that cannot be used', ja: '使えない名前のファイル・フォルダー {count} 個' },
  dualBadge: { en: 'Dual: both tones sound on every key', ja: 'Dual：どの鍵盤でも両方のトーンが鳴ります' },
  splitBadge: {
    en: 'Split: the two tones share the keyboard or the MIDI channels',
    ja: 'Split：2 つのトーンが鍵盤または MIDI チャンネルを分け合います',
  },
  // The patch bar.
  noPatches: { en: 'No patches found', ja: 'パッチが見つかりません' },
  previousPatch: { en: 'Previous patch', ja: '前のパッチ' },
  nextPatch: { en: 'Next patch', ja: '次のパッチ' },
  copyFromLower: { en: 'Copy from LOWER', ja: 'LOWER からコピー' },
  copyFromUpper: { en: 'Copy from UPPER', ja: 'UPPER からコピー' },
} as const satisfies Record<string, LocalizedText>;

export type PresetTextKey = keyof typeof kPresetTexts;

export function PresetText(key: PresetTextKey, lang: Lang, values?: TextValues): string {
  return FillPlaceholders(kPresetTexts[key][lang], values);
}

/** The text in the page's language now, for code outside the views. */
export function PresetTextNow(key: PresetTextKey, values?: TextValues): string {
  return PresetText(key, useUiPrefsStore.getState().lang, values);
}

/** L(key): the text in the page's language; views that use it re-render when it changes. */
export function usePresetText(): (key: PresetTextKey, values?: TextValues) => string {
  const lang = useLang();
  return useCallback((key: PresetTextKey, values?: TextValues) => PresetText(key, lang, values), [lang]);
}

/** A source's name as shown: the factory and user libraries in the page's language, others by folder. */
export function SourceLabel(source: PresetSource, L: (key: PresetTextKey) => string): string {
  if (source.kind === 'factory') return L('factory');
  if (source.kind === 'user') return L('user');
  return source.label;
}

/** The view label's words in the page's language now: the scope the patch arrows step through is named with them. */
export function ViewWordsNow(): ViewWords {
  return { recent: PresetTextNow('recent'), untagged: PresetTextNow('untagged'), sourceLabel: (source) => SourceLabel(source, PresetTextNow) };
}

/** The footer's note on what the library scan left out; empty when it left nothing out. */
export function LeftOutText(leftOut: LibraryLeftOut | null, L: (key: PresetTextKey, values?: TextValues) => string): string {
  if (leftOut === null) return '';
  const parts = [
    leftOut.folderLimit > 0 ? L('leftOutLimit', { count: leftOut.folderLimit }) : '',
    leftOut.unreadableFolders > 0 ? L('leftOutUnreadable', { count: leftOut.unreadableFolders }) : '',
    leftOut.unusableNames > 0 ? L('leftOutNames', { count: leftOut.unusableNames }) : '',
  ].filter((p) => p !== '');
  return parts.length === 0 ? '' : `${L('leftOut')} ${parts.join(' · ')}`;
}
