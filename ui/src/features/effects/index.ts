export { EffectChainFace, MasterBypassButton } from './components/effect-panel';
