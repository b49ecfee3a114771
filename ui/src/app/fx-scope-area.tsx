// The place of the effect-chain / oscilloscope panel (its "EFFECT CHAIN" / "SCOPE" face switch
// included), which the effect and scope features fill. Until then it holds the panel's frame;
// it stands for the first effect slot in the signal flow.
import { useRegisteredModulePanel } from '../components/control-registry';
import { kEffectsSlot1 } from '../features/signal-flow/flow-connections';

export function FxScopeArea() {
  const register = useRegisteredModulePanel<HTMLElement>(kEffectsSlot1);
  return (
    <section
      ref={register}
      className="hlv-module"
      aria-label="Effect chain"
      data-flow-module={kEffectsSlot1}
      data-testid="fx-scope-area"
      style={{ flex: '1 1 0', minWidth: 0 }}
    >
      <div className="hlv-module-title">
        <span className="hlv-title-text">EFFECT CHAIN</span>
      </div>
      <div className="hlv-module-body hlv-reserved" />
    </section>
  );
}
