// The MKS-80 feature: the SysEx strip with its port menu and flows, the bank builder, and what
// the app wires to the host (the port list, tag 208; the flows' preset replies, tag 203).
export { SysExPanel } from './components/sysex-panel';
export { BankBuilderDialog, type BankPickerProps } from './components/bank-builder-dialog';
export { HandleMks80Reply } from './sysex-flows';
export { HandleMidiPortList } from './port-list';
