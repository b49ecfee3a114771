// The MKS-80 flows' own texts in both languages, beside the shared ones of the SysEx menus:
// the refused sends and the received dump kept for saving. The button captions SYSEX, Import,
// Export and Dump stay as they are printed on the instrument's panel.
import { useCallback } from 'react';
import { useLang } from '../../components/use-text';
import { useUiPrefsStore } from '../../stores/ui-prefs-store';
import { FillPlaceholders, type LocalizedText, type TextValues } from '../../texts';

export const kMks80Texts = {
  sendRefusedDamaged: {
    en: 'Nothing was sent: {count} DAT message(s) in this file are damaged ({reason}). Loading them would write damaged data into the MKS-80 memory.',
    ja: '何も送信しませんでした。このファイルの DAT メッセージのうち {count} 個が壊れています（{reason}）。送信すると、壊れたデータが MKS-80 のメモリーに書き込まれます。',
  },
  sendRefusedChecksum: { en: 'wrong checksum', ja: 'チェックサムの誤り' },
  sendRefusedBadByte: { en: 'data byte of 80 hex or above', ja: '80 (16 進) 以上のデータバイト' },
  sendRefusedEmptySets: {
    en: 'Nothing was sent: this file does not fill whole DAT messages, and {count} empty record set(s) would overwrite MKS-80 memory slots with blank data.',
    ja: '何も送信しませんでした。このファイルは DAT メッセージを満たしておらず、空のレコードセット {count} 個が MKS-80 のメモリースロットを空のデータで上書きしてしまいます。',
  },
  sysexImportTooLarge: {
    en: 'This file is larger than 1 MiB and is not an MKS-80 dump.',
    ja: 'このファイルは 1 MiB を超えているため、MKS-80 のダンプではありません。',
  },
  sendAprOnly: {
    en: 'This file holds single-patch messages (APR), not a memory dump (DAT). The MKS-80 bulk load takes only DAT messages; use "From file…" to import the patch, then "Send current patch (APR)…".',
    ja: 'このファイルに含まれているのは 1 パッチ分のメッセージ (APR) で、メモリーダンプ (DAT) ではありません。MKS-80 のバルクロードは DAT メッセージしか受け付けません。「ファイルから…」でパッチを読み込み、「現在のパッチを送信 (APR)…」を使ってください。',
  },
  sendPatchFileTitle: { en: 'Send the patch to MKS-80', ja: 'MKS-80 へパッチを送信' },
  sendPatchFileContent: {
    en: 'This file holds one patch, as "Save current patch as .mid" writes it. A bulk load writes the MKS-80 memory four slots at a time and would overwrite two more of its patches and tones with blank ones, so Halvora sends the patch the way "Send current patch (APR)…" does:\n\n  • Patch 11 is selected, and the unit\'s edit buffer takes the file\'s patch settings and its upper and lower tones.\n  • No memory slot is written. To keep the patch, write it on the MKS-80.\n\nThe LOAD button is not needed for this.',
    ja: 'このファイルには「現在のパッチを .mid で保存」で書き出した 1 パッチが入っています。バルクロードは MKS-80 のメモリーに 4 スロットずつ書き込むため、ほかの 2 つのパッチとトーンが空のデータで上書きされてしまいます。そこで Halvora は「現在のパッチを送信 (APR)…」と同じ方法でパッチを送ります：\n\n  • パッチ 11 が選ばれ、ファイルのパッチ設定とアッパー／ロワーの 2 つのトーンが本体のエディットバッファーに入ります。\n  • メモリースロットには何も書き込みません。パッチを残すには MKS-80 でライトしてください。\n\nこの送信に LOAD ボタンの操作は要りません。',
  },
  sendPatchFileSend: { en: 'Send', ja: '送信' },
  sendPatchFileCompleteTitle: { en: 'MKS-80 patch sent', ja: 'MKS-80 へパッチを送信しました' },
  sendPatchFileCompleteContent: {
    en: "Sent the file's patch to the MKS-80 edit buffer: patch 11 with its patch settings and its upper and lower tones. No memory slot was written.",
    ja: 'ファイルのパッチを MKS-80 のエディットバッファーに送りました（パッチ 11、パッチ設定とアッパー／ロワーのトーン）。メモリースロットには何も書き込んでいません。',
  },
  saveReceivedDump: { en: 'Save received dump…', ja: '受信したダンプを保存…' },
  bankBuilderReadFailed: { en: 'The chosen patches could not be read.', ja: '選んだパッチを読み込めませんでした。' },
  bankBuilderBuildFailed: { en: 'The bank could not be built.', ja: 'バンクを作成できませんでした。' },
  bankBuilderInitSlots: {
    en: 'These slots could not be read and hold the Init patch: {slots}',
    ja: '次のスロットは読み込めなかったため、Init パッチになっています：{slots}',
  },
} as const satisfies Record<string, LocalizedText>;

export type Mks80TextKey = keyof typeof kMks80Texts;

/** The text in the current language, for code outside views. */
export function M(key: Mks80TextKey, values?: TextValues): string {
  return FillPlaceholders(kMks80Texts[key][useUiPrefsStore.getState().lang], values);
}

export function useMks80Text(): (key: Mks80TextKey, values?: TextValues) => string {
  const lang = useLang();
  return useCallback((key: Mks80TextKey, values?: TextValues) => FillPlaceholders(kMks80Texts[key][lang], values), [lang]);
}
