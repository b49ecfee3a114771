// Hints of the patch, common, master and settings parameters (Upper indices; the Lower
// common controls show the same hint).
import { P } from '../params/param-ids';
import { MakeHint as H, type LocalizedHint } from './lang';

export const kPatchParamHints: Readonly<Record<number, LocalizedHint>> = {
  [P.KeyMode]: {
    en: H('Key Mode', 'How the Upper and Lower tones share the keyboard.', [
      ['Whole', 'Only the Upper tone plays, over the whole keyboard.'],
      ['Split-2', 'MIDI channel 1 plays Upper, channel 2 plays Lower.'],
      ['Split-1', 'Keys below the split point play Lower, the rest play Upper.'],
      ['Dual', 'Every key plays both tones, layered.'],
    ]),
    ja: H('キーモード', 'Upper と Lower の 2 つのトーンで鍵盤をどう使い分けるかを決めます。', [
      ['Whole', 'Upper トーンだけが鍵盤全体で鳴ります。'],
      ['Split-2', 'MIDI チャンネル 1 で Upper、チャンネル 2 で Lower が鳴ります。'],
      ['Split-1', 'スプリットポイントより下の鍵盤で Lower、それ以外で Upper が鳴ります。'],
      ['Dual', 'どの鍵盤でも両方のトーンが重なって鳴ります。'],
    ]),
  },
  [P.SplitPoint]: {
    en: H('Split Point', [
      'The lowest key of the Upper tone in Split-1 mode, as a MIDI note number from 21 to 108 (60 is middle C).',
      'Keys below it play the Lower tone.',
    ]),
    ja: H('スプリットポイント', [
      'Split-1 モードで Upper トーンが鳴る一番下の鍵盤です。MIDI ノート番号 21〜108 で指定します（60 が中央のド）。',
      'これより下の鍵盤では Lower トーンが鳴ります。',
    ]),
  },
  [P.Balance]: {
    en: H('Balance', 'The level ratio of the Upper and Lower tones, 0.00 to 1.00; 0.50 plays both equally.'),
    ja: H('バランス', 'Upper と Lower の音量の比率です（0.00〜1.00）。0.50 で両方が同じ音量になります。'),
  },
  [P.StereoMode]: {
    en: H('Stereo', 'How the two tones reach the stereo output.', [
      ['Mix', 'Both tones are mixed by the balance into both channels.'],
      ['Separate', 'Upper goes to the left channel, Lower to the right.'],
    ]),
    ja: H('ステレオ', '2 つのトーンをステレオ出力にどう送るかを決めます。', [
      ['Mix', '両方のトーンをバランスに従って混ぜ、左右に出します。'],
      ['Separate', 'Upper を左チャンネル、Lower を右チャンネルに出します。'],
    ]),
  },
  [P.OctaveShift]: {
    en: H('Octave Shift', 'Moves the tone up or down by whole octaves, from -2 to +2.'),
    ja: H('オクターブシフト', 'トーンの音程をオクターブ単位で上下させます（-2〜+2）。'),
  },
  [P.AssignMode]: {
    en: H('Assign Mode', 'How keys are given to the tone’s voices.', [
      ['Solo', 'One voice; a new key takes over from the held one (legato).'],
      ['Unison-1', 'All voices play one key together, spread by Unison Detune.'],
      ['Unison-2', 'Voices are shared among the held keys: many on a single key, fewer as you play more keys.'],
      ['Poly-1', 'One voice per key.'],
      ['Poly-2', 'Up to four slightly detuned voices per key while the polyphony allows, one each beyond that.'],
    ]),
    ja: H('アサインモード', '鍵盤をトーンのボイスにどう割り当てるかを決めます。', [
      ['Solo', 'ボイスは 1 つ。新しい鍵盤を押すと、押さえている音からレガートで移ります。'],
      ['Unison-1', 'すべてのボイスを 1 つの鍵盤に重ね、ユニゾンデチューンで広げます。'],
      ['Unison-2', '押さえた鍵盤でボイスを分け合います。1 鍵なら多くのボイスが重なり、鍵盤が増えるほど少なくなります。'],
      ['Poly-1', '1 つの鍵盤に 1 つのボイスを割り当てます。'],
      ['Poly-2', '同時発音数に余裕があれば 1 鍵に少しずつずらした 4 ボイスを重ね、足りなくなると 1 ボイスずつになります。'],
    ]),
  },
  [P.UnisonDetune]: {
    en: H('Unison Detune', 'How far the stacked voices of the unison modes and Poly-2 are spread apart, 0.00 to 1.00 (up to about ±53 cents in the unison modes).'),
    ja: H('ユニゾンデチューン', 'ユニゾン系のモードと Poly-2 で重ねたボイスのピッチをどれだけずらすかです（0.00〜1.00。ユニゾンでは最大約 ±53 セント）。'),
  },
  [P.HoldMode]: {
    en: H('Hold', 'What keeps notes sounding after the keys are released.', [
      ['MIDI', 'The sustain pedal holds released notes.'],
      ['On', 'Every note is held; key releases are ignored.'],
      ['Off', 'The sustain pedal is ignored.'],
    ]),
    ja: H('ホールド', '鍵盤を離した後も音を伸ばす方法を決めます。', [
      ['MIDI', 'サステインペダルで、離した音を伸ばします。'],
      ['On', 'すべての音を伸ばし続けます（鍵盤を離しても止まりません）。'],
      ['Off', 'サステインペダルを無視します。'],
    ]),
  },
  [P.PortamentoTime]: {
    en: H('Glide', 'Time the pitch takes to slide from one note to the next, 0 to 2645 ms; 0 turns glide off.'),
    ja: H('グライド', '次の音へピッチがなめらかに移る時間です（0〜2645 ms）。0 でグライドはかかりません。'),
  },
  [P.BendRange]: {
    en: H('Bend Range', 'How far the pitch bend moves the pitch, 0 to 12.5 semitones (st) at full bend.'),
    ja: H('ベンドレンジ', 'ピッチベンドを最大まで動かしたときの音程の変化幅です（0〜12.5 半音）。'),
  },
  [P.VCO1BendMode]: {
    en: H('VCO-1 Bend', 'How pitch bend affects VCO-1.', [
      ['Wide', 'Twice the bend range.'],
      ['Norm', 'The bend range.'],
      ['Off', 'No bend.'],
    ]),
    ja: H('VCO-1 ベンド', 'ピッチベンドが VCO-1 にどうかかるかを決めます。', [
      ['Wide', 'ベンドレンジの 2 倍かかります。'],
      ['Norm', 'ベンドレンジのとおりにかかります。'],
      ['Off', 'ベンドはかかりません。'],
    ]),
  },
  [P.VCO2BendMode]: {
    en: H('VCO-2 Bend', 'How pitch bend affects VCO-2. Bending one VCO and not the other changes their interval.', [
      ['Wide', 'Twice the bend range.'],
      ['Norm', 'The bend range.'],
      ['Off', 'No bend.'],
    ]),
    ja: H('VCO-2 ベンド', 'ピッチベンドが VCO-2 にどうかかるかを決めます。片方の VCO だけにかけると、2 つの音程差が変わります。', [
      ['Wide', 'ベンドレンジの 2 倍かかります。'],
      ['Norm', 'ベンドレンジのとおりにかかります。'],
      ['Off', 'ベンドはかかりません。'],
    ]),
  },
  [P.AftertouchSensitivity]: {
    en: H('Aftertouch Sensitivity', 'How strongly key pressure (aftertouch) acts, 0.00 to 1.00; what it does is set by the aftertouch mode.'),
    ja: H('アフタータッチ感度', '鍵盤を押し込む強さ（アフタータッチ）の効き具合です（0.00〜1.00）。何に効くかはアフタータッチモードで決まります。'),
  },
  [P.LFO2Mode]: {
    en: H('Aftertouch Mode', 'What key pressure does.', [
      ['VCO', 'Adds vibrato from LFO-2.'],
      ['VCF', 'Opens the filter cutoff.'],
    ]),
    ja: H('アフタータッチモード', '鍵盤を押し込んだときの効果を選びます。', [
      ['VCO', 'LFO-2 によるビブラートをかけます。'],
      ['VCF', 'フィルターのカットオフを開きます。'],
    ]),
  },
  [P.LFO2Rate]: {
    en: H('LFO-2 Rate', 'Speed of LFO-2, the aftertouch vibrato, from 0.016 to 16 Hz.'),
    ja: H('LFO-2 レート', 'アフタータッチのビブラートに使う LFO-2 の速さです（0.016〜16 Hz）。'),
  },
  [P.MasterVolume]: {
    en: H('Master Volume', 'Output level of the instrument, -30 to 0 dB. It is not stored in patches.'),
    ja: H('マスターボリューム', '本体の出力レベルです（-30〜0 dB）。パッチには保存されません。'),
  },
  [P.PatchVolume]: {
    en: H('Patch Volume', 'Level of this patch, -12 to +12 dB, stored with it so patches can be matched in loudness.'),
    ja: H('パッチボリューム', 'このパッチの音量です（-12〜+12 dB）。パッチに保存されるので、パッチ間の音量差をそろえられます。'),
  },
  [P.MasterTune]: {
    en: H('Master Tune', 'Fine tuning of both tones, -100 to +100 cents.'),
    ja: H('マスターチューン', '両方のトーンの音程を微調整します（-100〜+100 セント）。'),
  },
  [P.MasterDynamicsSens]: {
    en: H('Dynamics Sensitivity', 'How much key velocity affects the envelopes of both tones, 0.00 to 1.00; it scales each envelope’s dynamics settings.'),
    ja: H('ダイナミクス感度', '鍵盤を弾く強さ（ベロシティ）が両方のトーンのエンベロープにどれだけ効くかです（0.00〜1.00）。各エンベロープのダイナミクス設定に掛かります。'),
  },
  [P.GlobalOversampling]: {
    en: H('Oversampling', 'Renders the voices at a multiple of the sample rate: cleaner high notes and resonance, more processor load.', [
      ['Off', 'The host’s sample rate.'],
      ['2x', 'Twice the sample rate.'],
      ['4x', 'Four times the sample rate.'],
    ]),
    ja: H('オーバーサンプリング', 'ボイスをサンプルレートの倍数で計算します。高音やレゾナンスがきれいになる代わりに、CPU 負荷が増えます。', [
      ['Off', 'ホストのサンプルレートのままです。'],
      ['2x', 'サンプルレートの 2 倍で計算します。'],
      ['4x', 'サンプルレートの 4 倍で計算します。'],
    ]),
  },
  [P.GlobalPolyphony]: {
    en: H('Polyphony', 'Number of voices each tone can play at once: 8, 12, 16, 20 or 24. More voices need more processor power.'),
    ja: H('同時発音数', '各トーンが同時に鳴らせるボイスの数です（8／12／16／20／24）。多いほど CPU 負荷が増えます。'),
  },
  [P.EffectChainLock]: {
    en: H('Effect Lock', 'While on, loading a patch keeps the current effect chain instead of the patch’s own effects.'),
    ja: H('エフェクトロック', 'オンの間は、パッチを読み込んでもパッチのエフェクトに切り替えず、今のエフェクトチェーンを保ちます。'),
  },
};
