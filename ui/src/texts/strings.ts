// Every tooltip, dialog title and dialog body the page shows, in English and Japanese, looked
// up by key. Placeholders are a word in braces ({count}). A new text is a new entry here; the
// key type follows, so a key that is not in the table fails the build.
import type { LocalizedText } from './lang';
import { kSysExStrings } from './strings-sysex';

export const kStrings = {
  // Effect chain and scope
  effectChainLockLocked: {
    en: 'Chain locked: patch load preserves effects',
    ja: 'チェーンをロック中：パッチを読み込んでもエフェクトはそのままです',
  },
  effectChainLockUnlocked: {
    en: 'Lock chain to preserve effects across patch loads',
    ja: 'チェーンをロックすると、パッチを読み込んでもエフェクトを保持します',
  },
  effectChainCopy: { en: 'Copy the entire effect chain', ja: 'エフェクトチェーン全体をコピー' },
  effectChainPaste: { en: 'Paste the entire effect chain', ja: 'エフェクトチェーン全体をペースト' },
  effectsMasterBypassTooltip: { en: 'Bypass all effects', ja: 'すべてのエフェクトをバイパス' },
  fxPanelViewEffects: { en: 'Show the effect chain', ja: 'エフェクトチェーンを表示' },
  fxPanelViewScope: { en: 'Show the oscilloscope', ja: 'オシロスコープを表示' },
  scopeModeTooltip: {
    en: 'WAVE shows the waveform; ENV records the volume over time',
    ja: 'WAVE は波形を、ENV は時間とともに変わる音量を表示します',
  },
  scopeCyclesTooltip: { en: 'Number of waveform cycles shown', ja: '表示する波形の周期数' },
  scopeEnvSecondsTooltip: { en: 'Length of the envelope recording, in seconds', ja: 'エンベロープを記録する長さ（秒）' },
  scopeSourceTooltip: {
    en: 'Watch the signal before (PRE) or after (POST) the effect chain',
    ja: 'エフェクトチェーンを通る前 (PRE) と後 (POST) のどちらの信号を見るか選びます',
  },
  scopeWaveScaleTooltip: {
    en: 'AUTO fits the trace to the level; FIX keeps full scale',
    ja: 'AUTO は音量に合わせて拡大し、FIX はフルスケールのまま表示します',
  },
  scopeEnvScaleTooltip: { en: 'Linear amplitude or decibel scale', ja: '振幅をリニアで表示するか、dB で表示するか' },
  scopeHoldTooltip: {
    en: 'Freeze the display (clicking the trace also toggles it)',
    ja: '表示を止めます（波形をクリックしても切り替わります）',
  },
  scopePlayNote: { en: 'Play a note to record', ja: 'ノートを弾くと記録が始まります' },
  scopeExpired: { en: 'Recording is too old. Play again', ja: '記録が古くなりました。もう一度弾いてください' },

  // Module clipboard
  moduleParamsCopy: { en: "Copy this module's parameters", ja: 'このモジュールのパラメーターをコピー' },
  moduleParamsPaste: { en: 'Paste parameters into this module', ja: 'このモジュールにパラメーターをペースト' },
  clipboardCopyFailedTitle: { en: "Couldn't copy", ja: 'コピーできませんでした' },
  clipboardCopyFailedBody: { en: 'Failed to write to the clipboard.', ja: 'クリップボードに書き込めませんでした。' },
  clipboardPasteFailedTitle: { en: "Couldn't paste", ja: 'ペーストできませんでした' },
  clipboardReadFailedBody: { en: 'Failed to read the clipboard.', ja: 'クリップボードを読み取れませんでした。' },

  // MIDI learn
  midiLearnEntryTooltip: { en: 'Assign external MIDI CC to controls', ja: '外部 MIDI の CC をコントロールに割り当てます' },
  midiLearnSetDefaultTooltip: {
    en: 'Save the current MIDI map as the default for new plugin instances',
    ja: '現在の MIDI マップを、新しく開くプラグインの既定として保存します',
  },
  midiLearnKnobModeTooltip: {
    en: 'How incoming CC values are applied to controls',
    ja: '受信した CC の値をコントロールにどう反映するか',
  },
  knobModeJumpDesc: { en: 'Jump straight to the incoming value', ja: '受信した値にすぐ切り替わります' },
  knobModePickupDesc: {
    en: 'Respond after the knob passes the current value',
    ja: 'ノブが現在の値を通り過ぎてから追従します',
  },
  knobModeScalingDesc: {
    en: 'Scale movement relative to the current value',
    ja: '現在の値を起点に、動きを比例させて反映します',
  },

  // Preset bar and tones
  presetSaveAs: { en: 'Save the patch to a file', ja: 'パッチをファイルに保存' },
  presetLoad: { en: 'Choose a patch to load', ja: '読み込むパッチを選択' },
  presetPrevInFolder: { en: 'Previous patch in this folder', ja: 'このフォルダーの前のパッチ' },
  presetNextInFolder: { en: 'Next patch in this folder', ja: 'このフォルダーの次のパッチ' },
  presetPrevInScope: {
    en: "Previous patch in the browser's filtered list",
    ja: 'ブラウザーで絞り込んだ一覧の前のパッチ',
  },
  presetNextInScope: { en: "Next patch in the browser's filtered list", ja: 'ブラウザーで絞り込んだ一覧の次のパッチ' },
  toneNavPrev: { en: 'Previous tone', ja: '前のトーン' },
  toneNavNext: { en: 'Next tone', ja: '次のトーン' },
  toneLinked: { en: 'Linked: edits mirror to both slots', ja: 'リンク中：編集は両方のスロットに反映されます' },
  toneUnlinked: { en: 'Unlinked: edit slots independently', ja: 'リンク解除中：スロットを個別に編集します' },
  expandTones: {
    en: 'Expand: edit Upper and Lower simultaneously',
    ja: '展開：Upper と Lower を同時に編集します',
  },
  collapseTones: {
    en: 'Collapse: switch Upper / Lower with tabs',
    ja: '折りたたみ：Upper / Lower をタブで切り替えます',
  },
  expandTonesUnavailable: {
    en: 'Screen too short to expand — use the Upper / Lower tabs instead',
    ja: '画面の高さが足りないため展開できません。Upper / Lower のタブを使ってください',
  },
  resize: { en: 'Drag to resize the editor', ja: 'ドラッグしてエディターの大きさを変更' },
  presetMenuPinOff: {
    en: 'Keep this menu open after choosing a patch',
    ja: 'パッチを選んだ後もメニューを開いたままにする',
  },
  presetMenuPinOn: {
    en: 'Menu stays open after choosing (click to release)',
    ja: '選んだ後もメニューを開いたままです（クリックで解除）',
  },
  presetBrowserOpen: { en: 'Open the preset browser', ja: 'プリセットブラウザーを開く' },
  presetBrowserScope: { en: 'The arrows step through: {name}', ja: '矢印ボタンで移動する範囲：{name}' },
  presetBrowserTagEditHint: {
    en: 'Keys 1–9 toggle tags on the selected patch; Backspace clears them',
    ja: '1〜9 キーで選択中のパッチのタグを付け外しし、Backspace ですべて外します',
  },
  presetBrowserRestoreHint: {
    en: 'Return to the sound you had before opening the browser',
    ja: 'ブラウザーを開く前の音に戻します',
  },
  presetBrowserOpenFolderHint: {
    en: 'Show the preset folder in the file manager',
    ja: 'プリセットフォルダーをファイルマネージャーで開きます',
  },

  // Header
  flowOverlayToggleOn: { en: 'Signal flow overlay: ON', ja: '信号の流れの表示：オン' },
  flowOverlayToggleOff: {
    en: 'Signal flow overlay: OFF  (click to enable)',
    ja: '信号の流れの表示：オフ（クリックでオン）',
  },
  manualTooltip: { en: 'Help', ja: 'ヘルプ' },
  manualOnline: { en: 'Online manual', ja: 'オンラインマニュアル' },
  manualPdf: { en: 'Open PDF manual', ja: 'PDF マニュアルを開く' },
  fileDialogOpen: { en: 'File dialog open', ja: 'ファイルダイアログ表示中' },
  licensesTooltip: { en: 'Licenses', ja: 'ライセンス' },
  licensesTitle: { en: 'Licenses of the components used', ja: '使用しているコンポーネントのライセンス' },
  licensesIntro: {
    en: 'Halvora is built with the following software. Their notices and licence texts follow.',
    ja: 'Halvora は次のソフトウェアを使用しています。各ソフトウェアの表示とライセンス文を以下に示します。',
  },
  licensesPage: { en: 'Editor page', ja: 'エディター画面' },
  licensesNative: { en: 'Native libraries', ja: 'ネイティブライブラリ' },

  // Value entry
  valueEntryPanelTooltip: { en: 'MKS-80 panel value (integer 0-100)', ja: 'MKS-80 のパネル値（0〜100 の整数）' },
  valueEntryRawTooltip: { en: 'Raw value', ja: '実際の値' },
  valueEntrySet: { en: 'Apply the typed value', ja: '入力した値を設定' },

  // MIDI learn overlay
  midiLearnClearTooltip: { en: 'Clear CC assignment', ja: 'CC の割り当てを解除' },
  midiLearnCcFieldLabel: { en: 'CC number', ja: 'CC 番号' },
  midiLearnResultSaved: { en: 'MIDI map saved: {path}', ja: 'MIDI マップを保存しました：{path}' },
  midiLearnResultLoaded: { en: 'MIDI map loaded: {path}', ja: 'MIDI マップを読み込みました：{path}' },
  midiLearnResultDefault: { en: 'Saved as the default MIDI map', ja: '既定の MIDI マップとして保存しました' },
  midiLearnResultFailed: { en: 'MIDI map operation failed: {message}', ja: 'MIDI マップの操作に失敗しました：{message}' },

  // Performance and output
  perfBendTooltip: { en: 'Pitch bend (springs back on release)', ja: 'ピッチベンド（離すと中央に戻ります）' },
  perfModTooltip: { en: 'Modulation wheel (CC 1)', ja: 'モジュレーションホイール（CC 1）' },
  perfVolTooltip: { en: 'Performance volume (CC 7)', ja: '演奏ボリューム（CC 7）' },

  // Dialog buttons
  dialogOk: { en: 'OK', ja: 'OK' },
  dialogCancel: { en: 'Cancel', ja: 'キャンセル' },
  dialogSend: { en: 'Send', ja: '送信' },
  dialogContinue: { en: 'Continue', ja: '続ける' },

  ...kSysExStrings,

  // Preset results and library
  presetErrorTitle: { en: 'Preset error', ja: 'プリセットのエラー' },
  presetErrorFallback: { en: 'Preset operation failed.', ja: 'プリセットの操作に失敗しました。' },
  presetLibraryAccessErrorTitle: { en: 'Preset library unavailable', ja: 'プリセットライブラリを利用できません' },
  presetLibraryAccessErrorBody: {
    en: 'Halvora could not read its preset folder:\n{root}',
    ja: 'Halvora がプリセットフォルダーを読み取れませんでした：\n{root}',
  },
  presetLibraryAccessErrorMacSteps: {
    en: 'If the system protects this folder, allow Halvora (or the host application) to access your Documents folder in the system settings, then restart it.',
    ja: 'このフォルダーがシステムで保護されている場合は、システム設定で Halvora（またはホストアプリケーション）に書類フォルダーへのアクセスを許可してから、再起動してください。',
  },
  addMissingFactoryPresets: { en: 'Add missing factory presets', ja: '足りないファクトリープリセットを追加' },
  factoryPresetsAdded: {
    en: 'Added {count} files. Existing files were preserved.',
    ja: '{count} 個のファイルを追加しました。既存のファイルはそのままです。',
  },
  factoryPresetsFailed: {
    en: "Couldn't add the factory presets: {detail}",
    ja: 'ファクトリープリセットを追加できませんでした：{detail}',
  },

  // MIDI ports
  midiPortMenuTooltip: { en: 'MIDI ports for MKS-80', ja: 'MKS-80 用の MIDI ポート' },
  midiPortInLabel: { en: 'MIDI In', ja: 'MIDI In' },
  midiPortOutLabel: { en: 'MIDI Out', ja: 'MIDI Out' },
  midiPortNone: { en: '(none)', ja: '（なし）' },
  midiPortNoDevices: { en: '(no devices)', ja: '（デバイスがありません）' },
  midiPortBusyTitle: { en: 'MIDI Port', ja: 'MIDI ポート' },
  midiPortOpenFailed: {
    en: 'The port could not be selected because it is already in use.',
    ja: 'このポートは使用中のため選択できませんでした。',
  },
} as const satisfies Record<string, LocalizedText>;

export type TextKey = keyof typeof kStrings;
