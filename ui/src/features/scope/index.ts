// The oscilloscope feature: the effect panel's frame with its scope face, and what the app wires
// to the host.
export { FxScopePanel } from './components/fx-scope-panel';
export { ScopeView } from './components/scope-view';
export { HandleScopeFrame, InstallScopeConfigSync } from './stores/scope-store';
