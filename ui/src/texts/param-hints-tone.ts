// Hints of the tone parameters (Upper indices; the Lower tone's controls show the same hint).
import { P } from '../params/param-ids';
import { MakeHint as H, type LocalizedHint } from './lang';

const kWaves = {
  en: [
    ['Triangle', 'Soft, few overtones.'],
    ['Sawtooth', 'Bright, all overtones.'],
    ['Pulse', 'Hollow; its width is set in the PWM section and can be modulated.'],
  ],
  ja: [
    ['Triangle', '倍音が少なく、やわらかい音。'],
    ['Sawtooth', 'すべての倍音を含む明るい音。'],
    ['Pulse', '中空感のある音。幅は PWM セクションで決まり、変調もできます。'],
  ],
} as const;

const kModModes = {
  en: [
    ['NRM', 'The VCO modulation moves this VCO’s pitch.'],
    ['OFF', 'This VCO is not modulated.'],
    ['INV', 'The modulation moves the pitch the opposite way.'],
  ],
  ja: [
    ['NRM', 'VCO モジュレーションでこの VCO のピッチが動きます。'],
    ['OFF', 'この VCO には変調がかかりません。'],
    ['INV', '逆向きにピッチが動きます。'],
  ],
} as const;

/** NRM and INV of a polarity switch: `en` says what moves, `ja` names the modulation. */
function Polarity(en: string, ja: string) {
  return {
    en: [
      ['NRM', `${en} in the normal direction.`],
      ['INV', `${en} in the opposite direction.`],
    ] as const,
    ja: [
      ['NRM', `${ja}を通常の向きにかけます。`],
      ['INV', `${ja}を逆の向きにかけます。`],
    ] as const,
  };
}
const kVcfEnvPolarity = Polarity('The envelope moves the cutoff', 'エンベロープ');
const kPwmPolarity = Polarity('The source moves the width', 'パルス幅の変調');
const kXModPolarity = Polarity('VCO-2 modulates VCO-1', 'クロスモジュレーション');

const kDynamicsSwitch = {
  en: [
    ['On', 'Velocity changes the envelope.'],
    ['Off', 'Velocity has no effect.'],
  ],
  ja: [
    ['On', 'ベロシティでエンベロープが変わります。'],
    ['Off', 'ベロシティは効きません。'],
  ],
} as const;

const kRangeKnob = {
  en: [
    ['Off', 'The footage switch sets the range.'],
    ['On', 'The semitone choice sets the range.'],
  ],
  ja: [
    ['Off', 'フィート切り替えで音域を決めます。'],
    ['On', '半音単位の選択で音域を決めます。'],
  ],
} as const;

function EnvTimes(env: 1 | 2) {
  const role = {
    en: env === 1 ? 'ENV-1 (pitch modulation, PWM, cross modulation, optionally the filter)' : 'ENV-2 (the amplifier, optionally the filter)',
    ja: env === 1 ? 'ENV-1（ピッチ変調、PWM、クロスモジュレーション、選べばフィルター）' : 'ENV-2（アンプ、選べばフィルター）',
  };
  // Both envelopes run their decay and release through the ENV-2 time tables.
  const decay = '7.5 to 19745 ms';
  const release = '9.8 to 19191 ms';
  return {
    attack: {
      en: H(`ENV-${env} Attack`, `Time ${role.en} takes to rise to its peak after a key is pressed, 2.5 to 20352 ms.`),
      ja: H(`ENV-${env} アタック`, `鍵盤を押してから ${role.ja} が最大まで上がる時間です（2.5〜20352 ms）。`),
    },
    decay: {
      en: H(`ENV-${env} Decay`, `Time ${role.en} takes to fall from its peak to the sustain level, ${decay}.`),
      ja: H(`ENV-${env} ディケイ`, `${role.ja} が最大からサステインのレベルまで下がる時間です（${decay.replace(' to ', '〜')}）。`),
    },
    sustain: {
      en: H(`ENV-${env} Sustain`, `Level ${role.en} holds while the key stays down, 0.00 to 1.00.`),
      ja: H(`ENV-${env} サステイン`, `鍵盤を押さえている間、${role.ja} が保つレベルです（0.00〜1.00）。`),
    },
    release: {
      en: H(`ENV-${env} Release`, `Time ${role.en} takes to fall to zero after the key is released, ${release}.`),
      ja: H(`ENV-${env} リリース`, `鍵盤を離してから ${role.ja} がゼロまで下がる時間です（${release.replace(' to ', '〜')}）。`),
    },
    keyFollow: {
      en: H(`ENV-${env} Key Follow`, 'Makes the envelope faster on higher keys, 0.00 (same on every key) to 1.00.'),
      ja: H(`ENV-${env} キーフォロー`, '高い鍵盤ほどエンベロープを速くします（0.00 ですべての鍵盤が同じ、最大 1.00）。'),
    },
    dynamics: {
      en: H(`ENV-${env} Dynamics`, 'Lets key velocity change this envelope, as set by Dynamics Time and Level.', kDynamicsSwitch.en),
      ja: H(`ENV-${env} ダイナミクス`, 'ベロシティでこのエンベロープを変化させます。変化の仕方はダイナミクスのタイムとレベルで決まります。', kDynamicsSwitch.ja),
    },
  };
}
const kEnv1 = EnvTimes(1);
const kEnv2 = EnvTimes(2);

export const kToneParamHints: Readonly<Record<number, LocalizedHint>> = {
  [P.VCO1Wave]: {
    en: H('VCO-1 Waveform', 'The waveform of VCO-1.', [...kWaves.en, ['Square', 'Hollow, odd overtones only; not affected by the pulse width.']]),
    ja: H('VCO-1 波形', 'VCO-1 の波形を選びます。', [...kWaves.ja, ['Square', '奇数倍音だけの中空感のある音。パルス幅の影響を受けません。']]),
  },
  [P.VCO2Wave]: {
    en: H('VCO-2 Waveform', 'The waveform of VCO-2.', [...kWaves.en, ['Noise', 'White noise, for wind, breath and percussive sounds.']]),
    ja: H('VCO-2 波形', 'VCO-2 の波形を選びます。', [...kWaves.ja, ['Noise', 'ホワイトノイズ。風や息、打楽器のような音に。']]),
  },
  [P.VCO1Range]: {
    en: H('VCO-1 Range', 'The octave of VCO-1 in organ footage: 32\' is lowest, 8\' is standard pitch, 2\' is highest.'),
    ja: H('VCO-1 レンジ', 'VCO-1 のオクターブをオルガンのフィート表記で選びます。32\' が最も低く、8\' が標準、2\' が最も高くなります。'),
  },
  [P.VCO2Range]: {
    en: H('VCO-2 Range', 'The octave of VCO-2.', [
      ['LOW', 'Very low; the fine tune knob sweeps four octaves below 8\' in semitone steps.'],
      ["32'", 'Two octaves below standard pitch.'],
      ["16'", 'One octave below.'],
      ["8'", 'Standard pitch.'],
      ["4'", 'One octave above.'],
      ["2'", 'Two octaves above.'],
      ['HI', 'Very high; the fine tune knob sets the pitch up to six octaves above 8\'.'],
    ]),
    ja: H('VCO-2 レンジ', 'VCO-2 のオクターブを選びます。', [
      ['LOW', 'ごく低い音域。ファインチューンで 8\' の 4 オクターブ下までを半音単位で動かします。'],
      ["32'", '標準より 2 オクターブ下。'],
      ["16'", '1 オクターブ下。'],
      ["8'", '標準の音程。'],
      ["4'", '1 オクターブ上。'],
      ["2'", '2 オクターブ上。'],
      ['HI', 'ごく高い音域。ファインチューンで 8\' の最大 6 オクターブ上まで音程を決めます。'],
    ]),
  },
  [P.VCO1RangeKnob]: {
    en: H('VCO-1 Semitone Range', 'Chooses how the range of VCO-1 is set.', kRangeKnob.en),
    ja: H('VCO-1 半音レンジ', 'VCO-1 の音域の決め方を選びます。', kRangeKnob.ja),
  },
  [P.VCO2RangeKnob]: {
    en: H('VCO-2 Semitone Range', 'Chooses how the range of VCO-2 is set.', kRangeKnob.en),
    ja: H('VCO-2 半音レンジ', 'VCO-2 の音域の決め方を選びます。', kRangeKnob.ja),
  },
  [P.VCO1RangeSemi]: {
    en: H('VCO-1 Semitone', 'The pitch of VCO-1 in semitones from 32\'C to 2\'C (four octaves), used while the semitone range is on; 8\'C is standard pitch.'),
    ja: H('VCO-1 半音', '半音レンジがオンのときの VCO-1 の音程です。32\'C〜2\'C の 4 オクターブを半音単位で選び、8\'C が標準です。'),
  },
  [P.VCO2RangeSemi]: {
    en: H('VCO-2 Semitone', 'The pitch of VCO-2 in semitones from 32\'C to 2\'C (four octaves), used while the semitone range is on; 8\'C is standard pitch.'),
    ja: H('VCO-2 半音', '半音レンジがオンのときの VCO-2 の音程です。32\'C〜2\'C の 4 オクターブを半音単位で選び、8\'C が標準です。'),
  },
  [P.VCO2FineTune]: {
    en: H('VCO-2 Fine Tune', [
      'Detunes VCO-2 against VCO-1 by up to ±49.9 cents, for a thicker sound.',
      'In the LOW and HI ranges it sets the pitch of VCO-2 instead.',
    ]),
    ja: H('VCO-2 ファインチューン', [
      'VCO-2 を VCO-1 に対して最大 ±49.9 セントずらし、音に厚みを出します。',
      'LOW と HI のレンジでは、代わりに VCO-2 の音程を決めます。',
    ]),
  },
  [P.VCO1ModMode]: {
    en: H('VCO-1 Modulation', 'Whether the VCO modulation (LFO-1 and ENV-1) moves the pitch of VCO-1.', kModModes.en),
    ja: H('VCO-1 モジュレーション', 'VCO モジュレーション（LFO-1 と ENV-1）を VCO-1 のピッチにかけるかどうかです。', kModModes.ja),
  },
  [P.VCO2ModMode]: {
    en: H('VCO-2 Modulation', 'Whether the VCO modulation (LFO-1 and ENV-1) moves the pitch of VCO-2.', kModModes.en),
    ja: H('VCO-2 モジュレーション', 'VCO モジュレーション（LFO-1 と ENV-1）を VCO-2 のピッチにかけるかどうかです。', kModModes.ja),
  },
  [P.VCOModLFOAmount]: {
    en: H('VCO Modulation by LFO', 'Depth of LFO-1 on the VCO pitch, 0 to 61 semitones (st); small amounts give vibrato.'),
    ja: H('VCO モジュレーション（LFO）', 'LFO-1 で VCO のピッチを揺らす深さです（0〜61 半音）。少しかけるとビブラートになります。'),
  },
  [P.VCOModEnv1Amount]: {
    en: H('VCO Modulation by ENV-1', 'Depth of ENV-1 on the VCO pitch, 0 to 24.06 semitones (st), for pitch sweeps at the start of a note.'),
    ja: H('VCO モジュレーション（ENV-1）', 'ENV-1 で VCO のピッチを動かす深さです（0〜24.06 半音）。音の出だしのピッチの変化に使います。'),
  },
  [P.VCOKeyFollow]: {
    en: H('VCO Key Follow', 'How closely the VCO chosen by Key Follow Select tracks the keyboard, 0.00 (same pitch on every key) to 1.00 (normal).'),
    ja: H('VCO キーフォロー', 'キーフォロー選択で選んだ VCO が鍵盤にどれだけ追従するかです（0.00 でどの鍵盤も同じ音程、1.00 で通常）。'),
  },
  [P.VCOKeyFollowSel]: {
    en: H('Key Follow Select', 'Which VCO the key follow amount applies to.', [
      ['VCO-1', 'VCO-1 follows the keyboard by the key follow amount.'],
      ['OFF', 'Both VCOs follow the keyboard fully.'],
      ['VCO-2', 'VCO-2 follows the keyboard by the key follow amount.'],
    ]),
    ja: H('キーフォロー選択', 'キーフォローの量をどちらの VCO にかけるかを選びます。', [
      ['VCO-1', 'VCO-1 がキーフォローの量だけ鍵盤に追従します。'],
      ['OFF', '両方の VCO が鍵盤に完全に追従します。'],
      ['VCO-2', 'VCO-2 がキーフォローの量だけ鍵盤に追従します。'],
    ]),
  },
  [P.VCOSync]: {
    en: H('VCO Sync', 'Hard sync: one VCO restarts the other’s cycle, for biting, vocal tones.', [
      ['Off', 'The VCOs run freely.'],
      ['1→2', 'VCO-1 restarts VCO-2.'],
      ['2→1', 'VCO-2 restarts VCO-1.'],
    ]),
    ja: H('VCO シンク', 'ハードシンク：片方の VCO がもう片方の波形を周期ごとにリセットし、鋭く声のような音を作ります。', [
      ['Off', 'VCO は独立して動きます。'],
      ['1→2', 'VCO-1 が VCO-2 をリセットします。'],
      ['2→1', 'VCO-2 が VCO-1 をリセットします。'],
    ]),
  },
  [P.VCOMix]: {
    en: H('VCO Mix', 'The balance of VCO-1 and VCO-2, 0.00 (VCO-1 only) to 1.00 (VCO-2 only).'),
    ja: H('VCO ミックス', 'VCO-1 と VCO-2 の音量バランスです（0.00 で VCO-1 のみ、1.00 で VCO-2 のみ）。'),
  },
  [P.HPFCutoff]: {
    en: H('HPF Cutoff', 'The high-pass filter removes lows below this frequency, 20 Hz to 1.55 kHz; raise it to thin the sound.'),
    ja: H('HPF カットオフ', 'ハイパスフィルターがこの周波数より下の低音を削ります（20 Hz〜1.55 kHz）。上げると音が細くなります。'),
  },
  [P.VCFCutoff]: {
    en: H('VCF Cutoff', 'The low-pass filter lets through what lies below this frequency, 5 Hz to 30 kHz. Lower it for a darker sound.'),
    ja: H('VCF カットオフ', 'ローパスフィルターがこの周波数より下を通します（5 Hz〜30 kHz）。下げるほど暗い音になります。'),
  },
  [P.VCFResonance]: {
    en: H('VCF Resonance', 'Emphasis at the cutoff frequency, 0.00 to 1.00; near the top the filter sings on its own.'),
    ja: H('VCF レゾナンス', 'カットオフ周波数付近を強調します（0.00〜1.00）。最大近くではフィルターが自己発振します。'),
  },
  [P.VCFEnvSelect]: {
    en: H('VCF Envelope Select', 'Which envelope moves the filter cutoff.', [
      ['ENV-1', 'Envelope 1.'],
      ['ENV-2', 'Envelope 2, which also shapes the volume.'],
    ]),
    ja: H('VCF エンベロープ選択', 'フィルターのカットオフを動かすエンベロープを選びます。', [
      ['ENV-1', 'エンベロープ 1。'],
      ['ENV-2', '音量も決めているエンベロープ 2。'],
    ]),
  },
  [P.VCFEnvPolarity]: {
    en: H('VCF Envelope Polarity', 'The direction the envelope moves the cutoff.', kVcfEnvPolarity.en),
    ja: H('VCF エンベロープ極性', 'エンベロープでカットオフを動かす向きです。', kVcfEnvPolarity.ja),
  },
  [P.VCFEnvAmount]: {
    en: H('VCF Envelope Amount', 'How far the envelope moves the cutoff, 0.00 to 1.00 (up to about nine octaves).'),
    ja: H('VCF エンベロープ量', 'エンベロープでカットオフを動かす幅です（0.00〜1.00、最大で約 9 オクターブ）。'),
  },
  [P.VCFLFOAmount]: {
    en: H('VCF LFO Amount', 'How far LFO-1 sweeps the cutoff, 0.00 to 1.00 (up to about 5.7 octaves), for wah and growl.'),
    ja: H('VCF LFO 量', 'LFO-1 でカットオフを揺らす幅です（0.00〜1.00、最大で約 5.7 オクターブ）。ワウやうなりのような効果に。'),
  },
  [P.VCFKeyFollow]: {
    en: H('VCF Key Follow', 'How much the cutoff rises on higher keys, 0.00 (fixed) to 1.00 (one octave per octave), so high notes keep their brightness.'),
    ja: H('VCF キーフォロー', '高い鍵盤ほどカットオフを上げる量です（0.00 で固定、1.00 で 1 オクターブごとに 1 オクターブ）。高音でも明るさを保てます。'),
  },
  [P.PulseWidth]: {
    en: H('Pulse Width', 'The width of the pulse wave, 50 % (square) down to 0 % (thinnest); the sound gets thinner and more nasal.'),
    ja: H('パルス幅', 'パルス波の幅です（50 % で矩形波、0 % で最も細い）。細くするほど鼻にかかった薄い音になります。'),
  },
  [P.PWMAmount]: {
    en: H('PWM Amount', 'How far the PWM source moves the pulse width, 0.00 to 0.95; with LFO-1 it gives a chorus-like shimmer.'),
    ja: H('PWM 量', 'PWM ソースでパルス幅を動かす量です（0.00〜0.95）。LFO-1 を使うとコーラスのような揺らぎになります。'),
  },
  [P.PWMSource]: {
    en: H('PWM Source', 'What moves the pulse width.', [
      ['ENV-1', 'Envelope 1.'],
      ['LFO-1', 'LFO-1, a cyclic sweep.'],
      ['KBD', 'The key played: wider or narrower across the keyboard.'],
    ]),
    ja: H('PWM ソース', 'パルス幅を動かすものを選びます。', [
      ['ENV-1', 'エンベロープ 1。'],
      ['LFO-1', 'LFO-1 による周期的な変化。'],
      ['KBD', '弾いた鍵盤の位置。鍵盤の高さに応じて幅が変わります。'],
    ]),
  },
  [P.PWMPolarity]: {
    en: H('PWM Polarity', 'The direction the source moves the pulse width.', kPwmPolarity.en),
    ja: H('PWM 極性', 'ソースでパルス幅を動かす向きです。', kPwmPolarity.ja),
  },
  [P.XModManual]: {
    en: H('Cross Modulation', 'VCO-2 modulates the frequency of VCO-1, 0.00 to 1.00, for metallic and bell-like tones.'),
    ja: H('クロスモジュレーション', 'VCO-2 で VCO-1 の周波数を変調します（0.00〜1.00）。金属的な音や鐘のような音になります。'),
  },
  [P.XModEnv1Amount]: {
    en: H('Cross Modulation by ENV-1', 'Adds cross modulation that follows ENV-1, 0.00 to 1.00, so the metallic edge can fade with the envelope.'),
    ja: H('クロスモジュレーション（ENV-1）', 'ENV-1 に従ってクロスモジュレーションを加えます（0.00〜1.00）。金属的な響きをエンベロープで変化させられます。'),
  },
  [P.XModPolarity]: {
    en: H('Cross Modulation Polarity', 'The direction of the cross modulation.', kXModPolarity.en),
    ja: H('クロスモジュレーション極性', 'クロスモジュレーションの向きです。', kXModPolarity.ja),
  },
  [P.VCALevel]: {
    en: H('VCA Level', 'The output level of the tone, 0.04 to 1.00.'),
    ja: H('VCA レベル', 'トーンの出力レベルです（0.04〜1.00）。'),
  },
  [P.VCALFOAmount]: {
    en: H('VCA LFO Amount', 'How much LFO-1 varies the volume, 0.00 to 0.96, for tremolo.'),
    ja: H('VCA LFO 量', 'LFO-1 で音量を揺らす深さです（0.00〜0.96）。トレモロになります。'),
  },
  [P.EGReset]: {
    en: H('Envelope Reset', 'How the envelopes start when a sounding voice plays a new note.', [
      ['On', 'They fade quickly and start again from zero: every note has a fresh attack.'],
      ['Off', 'They rise again from where they are: smoother repeated notes.'],
    ]),
    ja: H('エンベロープリセット', '鳴っているボイスで次の音を弾いたときのエンベロープの始まり方です。', [
      ['On', 'すばやく下げてからゼロで始め直します。毎回はっきりしたアタックになります。'],
      ['Off', '今のレベルから立ち上がり直します。連打がなめらかになります。'],
    ]),
  },
  [P.Env1DynamicsOn]: kEnv1.dynamics,
  [P.Env2DynamicsOn]: kEnv2.dynamics,
  [P.Env1Attack]: kEnv1.attack,
  [P.Env1Decay]: kEnv1.decay,
  [P.Env1Sustain]: kEnv1.sustain,
  [P.Env1Release]: kEnv1.release,
  [P.Env1KeyFollow]: kEnv1.keyFollow,
  [P.Env2Attack]: kEnv2.attack,
  [P.Env2Decay]: kEnv2.decay,
  [P.Env2Sustain]: kEnv2.sustain,
  [P.Env2Release]: kEnv2.release,
  [P.Env2KeyFollow]: kEnv2.keyFollow,
  [P.DynamicsTime]: {
    en: H('Dynamics Time', 'How much key velocity changes the attack time, 0.00 to 1.00: harder playing gives a quicker attack.'),
    ja: H('ダイナミクスタイム', 'ベロシティでアタックの時間を変える度合いです（0.00〜1.00）。強く弾くほどアタックが速くなります。'),
  },
  [P.DynamicsLevel]: {
    en: H('Dynamics Level', 'How much key velocity changes the envelope level and decay, 0.00 to 1.00: harder playing is louder and brighter.'),
    ja: H('ダイナミクスレベル', 'ベロシティでエンベロープのレベルとディケイを変える度合いです（0.00〜1.00）。強く弾くほど大きく明るくなります。'),
  },
  [P.LFO1Rate]: {
    en: H('LFO-1 Rate', 'Speed of LFO-1, 0.02 to 65.11 Hz (or a note length while synced to the tempo).'),
    ja: H('LFO-1 レート', 'LFO-1 の速さです（0.02〜65.11 Hz。テンポ同期中は音符の長さで決まります）。'),
  },
  [P.LFO1Wave]: {
    en: H('LFO-1 Waveform', 'The shape of LFO-1.', [
      ['Triangle', 'Smooth up and down.'],
      ['Saw Up', 'Rises, then drops.'],
      ['Saw Down', 'Drops, then rises.'],
      ['Square', 'Jumps between two values, for trills.'],
      ['Random', 'A new random value each cycle (sample and hold).'],
    ]),
    ja: H('LFO-1 波形', 'LFO-1 の波形を選びます。', [
      ['Triangle', 'なめらかに上下します。'],
      ['Saw Up', '上がってから一気に下がります。'],
      ['Saw Down', '下がってから一気に上がります。'],
      ['Square', '2 つの値を行き来します。トリルに。'],
      ['Random', '周期ごとにランダムな値に変わります（サンプル＆ホールド）。'],
    ]),
  },
  [P.LFO1Delay]: {
    en: H('LFO-1 Delay', 'Time after a key is pressed before LFO-1’s effect on pitch and filter fades in, 0 to 3955 ms.'),
    ja: H('LFO-1 ディレイ', '鍵盤を押してから LFO-1 のピッチやフィルターへの効果がかかり始めるまでの時間です（0〜3955 ms）。'),
  },
};
