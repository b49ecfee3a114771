// The accessible names of the editor's controls ("Upper VCF Cutoff"): the module's name and
// the control's caption, in English like the captions on the panels. Tone and common controls
// carry their side first.
import { IsLowerIndex, P, ToUpperIndex } from './param-ids';

const kNames: Readonly<Record<number, string>> = {
  [P.MasterVolume]: 'Volume',
  [P.MasterTune]: 'Master Tune',
  [P.MasterDynamicsSens]: 'Master Dynamics Sens',
  [P.KeyMode]: 'Key Mode',
  [P.SplitPoint]: 'Split Point',
  [P.Balance]: 'Balance',
  [P.OctaveShift]: 'Octave Shift',
  [P.AssignMode]: 'Assign Mode',
  [P.UnisonDetune]: 'Unison Detune',
  [P.HoldMode]: 'Hold',
  [P.PortamentoTime]: 'Glide Time',
  [P.BendRange]: 'Bend Range',
  [P.VCO1BendMode]: 'VCO-1 Bend',
  [P.VCO2BendMode]: 'VCO-2 Bend',
  [P.AftertouchSensitivity]: 'After Touch Sens',
  [P.LFO2Rate]: 'LFO-2 Rate',
  [P.LFO2Mode]: 'LFO-2 Mode',
  [P.LFO2SyncOn]: 'LFO-2 Sync',
  [P.LFO2SyncDiv]: 'LFO-2 Sync Division',
  [P.VCOKeyFollow]: 'Key Follow Amount',
  [P.VCOKeyFollowSel]: 'Key Follow Select',
  [P.VCO1ModMode]: 'VCO Mod VCO-1 Mode',
  [P.VCO1Range]: 'VCO-1 Range',
  [P.VCO1Wave]: 'VCO-1 Wave',
  [P.VCO2ModMode]: 'VCO Mod VCO-2 Mode',
  [P.VCO2Range]: 'VCO-2 Range',
  [P.VCO2Wave]: 'VCO-2 Wave',
  [P.VCO2FineTune]: 'VCO-2 Fine Tune',
  [P.VCOMix]: 'Mixer Balance',
  [P.HPFCutoff]: 'HPF Cutoff',
  [P.VCFCutoff]: 'VCF Cutoff',
  [P.VCFResonance]: 'VCF Resonance',
  [P.VCFEnvSelect]: 'VCF Envelope Select',
  [P.VCFEnvPolarity]: 'VCF Envelope Polarity',
  [P.VCFEnvAmount]: 'VCF Envelope Amount',
  [P.VCFLFOAmount]: 'VCF LFO Amount',
  [P.VCFKeyFollow]: 'VCF Key Follow',
  [P.VCALevel]: 'VCA Level',
  [P.VCALFOAmount]: 'VCA LFO Amount',
  [P.Env1Attack]: 'ENV-1 Attack',
  [P.Env1Decay]: 'ENV-1 Decay',
  [P.Env1Sustain]: 'ENV-1 Sustain',
  [P.Env1Release]: 'ENV-1 Release',
  [P.Env1KeyFollow]: 'ENV-1 Key Follow',
  [P.Env1DynamicsOn]: 'ENV-1 Dynamics',
  [P.Env2Attack]: 'ENV-2 Attack',
  [P.Env2Decay]: 'ENV-2 Decay',
  [P.Env2Sustain]: 'ENV-2 Sustain',
  [P.Env2Release]: 'ENV-2 Release',
  [P.Env2KeyFollow]: 'ENV-2 Key Follow',
  [P.Env2DynamicsOn]: 'ENV-2 Dynamics',
  [P.LFO1Rate]: 'LFO-1 Rate',
  [P.LFO1Wave]: 'LFO-1 Wave',
  [P.LFO1Delay]: 'LFO-1 Delay',
  [P.VCOModLFOAmount]: 'VCO Mod LFO-1 Amount',
  [P.VCOModEnv1Amount]: 'VCO Mod ENV-1 Amount',
  [P.PulseWidth]: 'PWM Pulse Width',
  [P.PWMAmount]: 'PWM Amount',
  [P.PWMSource]: 'PWM Source',
  [P.PWMPolarity]: 'PWM Polarity',
  [P.XModManual]: 'Cross Mod Manual',
  [P.XModEnv1Amount]: 'Cross Mod ENV-1 Amount',
  [P.XModPolarity]: 'Cross Mod Polarity',
  [P.VCOSync]: 'VCO Sync',
  [P.DynamicsTime]: 'Dynamics Time',
  [P.DynamicsLevel]: 'Dynamics Level',
  [P.EGReset]: 'Envelope Reset',
  [P.GlobalOversampling]: 'Oversampling',
  [P.GlobalPolyphony]: 'Polyphony',
  [P.EffectChainLock]: 'Effect Chain Lock',
  [P.PatchVolume]: 'Patch Volume',
  [P.StereoMode]: 'Stereo Mode',
  [P.LFO1SyncOn]: 'LFO-1 Sync',
  [P.LFO1SyncDiv]: 'LFO-1 Sync Division',
  [P.VCO1RangeKnob]: 'VCO-1 Range Knob',
  [P.VCO1RangeSemi]: 'VCO-1 Range Note',
  [P.VCO2RangeKnob]: 'VCO-2 Range Knob',
  [P.VCO2RangeSemi]: 'VCO-2 Range Note',
  [P.EffectsMasterBypass]: 'Effects Master Bypass',
};

/** Indices that belong to one side (tone, common, LFO sync, VCO range). */
function IsSided(upper: number): boolean {
  return (
    (upper >= P.OctaveShift && upper <= P.LFO2Mode) ||
    (upper >= P.RevSelect && upper <= P.EGReset) ||
    (upper >= P.LFO1SyncOn && upper <= P.LFO2SyncDiv) ||
    (upper >= P.VCO1RangeKnob && upper <= P.VCO2RangeSemi)
  );
}

/** "Upper VCF Cutoff", "Lower Octave Shift", "Key Mode"; the index may be either side's. */
export function ControlName(index: number): string {
  const upper = ToUpperIndex(index);
  const name = kNames[upper] ?? `Parameter ${index}`;
  if (!IsSided(upper)) return name;
  return `${IsLowerIndex(index) ? 'Lower' : 'Upper'} ${name}`;
}
