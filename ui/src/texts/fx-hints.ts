// Hints of the effect knobs, keyed "fx." + effect + "." + knob as the effect catalog names
// them. Ranges and units are those the effect panel shows.
import { MakeHint as H, type LocalizedHint } from './lang';

const kMixEn = (what: string) => H('Mix', `Balance of the dry signal and ${what}, 0 to 100 %.`);
const kMixJa = (what: string) => H('ミックス', `原音と${what}のバランスです（0〜100 %）。`);
const kWidthEn = H('Width', 'Stereo width of the effect, 0 to 200 %: 0 % is mono, 100 % as designed, 200 % extra wide.');
const kWidthJa = H('ワイド', 'エフェクトのステレオの広がりです（0〜200 %）。0 % でモノ、100 % で標準、200 % でさらに広くなります。');
const kStereoEn = (mono: string, other: string, otherText: string) =>
  H('Stereo', 'How the effect spreads across the two channels.', [
    [mono, 'The same on both channels.'],
    [other, otherText],
  ]);

export const kFxHints = {
  // Synth Chorus
  'fx.synthChorus.model': {
    en: H('Model', 'The character of the ensemble chorus.', [
      ['60', 'Warmer and darker.'],
      ['106', 'Brighter and a little wider.'],
    ]),
    ja: H('モデル', 'アンサンブルコーラスのキャラクターを選びます。', [
      ['60', '温かく落ち着いた音。'],
      ['106', '明るく、少し広がりのある音。'],
    ]),
  },
  'fx.synthChorus.mode': {
    en: H('Mode', 'The speed and depth of the chorus.', [
      ['I', 'Slow and gentle.'],
      ['II', 'Faster and deeper.'],
      ['I+II', 'A quick, shimmering vibrato.'],
    ]),
    ja: H('モード', 'コーラスの速さと深さを選びます。', [
      ['I', 'ゆっくり穏やかに揺れます。'],
      ['II', 'より速く、深く揺れます。'],
      ['I+II', '細かくきらめくような揺れ。'],
    ]),
  },
  'fx.synthChorus.width': { en: kWidthEn, ja: kWidthJa },
  'fx.synthChorus.amount': {
    en: H('Amount', 'Level of the chorus against the direct sound, 0 to 100 %.'),
    ja: H('アマウント', '原音に対するコーラスの量です（0〜100 %）。'),
  },
  // Studio Chorus
  'fx.studioChorus.mode': {
    en: H('Mode', 'Four chorus settings, from subtle (1) to deep and lush (4).'),
    ja: H('モード', '4 種類のコーラス設定です。1 は控えめ、4 は深く豊かな揺れになります。'),
  },
  'fx.studioChorus.width': { en: kWidthEn, ja: kWidthJa },
  // Pitch Chorus
  'fx.pitchChorus.pitchA': {
    en: H('Pitch A', 'Detune of voice A, -50 to +50 cents.'),
    ja: H('ピッチ A', 'ボイス A のピッチのずれです（-50〜+50 セント）。'),
  },
  'fx.pitchChorus.pitchB': {
    en: H('Pitch B', 'Detune of voice B, -50 to +50 cents; set it opposite to A for a wide double.'),
    ja: H('ピッチ B', 'ボイス B のピッチのずれです（-50〜+50 セント）。A と逆向きにすると広がりのあるダブリングになります。'),
  },
  'fx.pitchChorus.delayA': {
    en: H('Delay A', 'Delay of voice A, 0 to 500 ms.'),
    ja: H('ディレイ A', 'ボイス A の遅れ時間です（0〜500 ms）。'),
  },
  'fx.pitchChorus.delayB': {
    en: H('Delay B', 'Delay of voice B, 0 to 500 ms.'),
    ja: H('ディレイ B', 'ボイス B の遅れ時間です（0〜500 ms）。'),
  },
  'fx.pitchChorus.modDepth': {
    en: H('Modulation Depth', 'How much the two voices waver, 0 to 100 %.'),
    ja: H('モジュレーションデプス', '2 つのボイスを揺らす深さです（0〜100 %）。'),
  },
  'fx.pitchChorus.modRate': {
    en: H('Modulation Rate', 'Speed of the wavering, 0.05 to 6 Hz.'),
    ja: H('モジュレーションレート', '揺れの速さです（0.05〜6 Hz）。'),
  },
  'fx.pitchChorus.feedback': {
    en: H('Feedback', 'How much of the shifted voices is fed back, 0 to 100 %, for cascading echoes.'),
    ja: H('フィードバック', 'ずらした音を入力へ戻す量です（0〜100 %）。繰り返しが重なっていきます。'),
  },
  'fx.pitchChorus.mix': { en: kMixEn('the shifted voices'), ja: kMixJa('ずらした音') },
  // Digital Chorus
  'fx.digitalChorus.rate': {
    en: H('Rate', 'Speed of the chorus movement, 0.05 to 6 Hz.'),
    ja: H('レート', 'コーラスの揺れの速さです（0.05〜6 Hz）。'),
  },
  'fx.digitalChorus.depth': {
    en: H('Depth', 'Depth of the chorus movement, 0 to 100 %.'),
    ja: H('デプス', 'コーラスの揺れの深さです（0〜100 %）。'),
  },
  'fx.digitalChorus.voices': {
    en: H('Voices', 'Number of chorus voices per channel, 1 to 4; more voices sound denser.'),
    ja: H('ボイス数', 'チャンネルごとのコーラスのボイス数です（1〜4）。多いほど厚みが出ます。'),
  },
  'fx.digitalChorus.detune': {
    en: H('Detune', 'How differently the voices move, 0 to 100 %, so they do not sway in step.'),
    ja: H('デチューン', 'ボイスごとの揺れ方の違いです（0〜100 %）。揃って揺れないようにします。'),
  },
  'fx.digitalChorus.width': { en: kWidthEn, ja: kWidthJa },
  'fx.digitalChorus.feedback': {
    en: H('Feedback', 'Amount fed back through the chorus lines, 0 to 100 %, for a metallic, flanging edge.'),
    ja: H('フィードバック', 'コーラスの出力を入力へ戻す量です（0〜100 %）。金属的でフランジャーのような響きが加わります。'),
  },
  'fx.digitalChorus.mix': { en: kMixEn('the chorus'), ja: kMixJa('コーラス音') },
  // Delay
  'fx.delay.mode': {
    en: H('Mode', 'How the delay time is set.', [
      ['Sync', 'A note length following the host tempo.'],
      ['Free', 'A time in milliseconds.'],
    ]),
    ja: H('モード', 'ディレイタイムの決め方を選びます。', [
      ['Sync', 'ホストのテンポに合わせた音符の長さ。'],
      ['Free', 'ミリ秒で指定する時間。'],
    ]),
  },
  'fx.delay.timeSync': {
    en: H('Time', 'The delay time as a note length, 1/64 to 1/2, following the host tempo.'),
    ja: H('タイム', 'ディレイタイムを、ホストのテンポに合わせた音符の長さで指定します（1/64〜1/2）。'),
  },
  'fx.delay.timeFree': {
    en: H('Time', 'The delay time, 1 to 2000 ms.'),
    ja: H('タイム', 'ディレイタイムです（1〜2000 ms）。'),
  },
  'fx.delay.stereo': {
    en: kStereoEn('Mono', 'Ping-Pong', 'Echoes bounce between left and right.'),
    ja: H('ステレオ', '残響音の左右への振り分け方です。', [
      ['Mono', '左右に同じ残響音。'],
      ['Ping-Pong', '残響音が左右に交互に跳ね返ります。'],
    ]),
  },
  'fx.delay.feedback': {
    en: H('Feedback', 'How much of each echo returns, 0 to 95 %: more repeats, longer tail.'),
    ja: H('フィードバック', '残響音を入力へ戻す量です（0〜95 %）。多いほど繰り返しが長く続きます。'),
  },
  'fx.delay.tone': {
    en: H('Tone', 'Treble of the repeats, 500 Hz to 18 kHz; lower it for darker, tape-like echoes.'),
    ja: H('トーン', '繰り返し音の高域です（500 Hz〜18 kHz）。下げるとテープのような暗めのエコーになります。'),
  },
  'fx.delay.width': { en: kWidthEn, ja: kWidthJa },
  'fx.delay.mix': { en: kMixEn('the echoes'), ja: kMixJa('残響音') },
  // Phaser
  'fx.phaser.rate': {
    en: H('Rate', 'Speed of the sweep, 0.05 to 10 Hz.'),
    ja: H('レート', 'スイープの速さです（0.05〜10 Hz）。'),
  },
  'fx.phaser.depth': {
    en: H('Depth', 'How wide the notches sweep, 0 to 100 %.'),
    ja: H('デプス', 'ノッチが動く幅です（0〜100 %）。'),
  },
  'fx.phaser.feedback': {
    en: H('Feedback', 'Resonance of the phaser, 0 to 97 %, for a sharper, more vocal sweep.'),
    ja: H('フィードバック', 'フェイザーの共鳴の強さです（0〜97 %）。上げるとくせの強い、声のようなスイープになります。'),
  },
  'fx.phaser.stages': {
    en: H('Stages', 'Number of phase stages: 4, 6, 8 or 12. More stages give more notches.'),
    ja: H('ステージ数', '位相をずらす段数です（4／6／8／12）。多いほどノッチが増えます。'),
  },
  'fx.phaser.center': {
    en: H('Center', 'The frequency the sweep moves around, 200 Hz to 4 kHz.'),
    ja: H('センター', 'スイープの中心になる周波数です（200 Hz〜4 kHz）。'),
  },
  'fx.phaser.stereo': {
    en: kStereoEn('Mono', 'Stereo', 'The two channels sweep out of step, for movement across the field.'),
    ja: H('ステレオ', '左右のスイープの関係です。', [
      ['Mono', '左右が同じように動きます。'],
      ['Stereo', '左右をずらして動かし、音が左右に揺れ動きます。'],
    ]),
  },
  'fx.phaser.mix': { en: kMixEn('the phased signal'), ja: kMixJa('フェイザー音') },
  'fx.phaser.sharp': {
    en: H('Sharpness', 'How narrow and pronounced the notches are, 0.50 to 4.00.'),
    ja: H('シャープネス', 'ノッチの鋭さです（0.50〜4.00）。上げるほど細く、はっきりしたノッチになります。'),
  },
  // Flanger
  'fx.flanger.rate': {
    en: H('Rate', 'Speed of the sweep, 0.05 to 8 Hz.'),
    ja: H('レート', 'スイープの速さです（0.05〜8 Hz）。'),
  },
  'fx.flanger.depth': {
    en: H('Depth', 'How far the delay sweeps around the manual time, 0 to 100 %.'),
    ja: H('デプス', 'マニュアルの時間を中心にディレイを動かす幅です（0〜100 %）。'),
  },
  'fx.flanger.feedback': {
    en: H('Feedback', 'Resonance of the flanger, 0 to 97 %, for a ringing, jet-like sweep.'),
    ja: H('フィードバック', 'フランジャーの共鳴の強さです（0〜97 %）。上げるとジェット機のような響きになります。'),
  },
  'fx.flanger.manual': {
    en: H('Manual', 'The centre delay time, 0.50 to 12.00 ms; it sets the pitch of the flanging.'),
    ja: H('マニュアル', '中心となるディレイタイムです（0.50〜12.00 ms）。フランジングの音程感が決まります。'),
  },
  'fx.flanger.stereo': {
    en: kStereoEn('Mono', 'Stereo', 'The two channels sweep out of step.'),
    ja: H('ステレオ', '左右のスイープの関係です。', [
      ['Mono', '左右が同じように動きます。'],
      ['Stereo', '左右をずらして動かします。'],
    ]),
  },
  'fx.flanger.mix': { en: kMixEn('the flanged signal'), ja: kMixJa('フランジャー音') },
  'fx.flanger.color': {
    en: H('Color', 'Polarity of the flanged signal.', [
      ['Normal', 'Full, ringing peaks.'],
      ['Inv', 'Hollow, thinner sound.'],
    ]),
    ja: H('カラー', 'フランジャー音の極性です。', [
      ['Normal', '厚みのある響き。'],
      ['Inv', 'くぼんだ、細めの響き。'],
    ]),
  },
  'fx.flanger.tzf': {
    en: H('Through-Zero', 'Through-zero flanging: the sweep passes the direct sound for the deep cancellation of tape flanging.', [
      ['Off', 'Classic flanging.'],
      ['On', 'Through-zero flanging.'],
    ]),
    ja: H('スルーゼロ', 'スルーゼロ・フランジング：スイープが原音の位置を通り過ぎ、テープフランジングのような深い打ち消し合いが生まれます。', [
      ['Off', '通常のフランジング。'],
      ['On', 'スルーゼロ・フランジング。'],
    ]),
  },
  // EQ
  'fx.eq3band.lowGain': {
    en: H('Low Gain', 'Boost or cut of the low band, -36 to +12 dB.'),
    ja: H('ローゲイン', '低域の増減です（-36〜+12 dB）。'),
  },
  'fx.eq3band.lowFreq': {
    en: H('Low Frequency', 'Corner frequency of the low band, 50 to 500 Hz.'),
    ja: H('ロー周波数', '低域の境目の周波数です（50〜500 Hz）。'),
  },
  'fx.eq3band.midGain': {
    en: H('Mid Gain', 'Boost or cut of the mid band, -36 to +12 dB.'),
    ja: H('ミッドゲイン', '中域の増減です（-36〜+12 dB）。'),
  },
  'fx.eq3band.midFreq': {
    en: H('Mid Frequency', 'Centre frequency of the mid band, 200 Hz to 5 kHz.'),
    ja: H('ミッド周波数', '中域の中心周波数です（200 Hz〜5 kHz）。'),
  },
  'fx.eq3band.highGain': {
    en: H('High Gain', 'Boost or cut of the high band, -36 to +12 dB.'),
    ja: H('ハイゲイン', '高域の増減です（-36〜+12 dB）。'),
  },
  'fx.eq3band.highFreq': {
    en: H('High Frequency', 'Corner frequency of the high band, 2 to 12 kHz.'),
    ja: H('ハイ周波数', '高域の境目の周波数です（2〜12 kHz）。'),
  },
  'fx.compressor.mode': {
    en: H('Mode', 'The character of the compressor.', [
      ['Clean', 'Transparent, precise control.'],
      ['Opto', 'Smooth; the release adapts to the material.'],
      ['FET', 'Punchy, with a touch of saturation.'],
      ['Vari-Mu', 'A wide soft knee and gentle saturation that glue a mix together.'],
    ]),
    ja: H('モード', 'コンプレッサーのキャラクターを選びます。', [
      ['Clean', '色付けの少ない、正確な動作。'],
      ['Opto', 'なめらかな動作。リリースが音に合わせて変わります。'],
      ['FET', 'パンチがあり、わずかに歪みが加わります。'],
      ['Vari-Mu', '広いソフトニーと穏やかな歪みで、音をまとめます。'],
    ]),
  },
  'fx.compressor.thresh': {
    en: H('Threshold', 'Level above which the sound is compressed, -60 to 0 dB.'),
    ja: H('スレッショルド', 'これを超えた音が圧縮されるレベルです（-60〜0 dB）。'),
  },
  'fx.compressor.ratio': {
    en: H('Ratio', 'How strongly levels above the threshold are reduced, 1:1 (none) to 20:1.'),
    ja: H('レシオ', 'スレッショルドを超えた分をどれだけ抑えるかです（1:1 で圧縮なし〜20:1）。'),
  },
  'fx.compressor.knee': {
    en: H('Knee', 'How gradually compression sets in around the threshold, 0 to 24 dB.'),
    ja: H('ニー', 'スレッショルド付近で圧縮がかかり始める緩やかさです（0〜24 dB）。'),
  },
  'fx.compressor.attack': {
    en: H('Attack', 'How fast the compressor reacts, 0.1 to 200 ms; slower lets the start of notes through.'),
    ja: H('アタック', '圧縮がかかるまでの速さです（0.1〜200 ms）。遅くすると音の立ち上がりが残ります。'),
  },
  'fx.compressor.release': {
    en: H('Release', 'How fast the compressor lets go, 5 to 1000 ms.'),
    ja: H('リリース', '圧縮が戻るまでの速さです（5〜1000 ms）。'),
  },
  'fx.compressor.mix': { en: kMixEn('the compressed signal (parallel compression)'), ja: kMixJa('圧縮した音（パラレルコンプレッション）') },
  'fx.distortion.algo': {
    en: H('Algorithm', 'The kind of distortion.', [
      ['Clip', 'Hard clipping: bright and aggressive.'],
      ['Overdrive', 'Soft, amp-like overdrive.'],
      ['Waveshaper', 'A gradual curve that keeps some bite even when driven hard.'],
      ['Tube', 'An uneven curve: warm, with even harmonics.'],
      ['Tape', 'Gentle, rounded saturation.'],
    ]),
    ja: H('アルゴリズム', '歪みの種類を選びます。', [
      ['Clip', 'ハードクリップ。明るく攻撃的な歪み。'],
      ['Overdrive', 'アンプのような、やわらかいオーバードライブ。'],
      ['Waveshaper', '強く入力しても芯の残る、なだらかなカーブ。'],
      ['Tube', '上下非対称のカーブで、偶数次倍音を含む温かい歪み。'],
      ['Tape', 'なめらかで丸みのある飽和感。'],
    ]),
  },
  'fx.distortion.drive': {
    en: H('Drive', 'How hard the signal is driven into the distortion, 0 to 36 dB.'),
    ja: H('ドライブ', '歪みにどれだけ強く入力するかです（0〜36 dB）。'),
  },
  'fx.distortion.output': {
    en: H('Output', 'Level after the distortion, -24 to +12 dB, to match the loudness.'),
    ja: H('アウトプット', '歪ませた後の音量です（-24〜+12 dB）。音量差をそろえるのに使います。'),
  },
  'fx.distortion.mix': { en: kMixEn('the distorted signal'), ja: kMixJa('歪ませた音') },
  'fx.reverb.mode': {
    en: H('Mode', 'The kind of space.', [
      ['Hall', 'A large concert hall.'],
      ['Plate', 'A bright, dense plate reverb.'],
      ['Room', 'A smaller room.'],
    ]),
    ja: H('モード', '響きの空間を選びます。', [
      ['Hall', '大きなコンサートホール。'],
      ['Plate', '明るく密度の高いプレートリバーブ。'],
      ['Room', '小さめの部屋。'],
    ]),
  },
  'fx.reverb.preDelay': {
    en: H('Pre-Delay', 'Gap before the reverb begins, 0 to 200 ms.'),
    ja: H('プリディレイ', '残響が始まるまでの間です（0〜200 ms）。'),
  },
  'fx.reverb.decay': {
    en: H('Decay', 'Length of the reverb tail, 0.3 to 10.0 s.'),
    ja: H('ディケイ', '残響の長さです（0.3〜10.0 秒）。'),
  },
  'fx.reverb.damping': {
    en: H('Damping', 'How fast the highs die away in the tail, 0 to 100 %.'),
    ja: H('ダンピング', '残響の中で高域が減衰する速さです（0〜100 %）。'),
  },
  'fx.reverb.diffusion': {
    en: H('Diffusion', 'Density of the early reflections, 0 to 100 %: low is grainy, high is smooth.'),
    ja: H('ディフュージョン', '反射音の密度です（0〜100 %）。低いと粒立ち、高いとなめらかになります。'),
  },
  'fx.reverb.tone': {
    en: H('Tone', 'Brightness of the reverb, 0 to 100 %.'),
    ja: H('トーン', '残響の明るさです（0〜100 %）。'),
  },
  'fx.reverb.width': { en: kWidthEn, ja: kWidthJa },
  'fx.reverb.mix': { en: kMixEn('the reverb'), ja: kMixJa('残響音') },
  'fx.arp.mode': {
    en: H('Mode', 'The order in which held notes are played.', [
      ['Up', 'Lowest to highest.'],
      ['Down', 'Highest to lowest.'],
      ['Up-Down', 'Up, then down again.'],
      ['Random', 'In random order.'],
      ['Played', 'In the order the keys were pressed.'],
      ['Chord', 'All held notes together on each step.'],
    ]),
    ja: H('モード', '押さえた音を鳴らす順番を選びます。', [
      ['Up', '低い音から高い音へ。'],
      ['Down', '高い音から低い音へ。'],
      ['Up-Down', '上がってから下がります。'],
      ['Random', 'ランダムな順番。'],
      ['Played', '鍵盤を押した順番。'],
      ['Chord', '押さえた音をステップごとに和音で鳴らします。'],
    ]),
  },
  'fx.arp.range': {
    en: H('Range', 'How many octaves the pattern climbs, 1 to 4.'),
    ja: H('レンジ', 'パターンが上がっていくオクターブ数です（1〜4）。'),
  },
  'fx.arp.rate': {
    en: H('Rate', 'Length of one step as a note length, 1/64 to 1/2, following the host tempo.'),
    ja: H('レート', '1 ステップの長さを、ホストのテンポに合わせた音符の長さで指定します（1/64〜1/2）。'),
  },
  'fx.arp.gate': {
    en: H('Gate', 'How long each note sounds, 5 to 100 % of a step.'),
    ja: H('ゲート', '1 つの音が鳴る長さで、ステップの 5〜100 % です。'),
  },
  'fx.arp.swing': {
    en: H('Swing', 'Delays every second step, 50 % (straight) to 75 % (strong shuffle).'),
    ja: H('スウィング', '2 ステップ目ごとを遅らせます（50 % でイーブン、75 % で強いシャッフル）。'),
  },
  'fx.arp.hold': {
    en: H('Hold', 'Keeps the pattern running after the keys are released.', [
      ['Off', 'The pattern stops when all keys are released.'],
      ['On', 'The pattern runs on; the next chord replaces it.'],
    ]),
    ja: H('ホールド', '鍵盤を離した後もパターンを鳴らし続けます。', [
      ['Off', 'すべての鍵盤を離すとパターンが止まります。'],
      ['On', 'パターンが続き、次に弾いた和音に置き換わります。'],
    ]),
  },
} as const satisfies Record<string, LocalizedHint>;
