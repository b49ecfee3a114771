// The two hint tables and their lookup: parameter hints by Upper index (74), topic hints by
// key (79: "patch", "sysex", "hintLanguage" and the effect knobs).
import { ToUpperIndex } from '../params/param-ids';
import { kFxHints } from './fx-hints';
import { MakeHint as H, type Hint, type Lang, type LocalizedHint } from './lang';
import { kPatchParamHints } from './param-hints-patch';
import { kToneParamHints } from './param-hints-tone';

export const kParamHints: Readonly<Record<number, LocalizedHint>> = { ...kPatchParamHints, ...kToneParamHints };

export const kTopicHints = {
  patch: {
    en: H('Patch', [
      'A patch holds two tones, Upper and Lower, with the performance settings that combine them: key mode, split point, balance, the common settings of each side and the effect chain.',
      'The key mode decides which tone plays where: Whole plays Upper alone, Dual layers both, and the split modes divide the keyboard or the MIDI channels between them.',
    ]),
    ja: H('パッチ', [
      'パッチには Upper と Lower の 2 つのトーンと、それらをまとめる演奏設定（キーモード、スプリットポイント、バランス、それぞれの共通設定、エフェクトチェーン）が入っています。',
      'どのトーンがどこで鳴るかはキーモードで決まります。Whole は Upper だけ、Dual は両方を重ねて鳴らし、スプリット系のモードは鍵盤や MIDI チャンネルで 2 つを分けます。',
    ]),
  },
  sysex: {
    en: H('SysEx', [
      'Exchange sounds with a Roland MKS-80 over MIDI system exclusive messages.',
      'Import turns a dump file or a bulk dump received from the unit into patch files; Export saves the current patch, or a whole bank built from the library, as a MIDI file; Dump sends the current patch or a MIDI file to the unit. Choose the MIDI ports with the icon beside the label.',
    ]),
    ja: H('SysEx', [
      'MIDI のシステムエクスクルーシブで Roland MKS-80 と音色をやりとりします。',
      'Import はダンプファイルや本体から受信したバルクダンプをパッチファイルにします。Export は現在のパッチや、ライブラリから組んだバンクを MIDI ファイルに保存します。Dump は現在のパッチや MIDI ファイルを本体へ送ります。MIDI ポートはラベル横のアイコンで選びます。',
    ]),
  },
  hintLanguage: {
    en: H('Hint Language', 'Chooses the language of the hints, tooltips and dialogs: EN for English, JA for Japanese. Panel captions stay in English.'),
    ja: H('ヒントの言語', 'ヒント、ツールチップ、ダイアログの言語を選びます。EN は英語、JA は日本語です。パネルの表記は英語のままです。'),
  },
  ...kFxHints,
} as const satisfies Record<string, LocalizedHint>;

export type HintKey = keyof typeof kTopicHints;

/** What a caption names: a parameter index (either side) or a topic key. */
export type HintTarget = number | HintKey;

function Localized(target: HintTarget): LocalizedHint | undefined {
  if (typeof target === 'number') return kParamHints[ToUpperIndex(target)];
  return (kTopicHints as Record<string, LocalizedHint>)[target];
}

export function HasHint(target: HintTarget | undefined): boolean {
  return target !== undefined && Localized(target) !== undefined;
}

/** The hint in `lang`, English when the Japanese one is missing; null when there is none. */
export function FindHint(target: HintTarget, lang: Lang): Hint | null {
  const hint = Localized(target);
  if (!hint) return null;
  return (lang === 'ja' ? hint.ja : undefined) ?? hint.en;
}
