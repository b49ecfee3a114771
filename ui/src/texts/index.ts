// The page's texts: the strings table by key, the parameter and topic hints, in English and
// Japanese, with their lookups. Pure tables and functions; the language comes from the caller.
import { FillPlaceholders, type Lang, type TextValues } from './lang';
import { kStrings, type TextKey } from './strings';

export * from './lang';
export { kStrings, type TextKey } from './strings';
export { FindHint, HasHint, kParamHints, kTopicHints, type HintKey, type HintTarget } from './hints';

/** The text of `key` in `lang` with its placeholders filled. */
export function Translate(key: TextKey, lang: Lang, values?: TextValues): string {
  return FillPlaceholders(kStrings[key][lang], values);
}
