import { describe, expect, it } from 'vitest';
import { DisplayRowOf } from '../params/display-rows';
import { P } from '../params/param-ids';
import { FindHint, HasHint, kParamHints, kStrings, kTopicHints, PlaceholderNames, Translate, type TextKey } from '.';
import { KeepUnitsTogether, type Hint } from './lang';

const kStringKeys = Object.keys(kStrings) as TextKey[];
const kHasCjk = /[\u3040-\u30ff\u4e00-\u9fff]/;
// The keys the editor's views use, grouped as they appear: effect chain and scope, module
// clipboard, MIDI learn, preset bar and tones, header, dialog buttons, SysEx, presets, MIDI ports.
const kPageKeys = `
    effectChainLockLocked effectChainLockUnlocked effectChainCopy effectChainPaste effectsMasterBypassTooltip
    fxPanelViewEffects fxPanelViewScope scopeModeTooltip scopeCyclesTooltip scopeEnvSecondsTooltip
    scopeSourceTooltip scopeWaveScaleTooltip scopeEnvScaleTooltip scopeHoldTooltip scopePlayNote scopeExpired
    moduleParamsCopy moduleParamsPaste clipboardCopyFailedTitle clipboardCopyFailedBody
    clipboardPasteFailedTitle clipboardReadFailedBody midiLearnEntryTooltip midiLearnSetDefaultTooltip
    midiLearnKnobModeTooltip knobModeJumpDesc knobModePickupDesc knobModeScalingDesc presetSaveAs presetLoad
    presetPrevInFolder presetNextInFolder presetPrevInScope presetNextInScope toneNavPrev toneNavNext
    toneLinked toneUnlinked expandTones collapseTones expandTonesUnavailable resize presetMenuPinOff
    presetMenuPinOn presetBrowserOpen presetBrowserScope presetBrowserTagEditHint presetBrowserRestoreHint
    presetBrowserOpenFolderHint flowOverlayToggleOn flowOverlayToggleOff manualTooltip manualOnline manualPdf
    fileDialogOpen
    dialogOk dialogCancel dialogSend dialogContinue sysexDumpErrorTitle sysexDumpErrorContent
    sysexImportErrorTitle sysexImportPayloadEmpty sysexImportNoDat sysexImportForeignManufacturer
    sysexImportNoDatInSysex sysexImportIprOnly sysexImportAprUnusable sysexImportDatUnusable
    sysexImportDecodeFailed sysexImportWriteFailed sysexImportCompleteTitle sysexImportCompleteContent
    sysexImportBatchFilesLine sysexImportBatchSubfolderNote sysexImportBatchSkippedHeader
    sysexImportBatchNothing sysexExportErrorTitle sysexExportEncodeFailed sysexExportFailedFallback
    sysexImportFailedFallback sysexExportCompleteTitle sysexExportCompleteContent sysexExportCurrentPatch
    sysexExportBankBuilder bankBuilderTitle bankBuilderDesc bankBuilderColPatch bankBuilderColTone
    bankBuilderInit bankBuilderDummy bankBuilderResetToInit bankBuilderCreate bankBuilderInitMissing
    sysexImportFromFile sysexImportFromHardware mksBulkDumpWaitingTitle mksBulkDumpWaitingContent
    mksBulkDumpReceivedTitle mksBulkDumpReceivedContent mksBulkDumpChoicePatchTone mksBulkDumpChoiceMid
    mksBulkDumpErrorTitle mksBulkDumpTimeoutMessage mksBulkDumpFailedFallback mksBulkDumpMidSaveCompleteTitle
    mksBulkDumpMidSaveCompleteContent sysexDumpFromCurrentPatch sysexDumpFromMidFile dumpMidFilePrepareTitle
    dumpMidFilePrepareContent dumpMidFileWaitingTitle dumpMidFileWaitingContent dumpMidFileSendingTitle
    dumpMidFileSendingContent dumpMidFileCompleteTitle dumpMidFileCompleteContent dumpMidFileErrorTitle
    dumpMidFileFailedFallback presetErrorTitle presetErrorFallback presetLibraryAccessErrorTitle
    presetLibraryAccessErrorBody presetLibraryAccessErrorMacSteps addMissingFactoryPresets
    factoryPresetsAdded factoryPresetsFailed midiPortMenuTooltip midiPortInLabel midiPortOutLabel
    midiPortNone midiPortNoDevices midiPortBusyTitle midiPortOpenFailed
`.split(/\s+/).filter(Boolean);
// Texts the editor's panels add beyond those: licences, value entry, learn overlay, strips.
const kPanelKeys = `
    licensesTooltip licensesTitle licensesIntro licensesPage licensesNative valueEntryPanelTooltip
    valueEntryRawTooltip valueEntrySet midiLearnClearTooltip midiLearnCcFieldLabel midiLearnResultSaved
    midiLearnResultLoaded midiLearnResultDefault midiLearnResultFailed perfBendTooltip perfModTooltip
    perfVolTooltip mks80NoOutput mks80NoInput mks80NoPorts
`.split(/\s+/).filter(Boolean);

describe('strings table', () => {
  it('holds the 134 keys and the panels\' own, each non-empty in both languages with the same placeholders', () => {
    expect(kPageKeys).toHaveLength(134);
    expect([...kStringKeys].sort()).toEqual([...kPageKeys, ...kPanelKeys].sort());
    for (const key of kStringKeys) {
      const { en, ja } = kStrings[key];
      expect(en.trim(), key).not.toBe('');
      expect(ja.trim(), key).not.toBe('');
      expect(PlaceholderNames(ja), key).toEqual(PlaceholderNames(en));
    }
  });

  it.each([
    ['presetBrowserScope', ['name']],
    ['sysexImportForeignManufacturer', ['ids']],
    ['sysexImportCompleteContent', ['p', 'patchDir']],
    ['sysexImportBatchFilesLine', ['count', 'done']],
    ['mksBulkDumpMidSaveCompleteContent', ['n', 'path']],
    ['dumpMidFileSendingContent', ['sent', 'total']],
    ['factoryPresetsFailed', ['detail']],
    ['presetLibraryAccessErrorBody', ['root']],
  ] as [TextKey, string[]][])('%s takes the placeholders %j', (key, names) => {
    expect(PlaceholderNames(kStrings[key].en)).toEqual(names);
  });

  it.each([
    ['clipboardCopyFailedTitle', "Couldn't copy"],
    ['midiPortOpenFailed', 'The port could not be selected because it is already in use.'],
    ['expandTonesUnavailable', 'Screen too short to expand — use the Upper / Lower tabs instead'],
    ['flowOverlayToggleOff', 'Signal flow overlay: OFF  (click to enable)'],
    ['factoryPresetsAdded', 'Added {count} files. Existing files were preserved.'],
    ['mksBulkDumpWaitingContent', 'Sent a bulk dump request (RQF) to MKS-80. Waiting for response…\n\nIf nothing arrives within 5 seconds, the request will time out.'],
    ['bankBuilderTitle', 'Bank Builder — MKS-80 8 bank (64 patches + 64 tones)'],
  ] as [TextKey, string][])('%s reads as the system states it', (key, text) => {
    expect(kStrings[key].en).toBe(text);
  });

  it('fills placeholders and keeps those without a value', () => {
    expect(Translate('factoryPresetsAdded', 'en', { count: 3 })).toBe('Added 3 files. Existing files were preserved.');
    expect(Translate('factoryPresetsAdded', 'en')).toContain('{count}');
    expect(Translate('factoryPresetsAdded', 'ja', { count: 3 })).toMatch(/^3 個/);
    expect(Translate('sysexImportCompleteContent', 'en', { p: 12 })).toBe('Wrote 12 patches.\nFolder: {patchDir}');
    expect(Translate('presetBrowserScope', 'en', { name: '{x}' })).toBe('The arrows step through: {x}');
  });

  it('writes the Japanese texts in Japanese', () => {
    const untranslated = kStringKeys.filter((k) => !kHasCjk.test(kStrings[k].ja) && kStrings[k].ja !== kStrings[k].en);
    expect(untranslated).toEqual([]);
    const same = kStringKeys.filter((k) => kStrings[k].ja === kStrings[k].en);
    expect(same.sort()).toEqual(['bankBuilderInit', 'dialogOk', 'midiPortInLabel', 'midiPortOutLabel']);
  });
});

function ExpectWellFormed(hint: Hint, where: string, japanese: boolean) {
  expect(hint.fullName.trim(), where).not.toBe('');
  expect(hint.description.length, where).toBeGreaterThan(0);
  for (const paragraph of hint.description) expect(paragraph.trim(), where).not.toBe('');
  if (japanese) expect(hint.description.join(''), where).toMatch(kHasCjk);
  for (const mode of hint.modes ?? []) {
    expect(mode.label.trim(), where).not.toBe('');
    expect(mode.desc.trim(), where).not.toBe('');
  }
}

describe('hints', () => {
  const kHinted = [
    'AssignMode', 'KeyMode', 'SplitPoint', 'Balance', 'HoldMode', 'VCO1BendMode', 'VCO2BendMode', 'LFO2Mode',
    'UnisonDetune', 'PortamentoTime', 'BendRange', 'OctaveShift', 'LFO2Rate', 'AftertouchSensitivity', 'StereoMode',
    'VCO1Wave', 'VCO2Wave', 'VCO1Range', 'VCO1RangeKnob', 'VCO1RangeSemi', 'VCO2Range', 'VCO2RangeKnob',
    'VCO2RangeSemi', 'VCO2FineTune', 'VCO1ModMode', 'VCO2ModMode', 'VCOModLFOAmount', 'VCOModEnv1Amount',
    'VCOKeyFollow', 'VCOKeyFollowSel', 'VCOSync', 'VCOMix', 'HPFCutoff', 'VCFCutoff', 'VCFResonance', 'VCFEnvSelect',
    'VCFEnvPolarity', 'VCFEnvAmount', 'VCFLFOAmount', 'VCFKeyFollow', 'PulseWidth', 'PWMAmount', 'PWMSource',
    'PWMPolarity', 'XModManual', 'XModEnv1Amount', 'XModPolarity', 'VCALevel', 'VCALFOAmount', 'EGReset',
    'Env1DynamicsOn', 'Env2DynamicsOn', 'Env1Attack', 'Env1Decay', 'Env1Sustain', 'Env1Release', 'Env1KeyFollow',
    'Env2Attack', 'Env2Decay', 'Env2Sustain', 'Env2Release', 'Env2KeyFollow', 'DynamicsTime', 'DynamicsLevel',
    'LFO1Rate', 'LFO1Wave', 'LFO1Delay', 'MasterVolume', 'MasterTune', 'MasterDynamicsSens', 'GlobalOversampling',
    'GlobalPolyphony', 'PatchVolume', 'EffectChainLock',
  ] as (keyof typeof P)[];

  const kFxKnobs: Record<string, string[]> = {
    synthChorus: ['model', 'mode', 'width', 'amount'],
    studioChorus: ['mode', 'width'],
    phaser: ['rate', 'depth', 'feedback', 'stages', 'center', 'stereo', 'mix', 'sharp'],
    flanger: ['rate', 'depth', 'feedback', 'manual', 'stereo', 'mix', 'color', 'tzf'],
    pitchChorus: ['pitchA', 'pitchB', 'delayA', 'delayB', 'modDepth', 'modRate', 'feedback', 'mix'],
    digitalChorus: ['rate', 'depth', 'voices', 'detune', 'width', 'feedback', 'mix'],
    delay: ['mode', 'timeSync', 'timeFree', 'stereo', 'feedback', 'tone', 'width', 'mix'],
    eq3band: ['lowGain', 'lowFreq', 'midGain', 'midFreq', 'highGain', 'highFreq'],
    reverb: ['mode', 'preDelay', 'decay', 'damping', 'diffusion', 'tone', 'width', 'mix'],
    distortion: ['algo', 'drive', 'output', 'mix'],
    compressor: ['mode', 'thresh', 'ratio', 'knee', 'attack', 'release', 'mix'],
    arp: ['mode', 'range', 'rate', 'gate', 'swing', 'hold'],
  };

  it('has the 74 parameter hints, keyed by Upper index', () => {
    expect(kHinted).toHaveLength(74);
    expect(Object.keys(kParamHints).map(Number).sort((a, b) => a - b)).toEqual(kHinted.map((n) => P[n]).sort((a, b) => a - b));
  });

  it('has the 79 topic hints: patch, sysex, the language switch and 76 effect knobs', () => {
    const fx = Object.entries(kFxKnobs).flatMap(([effect, knobs]) => knobs.map((k) => `fx.${effect}.${k}`));
    expect(fx).toHaveLength(76);
    expect(Object.keys(kTopicHints).sort()).toEqual(['hintLanguage', 'patch', 'sysex', ...fx].sort());
  });

  it('writes every hint in both languages, switch positions matching the switch', () => {
    for (const [index, hint] of Object.entries(kParamHints)) {
      ExpectWellFormed(hint.en, `${index} en`, false);
      ExpectWellFormed(hint.ja!, `${index} ja`, true);
      expect(hint.ja!.modes?.length, index).toBe(hint.en.modes?.length);
      const labels = DisplayRowOf(Number(index)).labels;
      if (hint.en.modes) expect(hint.en.modes.map((m) => m.label), index).toEqual(labels);
    }
    for (const [key, hint] of Object.entries(kTopicHints)) {
      ExpectWellFormed(hint.en, `${key} en`, false);
      ExpectWellFormed(hint.ja, `${key} ja`, true);
      expect(hint.ja.modes?.map((m) => m.label), key).toEqual(hint.en.modes?.map((m) => m.label));
    }
  });

  it('gives a Lower-tone control the hint of its Upper counterpart', () => {
    expect(FindHint(P.VCFCutoff + 49, 'ja')).toBe(FindHint(P.VCFCutoff, 'ja'));
    expect(FindHint(P.LowerAssignMode, 'en')).toBe(FindHint(P.AssignMode, 'en'));
    expect(FindHint(P.VCFCutoff, 'en')?.fullName).toBe('VCF Cutoff');
  });

  it('keeps a number and its unit on one line', () => {
    const cases: [string, string][] = [
      ['（0.05〜6 Hz）', '（0.05〜6\u00a0Hz）'],
      ['from 20 Hz to 1.55 kHz', 'from 20\u00a0Hz to 1.55\u00a0kHz'],
      ['0 to 100 %, 5 ms, 2 st', '0 to 100\u00a0%, 5\u00a0ms, 2\u00a0st'],
      ['Upper 1 / Lower 2, 3 seconds', 'Upper 1 / Lower 2, 3 seconds'],
    ];
    for (const [text, kept] of cases) expect(KeepUnitsTogether(text)).toBe(kept);
    // As the hints give them: no line may start with a unit.
    const ja = FindHint(P.LFO2Rate, 'ja')?.description.join('') ?? '';
    expect(ja).toContain('16\u00a0Hz');
    expect(ja).not.toMatch(/\d Hz/);
  });

  it('falls back to English and finds nothing for an unhinted control', () => {
    const saved = kParamHints[P.VCFResonance].ja;
    try {
      (kParamHints[P.VCFResonance] as { ja?: Hint }).ja = undefined;
      expect(FindHint(P.VCFResonance, 'ja')).toBe(kParamHints[P.VCFResonance].en);
    } finally {
      (kParamHints[P.VCFResonance] as { ja?: Hint }).ja = saved;
    }
    expect(FindHint(P.Slot1Type + 1, 'en')).toBeNull();
    expect(HasHint(P.LFO1SyncOn)).toBe(false);
    expect(HasHint(undefined)).toBe(false);
    expect(HasHint('fx.delay.tone')).toBe(true);
  });
});
