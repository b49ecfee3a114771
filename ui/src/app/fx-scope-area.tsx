// The place of the effect-chain / oscilloscope panel, with its "EFFECT CHAIN" / "SCOPE" face
// switch; the effect feature fills the effect face. It stands for the first effect slot in the
// signal flow.
import { useRegisteredModulePanel } from '../components/control-registry';
import { EffectChainFace, MasterBypassButton } from '../features/effects';
import { useLearnStore } from '../features/midi-learn/stores/learn-store';
import { FxScopePanel } from '../features/scope';
import { kEffectsSlot1 } from '../features/signal-flow/flow-connections';

export function FxScopeArea() {
  const register = useRegisteredModulePanel<HTMLElement>(kEffectsSlot1);
  const learning = useLearnStore((s) => s.active);
  return (
    <section
      ref={register}
      aria-label="Effect chain"
      data-flow-module={kEffectsSlot1}
      data-testid="fx-scope-area"
      style={{ flex: '1 1 0', minWidth: 0, display: 'flex', flexDirection: 'column' }}
    >
      <FxScopePanel effectFace={<EffectChainFace learning={learning} />} stripTop={<MasterBypassButton />} />
    </section>
  );
}
