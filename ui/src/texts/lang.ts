// The two languages of the editor, a text in both, the hint form, and the lookup that fills
// placeholders ({name}) from the caller's values.

export type Lang = 'en' | 'ja';
export const kLangs: readonly Lang[] = ['en', 'ja'];

export interface LocalizedText {
  en: string;
  ja: string;
}

/** One switch position of a hint: its label and what it does. */
export interface HintMode {
  label: string;
  desc: string;
}

export interface Hint {
  fullName: string;
  /** Paragraphs. */
  description: readonly string[];
  /** One entry per switch position, in value order. */
  modes?: readonly HintMode[];
}

/** A hint in both languages; a missing Japanese hint falls back to English. */
export interface LocalizedHint {
  en: Hint;
  ja?: Hint;
}

export type TextValues = Readonly<Record<string, string | number>>;

/** Replaces each {word} with values[word]; a placeholder without a value stays as it is. */
export function FillPlaceholders(text: string, values?: TextValues): string {
  if (!values) return text;
  return text.replace(/\{(\w+)\}/g, (whole, name: string) =>
    Object.prototype.hasOwnProperty.call(values, name) ? String(values[name]) : whole,
  );
}

/** The names of the placeholders in a text, sorted. */
export function PlaceholderNames(text: string): string[] {
  return [...text.matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort();
}

/** A hint from its full name, its paragraphs and its switch positions as [label, text] pairs. */
/**
 * A number and the unit after it on one line ("5 Hz", "0.05〜6 Hz"): the blank between
 * them becomes a no-break space. Japanese text breaks between any two characters, and a line
 * that ends in "5" and goes on with "Hz" reads wrongly.
 */
export function KeepUnitsTogether(text: string): string {
  return text.replace(/(\d) (?=(?:k?Hz|dB|ms|s|cents?|st|oct|%)(?![A-Za-z]))/g, '$1\u00a0');
}

export function MakeHint(fullName: string, description: string | readonly string[], modes?: readonly (readonly [string, string])[]): Hint {
  return {
    fullName,
    description: (typeof description === 'string' ? [description] : description).map(KeepUnitsTogether),
    ...(modes ? { modes: modes.map(([label, desc]) => ({ label, desc: KeepUnitsTogether(desc) })) } : {}),
  };
}

/** Two sentences as one text: a full stop after the first, the space English puts after it. */
export function JoinSentences(lang: Lang, first: string, second: string): string {
  return lang === 'ja' ? `${first}。${second}` : `${first}. ${second}`;
}
