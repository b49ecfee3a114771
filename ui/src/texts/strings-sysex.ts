// Texts of the MKS-80 SysEx import, export and dump flows and of the bank builder.
import type { LocalizedText } from './lang';

export const kSysExStrings = {
  sysexDumpErrorTitle: { en: 'MIDI dump failed', ja: 'MIDI ダンプに失敗しました' },
  sysexDumpErrorContent: { en: 'Failed to build APR sequence.', ja: 'APR のシーケンスを作成できませんでした。' },
  sysexImportErrorTitle: { en: 'SysEx import error', ja: 'SysEx 読み込みのエラー' },
  sysexImportPayloadEmpty: {
    en: 'Failed to receive import payload from host.',
    ja: 'ホストから読み込むデータを受け取れませんでした。',
  },
  sysexImportNoDat: {
    en: 'No MKS-80 DAT messages found in file.',
    ja: 'ファイルに MKS-80 の DAT メッセージが見つかりませんでした。',
  },
  sysexImportForeignManufacturer: {
    en: 'SysEx messages were found, but the manufacturer ID is not Roland (found: {ids}). This file is not a Roland MKS-80 bulk dump.',
    ja: 'SysEx メッセージはありましたが、メーカー ID が Roland ではありません（検出：{ids}）。このファイルは Roland MKS-80 のバルクダンプではありません。',
  },
  sysexImportNoDatInSysex: {
    en: 'SysEx messages were found, but none of them is an MKS-80 bulk dump (DAT) or patch dump (APR) message.',
    ja: 'SysEx メッセージはありましたが、MKS-80 のバルクダンプ (DAT) やパッチダンプ (APR) のメッセージは含まれていません。',
  },
  sysexImportIprOnly: {
    en: 'This file contains only MKS-80 individual parameter changes (IPR) — e.g. a recording of knob movements. It does not contain complete patch data that can be imported.',
    ja: 'このファイルには MKS-80 の個別パラメーター変更 (IPR) しか含まれていません（ノブ操作を記録したものなど）。読み込めるパッチ全体のデータはありません。',
  },
  sysexImportAprUnusable: {
    en: 'MKS-80 patch dump (APR) messages were found, but no complete patch could be reconstructed. The file may be truncated or corrupted.',
    ja: 'MKS-80 のパッチダンプ (APR) メッセージはありましたが、パッチ全体を復元できませんでした。ファイルが途中で切れているか、壊れている可能性があります。',
  },
  sysexImportDatUnusable: {
    en: 'MKS-80 DAT messages were found, but no valid patch data could be decoded. The file may be corrupted.',
    ja: 'MKS-80 の DAT メッセージはありましたが、有効なパッチデータを読み取れませんでした。ファイルが壊れている可能性があります。',
  },
  sysexImportDecodeFailed: { en: 'Decode failed: {err}', ja: 'データを解読できませんでした：{err}' },
  sysexImportWriteFailed: { en: 'Failed to write files.', ja: 'ファイルを書き込めませんでした。' },
  sysexImportCompleteTitle: { en: 'SysEx import complete', ja: 'SysEx の読み込みが完了しました' },
  sysexImportCompleteContent: {
    en: 'Wrote {p} patches.\nFolder: {patchDir}',
    ja: '{p} 個のパッチを書き出しました。\nフォルダー：{patchDir}',
  },
  sysexImportBatchFilesLine: {
    en: 'Converted {done} of {count} files.',
    ja: '{count} 個のファイルのうち {done} 個を変換しました。',
  },
  sysexImportBatchSubfolderNote: {
    en: 'Each file holding a bank went into its own subfolder named after the file.',
    ja: 'バンクを含むファイルは、それぞれファイル名のサブフォルダーに保存しました。',
  },
  sysexImportBatchSkippedHeader: {
    en: '{count} file(s) were skipped:',
    ja: '{count} 個のファイルをスキップしました：',
  },
  sysexImportBatchNothing: {
    en: 'None of the {count} files held MKS-80 patch data:',
    ja: '{count} 個のファイルのどれにも MKS-80 のパッチデータがありませんでした：',
  },
  sysexExportErrorTitle: { en: 'SysEx export error', ja: 'SysEx 書き出しのエラー' },
  sysexExportEncodeFailed: { en: 'Encode failed: {err}', ja: 'データを変換できませんでした：{err}' },
  sysexExportFailedFallback: { en: 'Export failed.', ja: '書き出しに失敗しました。' },
  sysexImportFailedFallback: { en: 'Import failed.', ja: '読み込みに失敗しました。' },
  sysexExportCompleteTitle: { en: 'SysEx export complete', ja: 'SysEx の書き出しが完了しました' },
  sysexExportCompleteContent: { en: 'Wrote to {path}.', ja: '{path} に書き出しました。' },
  sysexExportCurrentPatch: { en: 'Save current patch as .mid', ja: '現在のパッチを .mid で保存' },
  sysexExportBankBuilder: { en: 'Create .mid with Bank Builder…', ja: 'バンクビルダーで .mid を作成…' },
  bankBuilderTitle: {
    en: 'Bank Builder — MKS-80 8 bank (64 patches + 64 tones)',
    ja: 'バンクビルダー — MKS-80 の 8 バンク（64 パッチ＋64 トーン）',
  },
  bankBuilderDesc: {
    en: 'Choose up to 32 patches (11–48). Each fills two tone slots (Upper/Lower). Slots 51–88 are dummy (Init).',
    ja: 'パッチを最大 32 個 (11〜48) 選べます。各パッチはトーンのスロットを 2 つ (Upper/Lower) 使います。51〜88 はダミー (Init) です。',
  },
  bankBuilderColPatch: { en: 'PATCH', ja: 'パッチ' },
  bankBuilderColTone: { en: 'TONE', ja: 'トーン' },
  bankBuilderInit: { en: 'Init', ja: 'Init' },
  bankBuilderDummy: { en: 'Dummy', ja: 'ダミー' },
  bankBuilderResetToInit: { en: 'Reset to Init', ja: 'Init に戻す' },
  bankBuilderCreate: { en: 'Create .mid', ja: '.mid を作成' },
  bankBuilderInitMissing: {
    en: 'Init patch could not be loaded. Cannot build the bank.',
    ja: 'Init パッチを読み込めなかったため、バンクを作成できません。',
  },
  sysexImportFromFile: { en: 'From file…', ja: 'ファイルから…' },
  sysexImportFromHardware: { en: 'From MKS-80…', ja: 'MKS-80 から…' },
  mksBulkDumpWaitingTitle: { en: 'Waiting for MKS-80', ja: 'MKS-80 からの応答を待っています' },
  mksBulkDumpWaitingContent: {
    en: 'Sent a bulk dump request (RQF) to MKS-80. Waiting for response…\n\nIf nothing arrives within 5 seconds, the request will time out.',
    ja: 'MKS-80 にバルクダンプの要求 (RQF) を送りました。応答を待っています…\n\n5 秒以内に何も届かなければ、要求はタイムアウトします。',
  },
  mksBulkDumpReceivedTitle: { en: 'MKS-80 bulk dump received', ja: 'MKS-80 のバルクダンプを受信しました' },
  mksBulkDumpReceivedContent: {
    en: 'Received {n} DAT messages from MKS-80. Choose how to save:',
    ja: 'MKS-80 から DAT メッセージを {n} 個受信しました。保存の形式を選んでください：',
  },
  mksBulkDumpChoicePatchTone: { en: 'Patch files (.hvp)', ja: 'パッチファイル (.hvp)' },
  mksBulkDumpChoiceMid: { en: 'MIDI File (.mid)', ja: 'MIDI ファイル (.mid)' },
  mksBulkDumpErrorTitle: { en: 'MKS-80 bulk dump error', ja: 'MKS-80 バルクダンプのエラー' },
  mksBulkDumpTimeoutMessage: {
    en: 'MKS-80 did not respond within 5 seconds.\n\nCheck:\n  • MKS-80 is powered on\n  • MIDI cables are connected to this plug-in / standalone’s MIDI in & out\n  • MIDI FUNCTION is set to III\n  • MIDI channel matches MKS-80’s Basic Channel',
    ja: 'MKS-80 から 5 秒以内に応答がありませんでした。\n\n次の点を確認してください：\n  • MKS-80 の電源が入っている\n  • MIDI ケーブルがこのプラグイン／スタンドアロンの MIDI In と Out につながっている\n  • MIDI FUNCTION が III になっている\n  • MIDI チャンネルが MKS-80 のベーシックチャンネルと同じ',
  },
  mksBulkDumpFailedFallback: { en: 'Bulk dump request failed.', ja: 'バルクダンプの要求に失敗しました。' },
  mksBulkDumpMidSaveCompleteTitle: { en: 'MKS-80 backup saved', ja: 'MKS-80 のバックアップを保存しました' },
  mksBulkDumpMidSaveCompleteContent: {
    en: 'Saved {n} DAT messages to:\n{path}',
    ja: 'DAT メッセージ {n} 個を次の場所に保存しました：\n{path}',
  },
  sysexDumpFromCurrentPatch: { en: 'Send current patch (APR)…', ja: '現在のパッチを送信 (APR)…' },
  sysexDumpFromMidFile: { en: 'Send a .mid file to MKS-80…', ja: '.mid ファイルを MKS-80 に送信…' },
  dumpMidFilePrepareTitle: { en: 'Prepare MKS-80 for bulk load', ja: 'MKS-80 でバルクロードの準備をしてください' },
  dumpMidFilePrepareContent: {
    en: 'Before continuing, set up the MKS-80 panel:\n\n  1. Set S/L (Save/Load) mode to MIDI.\n  2. Set MIDI FUNCTION to III.\n  3. Switch the MEMORY PROTECT switch to OFF.\n\nWhen ready, choose how to load:\n  • Whole memory  : hold LOAD and press EXECUTE.\n  • One bank only : hold LOAD, press the bank button to select, then press EXECUTE.\n\nClick Continue, pick the .mid / .syx file, and Halvora will wait for the LOAD button press.',
    ja: '続ける前に、MKS-80 のパネルを次のように設定してください：\n\n  1. S/L（セーブ／ロード）モードを MIDI にする。\n  2. MIDI FUNCTION を III にする。\n  3. MEMORY PROTECT スイッチを OFF にする。\n\n準備ができたら、ロードの方法を選びます：\n  • メモリー全体    ：LOAD を押しながら EXECUTE を押す。\n  • 1 バンクのみ    ：LOAD を押しながらバンクボタンで選び、EXECUTE を押す。\n\n「続ける」を押して .mid / .syx ファイルを選ぶと、Halvora は LOAD ボタンが押されるのを待ちます。',
  },
  dumpMidFileWaitingTitle: { en: 'Waiting for MKS-80 LOAD', ja: 'MKS-80 の LOAD を待っています' },
  dumpMidFileWaitingContent: {
    en: 'File loaded. Halvora is now waiting for MKS-80 to send an RQF (= you pressed LOAD + EXECUTE).\n\nThe handshake will run automatically once the request arrives.',
    ja: 'ファイルを読み込みました。MKS-80 から RQF が届く（LOAD ＋ EXECUTE が押される）のを待っています。\n\n要求が届くと、ハンドシェイクは自動で進みます。',
  },
  dumpMidFileSendingTitle: { en: 'Sending to MKS-80', ja: 'MKS-80 に送信しています' },
  dumpMidFileSendingContent: {
    en: 'Sent {sent} of {total} DAT messages…',
    ja: 'DAT メッセージを {total} 個中 {sent} 個送信しました…',
  },
  dumpMidFileCompleteTitle: { en: 'MKS-80 bulk load complete', ja: 'MKS-80 へのバルクロードが完了しました' },
  dumpMidFileCompleteContent: {
    en: 'Sent {n} DAT messages to MKS-80 successfully.\n\nWhen you’re done:\n  • Switch the MEMORY PROTECT switch back to ON.\n  • Return MIDI FUNCTION to I or II as needed.',
    ja: 'MKS-80 に DAT メッセージを {n} 個送信しました。\n\n終わったら：\n  • MEMORY PROTECT スイッチを ON に戻してください。\n  • 必要に応じて MIDI FUNCTION を I か II に戻してください。',
  },
  dumpMidFileErrorTitle: { en: 'Bulk load to MKS-80 failed', ja: 'MKS-80 へのバルクロードに失敗しました' },
  dumpMidFileFailedFallback: { en: 'Bulk load failed.', ja: 'バルクロードに失敗しました。' },
  mks80NoOutput: {
    en: 'No MIDI output is chosen for the MKS-80, so nothing can be sent to it.\n\nChoose the port connected to the MKS-80’s MIDI IN under MIDI Out in the MIDI port menu (the icon beside SYSEX).',
    ja: 'MKS-80 用の MIDI 出力が選ばれていないため、MKS-80 に送信できません。\n\nSYSEX の横のアイコンから開く MIDI ポートメニューの「MIDI Out」で、MKS-80 の MIDI IN につないだポートを選んでください。',
  },
  mks80NoInput: {
    en: 'No MIDI input is chosen for the MKS-80, so its answer cannot arrive.\n\nChoose the port connected to the MKS-80’s MIDI OUT under MIDI In in the MIDI port menu (the icon beside SYSEX).',
    ja: 'MKS-80 用の MIDI 入力が選ばれていないため、MKS-80 からの応答を受け取れません。\n\nSYSEX の横のアイコンから開く MIDI ポートメニューの「MIDI In」で、MKS-80 の MIDI OUT につないだポートを選んでください。',
  },
  mks80NoPorts: {
    en: 'No MIDI input or output is chosen for the MKS-80.\n\nChoose the ports connected to the MKS-80 under MIDI In and MIDI Out in the MIDI port menu (the icon beside SYSEX).',
    ja: 'MKS-80 用の MIDI 入力と出力が選ばれていません。\n\nSYSEX の横のアイコンから開く MIDI ポートメニューの「MIDI In」と「MIDI Out」で、MKS-80 につないだポートを選んでください。',
  },
} as const satisfies Record<string, LocalizedText>;
