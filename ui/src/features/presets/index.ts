// The preset library feature: the browser overlay, the patch bar's preset part, and what the
// app wires to the host (tags 203 and 204, the stored browser state).
export { HandleLibrarySnapshot, HandlePresetReply, type PresetReply } from './preset-replies';
export { InstallBrowserStateSync } from './stores/browser-store';
export { PatchPicker, PresetBar, type PatchPickerProps } from './components/preset-bar';
export { PresetBrowser } from './components/preset-browser';
export { CheckFactoryPresets, FactoryHelpItems } from './components/factory-help-items';
