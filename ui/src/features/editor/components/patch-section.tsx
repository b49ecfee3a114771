// The patch section: master, key mode with the split point, the balance of the two tones, and
// the common settings of the edited side (octave shift, assign mode, glide, pitch bend, after
// touch with LFO-2). Modules outside the tone panels follow the side the bank store edits.
import { ModulePanel } from '../../../components/module-panel';
import { Selector, Switch } from '../../../components/option-selector';
import { CountRender } from '../../../components/render-count';
import { Knob } from '../../../components/rotary-knob';
import { useToneSide } from '../../../components/tone-side';
import { Fader } from '../../../components/vertical-fader';
import { kKeyModeSelectorOrder } from '../../../params/enum-labels';
import { P } from '../../../params/param-ids';
import { useUiPrefsStore } from '../../../stores/ui-prefs-store';

/** UPPER / LOWER (drawn inverted, Upper at the left) or LOWER / UPPER, as the tabs are ordered. */
function BalanceKnob() {
  const upperFirst = useUiPrefsStore((s) => s.toneTabOrder[0] === 'upper');
  const ends: readonly [string, string] = upperFirst ? ['UPPER', 'LOWER'] : ['LOWER', 'UPPER'];
  return <Knob index={P.Balance} caption={`${ends[0]} / ${ends[1]}`} inverted={upperFirst} ends={ends} />;
}

function SideTag() {
  const side = useToneSide();
  return <span className="hlv-side-tag">{side === 'upper' ? 'UPPER' : 'LOWER'}</span>;
}

export function PatchSection() {
  CountRender('row:patch');
  return (
    <div className="hlv-row" data-testid="patch-section" style={{ flex: '0.95 1 0' }}>
      <ModulePanel title="MASTER" module="master" grow={3.6}>
        <Fader index={P.MasterTune} caption="TUNE" />
        <Fader index={P.MasterDynamicsSens} caption="DYN SENS" />
        <Selector index={P.StereoMode} caption="STEREO" />
      </ModulePanel>
      <ModulePanel title="KEY MODE" module="key-mode" grow={2.3}>
        <Selector index={P.KeyMode} caption="MODE" order={kKeyModeSelectorOrder} />
        <Fader index={P.SplitPoint} caption="SPLIT" />
      </ModulePanel>
      <ModulePanel title="BALANCE" module="balance" grow={2.1}>
        <BalanceKnob />
      </ModulePanel>
      <ModulePanel title="OCT SHIFT" module="oct-shift" grow={1.7}>
        <Selector index={P.OctaveShift} caption={<SideTag />} hint={P.OctaveShift} />
      </ModulePanel>
      <ModulePanel title="ASSIGN" module="assign-mode" grow={3.5}>
        <Selector index={P.AssignMode} caption="MODE" />
        <Fader index={P.UnisonDetune} caption="DETUNE" />
        <Selector index={P.HoldMode} caption="HOLD" />
      </ModulePanel>
      <ModulePanel title="GLIDE" flow="glide" module="glide" grow={1.2}>
        <Fader index={P.PortamentoTime} caption="TIME" />
      </ModulePanel>
      <ModulePanel title="PITCH BEND" flow="pitch-bend" module="pitch-bend" grow={2.9}>
        <Fader index={P.BendRange} caption="RANGE" />
        <Selector index={P.VCO1BendMode} caption="VCO-1" />
        <Selector index={P.VCO2BendMode} caption="VCO-2" />
      </ModulePanel>
      <ModulePanel title="AFTER TOUCH · LFO-2" flow="after-touch" module="after-touch" grow={3.8}>
        <Fader index={P.AftertouchSensitivity} caption="SENS" />
        <Selector index={P.LFO2Mode} caption="MODE" />
        <Fader index={P.LFO2Rate} caption="RATE" />
        <Switch index={P.LFO2SyncOn} caption="SYNC" />
        <Fader index={P.LFO2SyncDiv} caption="DIV" />
      </ModulePanel>
    </div>
  );
}
