// Small drawings of the oscillator and LFO waves for the wave switches, as on the hardware.
const kPaths: Readonly<Record<string, string>> = {
  Triangle: 'M1 8 L5 1 L9 8 L13 1 L15 4.5',
  Sawtooth: 'M1 8 L7 1 L7 8 L13 1 L13 8',
  'Saw Up': 'M1 8 L7 1 L7 8 L13 1 L13 8',
  'Saw Down': 'M1 1 L7 8 L7 1 L13 8 L13 1',
  // A narrow pulse beside the even square: at 16 pixels the two must not look alike.
  Pulse: 'M1 8 L1 1 L2.6 1 L2.6 8 L8 8 L8 1 L9.6 1 L9.6 8 L15 8',
  Square: 'M1 8 L1 1 L4.5 1 L4.5 8 L8 8 L8 1 L11.5 1 L11.5 8 L15 8',
  Noise: 'M1 5 L2 2 L3 7 L4 3 L5 8 L6 1 L7 6 L8 2 L9 7 L10 4 L11 8 L12 2 L13 6 L14 3 L15 5',
  Random: 'M1 6 L3 6 L3 2 L6 2 L6 8 L9 8 L9 4 L12 4 L12 1 L15 1',
};

export function WaveGlyph({ label }: { label: string }) {
  const d = kPaths[label];
  if (!d) return <span>{label}</span>;
  return (
    <svg viewBox="0 0 16 9" aria-hidden="true">
      <path d={d} fill="none" stroke="currentColor" strokeWidth="1.3" strokeLinejoin="round" />
    </svg>
  );
}
