// One tone's modules in two rows, written for the Upper indices; the tone panel's side maps
// them. Sound sources and their modulation above, the filter, amplifier, envelopes and LFO-1
// below, in the order the signal runs.
import { EnvelopeGraph } from '../../../components/envelope-graph';
import { ControlGroup, ModulePanel } from '../../../components/module-panel';
import { Selector, Switch } from '../../../components/option-selector';
import { CountRender } from '../../../components/render-count';
import { Fader } from '../../../components/vertical-fader';
import { P } from '../../../params/param-ids';
import type { EnvelopeIndices } from '../../../components/envelope-graph';

const kEnv1: EnvelopeIndices = { attack: P.Env1Attack, decay: P.Env1Decay, sustain: P.Env1Sustain, release: P.Env1Release };
const kEnv2: EnvelopeIndices = { attack: P.Env2Attack, decay: P.Env2Decay, sustain: P.Env2Sustain, release: P.Env2Release };

export function ToneSourceRow() {
  CountRender('row:tone-source');
  return (
    <div className="hlv-row" style={{ flex: '1 1 0' }}>
      <ModulePanel title="VCO-1" flow="vco-1" module="vco-1" grow={7.35}>
        <Selector index={P.VCO1Range} caption="RANGE" />
        <Switch index={P.VCO1RangeKnob} caption="KNOB" />
        <Fader index={P.VCO1RangeSemi} caption="NOTE" />
        <Selector index={P.VCO1Wave} caption="WAVE" glyphs />
        <Selector index={P.VCOSync} caption="SYNC" />
        <ControlGroup title="CROSS MOD" grow={3.3}>
          <Fader index={P.XModManual} caption="MAN" />
          <Fader index={P.XModEnv1Amount} caption="ENV-1" />
          <Selector index={P.XModPolarity} caption="POL" />
        </ControlGroup>
      </ModulePanel>
      <ModulePanel title="VCO-2" flow="vco-2" module="vco-2" grow={5.4}>
        <Selector index={P.VCO2Range} caption="RANGE" />
        <Switch index={P.VCO2RangeKnob} caption="KNOB" />
        <Fader index={P.VCO2RangeSemi} caption="NOTE" />
        <Selector index={P.VCO2Wave} caption="WAVE" glyphs />
        <Fader index={P.VCO2FineTune} caption="FINE" />
      </ModulePanel>
      <ModulePanel title="VCO MOD" flow="vco-mod" module="vco-mod" grow={3.85}>
        <Fader index={P.VCOModLFOAmount} caption="LFO-1" />
        <Fader index={P.VCOModEnv1Amount} caption="ENV-1" />
        <Selector index={P.VCO1ModMode} caption="VCO-1" />
        <Selector index={P.VCO2ModMode} caption="VCO-2" />
      </ModulePanel>
      <ModulePanel title="PWM" flow="pwm" module="pwm" grow={5}>
        <Fader index={P.PulseWidth} caption="WIDTH" />
        <Fader index={P.PWMAmount} caption="AMOUNT" />
        <Selector index={P.PWMSource} caption="SOURCE" />
        <Selector index={P.PWMPolarity} caption="POL" />
      </ModulePanel>
      <ModulePanel title="KEY FOLLOW" flow="key-follow" module="key-follow" grow={2.6}>
        <Fader index={P.VCOKeyFollow} caption="AMOUNT" />
        <Selector index={P.VCOKeyFollowSel} caption="VCO" />
      </ModulePanel>
      <ModulePanel title="MIXER" flow="mixer" module="mixer" grow={1.3}>
        <Fader index={P.VCOMix} caption="1 ◂ ▸ 2" hint={P.VCOMix} />
      </ModulePanel>
    </div>
  );
}

export function ToneShapeRow() {
  CountRender('row:tone-shape');
  return (
    <div className="hlv-row" style={{ flex: '1 1 0' }}>
      <ModulePanel title="HPF" flow="hpf" module="hpf" grow={1.6}>
        <Fader index={P.HPFCutoff} caption="CUTOFF" />
      </ModulePanel>
      <ModulePanel title="VCF" flow="vcf" module="vcf" grow={8}>
        <Fader index={P.VCFCutoff} caption="CUTOFF" />
        <Fader index={P.VCFResonance} caption="RES" />
        <Fader index={P.VCFEnvAmount} caption="ENV" />
        <Fader index={P.VCFLFOAmount} caption="LFO-1" />
        <Fader index={P.VCFKeyFollow} caption="KEY" />
        <Selector index={P.VCFEnvSelect} caption="ENV SEL" />
        <Selector index={P.VCFEnvPolarity} caption="POL" />
      </ModulePanel>
      <ModulePanel title="VCA" flow="vca" module="vca" grow={1.85}>
        <Fader index={P.VCALevel} caption="LEVEL" />
        <Fader index={P.VCALFOAmount} caption="LFO-1" />
      </ModulePanel>
      <EnvelopeModule title="ENV-1" flow="env-1" module="env-1" env={kEnv1} keyFollow={P.Env1KeyFollow} dynamics={P.Env1DynamicsOn} />
      <EnvelopeModule title="ENV-2" flow="env-2" module="env-2" env={kEnv2} keyFollow={P.Env2KeyFollow} dynamics={P.Env2DynamicsOn} />
      <ModulePanel title="LFO-1" flow="lfo-1" module="lfo-1" grow={5.15}>
        <Fader index={P.LFO1Rate} caption="RATE" />
        <Fader index={P.LFO1Delay} caption="DELAY" />
        <Selector index={P.LFO1Wave} caption="WAVE" glyphs />
        <Switch index={P.LFO1SyncOn} caption="SYNC" />
        <Fader index={P.LFO1SyncDiv} caption="DIV" />
      </ModulePanel>
      <ModulePanel title="DYNAMICS" flow="dynamics" module="dynamics" grow={3.7}>
        <Fader index={P.DynamicsTime} caption="TIME" />
        <Fader index={P.DynamicsLevel} caption="LEVEL" />
        <Switch index={P.EGReset} caption="EG RESET" />
      </ModulePanel>
    </div>
  );
}

interface EnvelopeModuleProps {
  title: string;
  flow: string;
  module: 'env-1' | 'env-2';
  env: EnvelopeIndices;
  keyFollow: number;
  dynamics: number;
}

function EnvelopeModule({ title, flow, module, env, keyFollow, dynamics }: EnvelopeModuleProps) {
  return (
    <ModulePanel title={title} flow={flow} module={module} grow={5.42} stacked>
      <EnvelopeGraph env={env} height={kEnvGraphHeight} />
      <div style={{ display: 'flex', flex: '1 1 auto', minHeight: 0, gap: 2 }}>
        <Fader index={env.attack} caption="A" bareReadout />
        <Fader index={env.decay} caption="D" bareReadout />
        <Fader index={env.sustain} caption="S" />
        <Fader index={env.release} caption="R" bareReadout />
        <Fader index={keyFollow} caption="KEY" />
        <Switch index={dynamics} caption="DYN" />
      </div>
    </ModulePanel>
  );
}

const kEnvGraphHeight = 40;
