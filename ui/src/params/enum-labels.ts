// The choices of every switch, in value order: value index i of n corresponds to the
// normalized value i / (n - 1).

export const kOnOffLabels = ['Off', 'On'] as const;

/** Sync divisions with their lengths in quarter-note beats. */
export const kSyncDivisions: readonly { label: string; beats: number }[] = [
  { label: '8/1', beats: 32 },
  { label: '4/1', beats: 16 },
  { label: '2/1', beats: 8 },
  { label: '1/1', beats: 4 },
  { label: '1/2.', beats: 3 },
  { label: '1/2', beats: 2 },
  { label: '1/4.', beats: 1.5 },
  { label: '1/2T', beats: 4 / 3 },
  { label: '1/4', beats: 1 },
  { label: '1/8.', beats: 0.75 },
  { label: '1/4T', beats: 2 / 3 },
  { label: '1/8', beats: 0.5 },
  { label: '1/16.', beats: 0.375 },
  { label: '1/8T', beats: 1 / 3 },
  { label: '1/16', beats: 0.25 },
  { label: '1/32.', beats: 0.1875 },
  { label: '1/16T', beats: 1 / 6 },
  { label: '1/32', beats: 0.125 },
  { label: '1/64.', beats: 0.09375 },
  { label: '1/32T', beats: 1 / 12 },
  { label: '1/64', beats: 0.0625 },
  { label: '1/64T', beats: 1 / 24 },
];
export const kSyncDivisionLabels: readonly string[] = kSyncDivisions.map((d) => d.label);

const kFootLabels = ["32'", "16'", "8'", "4'", "2'"];
const kNoteNames = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B'];

/** 49 range notes: 32'C .. 2'B, and 2'C for the last (the top octave folds into 2'). */
export const kRangeNoteLabels: readonly string[] = Array.from(
  { length: 49 },
  (_, i) => kFootLabels[Math.min(Math.floor(i / 12), 4)] + kNoteNames[i % 12],
);

export const kKeyModeLabels = ['Whole', 'Split-2', 'Split-1', 'Dual'] as const;
/** The key-mode selector's order: Whole, Dual, Split-1, Split-2 (values 0, 3, 2, 1). */
export const kKeyModeSelectorOrder = [0, 3, 2, 1] as const;

export const kOctaveShiftLabels = ['-2', '-1', 'Norm', '+1', '+2'] as const;
export const kAssignModeLabels = ['Solo', 'Unison-1', 'Unison-2', 'Poly-1', 'Poly-2'] as const;
export const kHoldModeLabels = ['MIDI', 'On', 'Off'] as const;
export const kBendModeLabels = ['Wide', 'Norm', 'Off'] as const;
export const kLfo2ModeLabels = ['VCO', 'VCF'] as const;
export const kKeyFollowSelLabels = ['VCO-1', 'OFF', 'VCO-2'] as const;
export const kVcoModModeLabels = ['NRM', 'OFF', 'INV'] as const;
export const kVco1RangeLabels = ["32'", "16'", "8'", "4'", "2'"] as const;
export const kVco2RangeLabels = ['LOW', "32'", "16'", "8'", "4'", "2'", 'HI'] as const;
export const kVco1WaveLabels = ['Triangle', 'Sawtooth', 'Pulse', 'Square'] as const;
export const kVco2WaveLabels = ['Triangle', 'Sawtooth', 'Pulse', 'Noise'] as const;
export const kLfo1WaveLabels = ['Triangle', 'Saw Up', 'Saw Down', 'Square', 'Random'] as const;
export const kEnvSelectLabels = ['ENV-1', 'ENV-2'] as const;
export const kPolarityLabels = ['NRM', 'INV'] as const;
export const kPwmSourceLabels = ['ENV-1', 'LFO-1', 'KBD'] as const;
export const kVcoSyncLabels = ['Off', '1→2', '2→1'] as const;
export const kOnFirstLabels = ['On', 'Off'] as const;
export const kOversamplingLabels = ['Off', '2x', '4x'] as const;
export const kPolyphonyLabels = ['8', '12', '16', '20', '24'] as const;
export const kStereoModeLabels = ['Mix', 'Separate'] as const;
