// The oscilloscope's read-out: the note and frequency of a locked waveform, otherwise the
// window's length, and the peak level in dB.
import type { ScopeStatus } from './scope-packet';

export interface ScopeReadout {
  freqHz: number;
  peak: number;
  status: ScopeStatus;
  windowSeconds: number;
}

const kNoteNames = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B'];
const kNothing = '—';

/** "A4 ±0¢" style: the nearest note (middle C is C4) and the cents off it; null outside 8..20000 Hz. */
export function NoteText(freqHz: number): string | null {
  if (!Number.isFinite(freqHz) || freqHz < 8 || freqHz > 20000) return null;
  const n = 69 + 12 * Math.log2(freqHz / 440);
  const semitone = Math.round(n);
  const cents = Math.round((n - semitone) * 100);
  const name = kNoteNames[((semitone % 12) + 12) % 12];
  const octave = Math.floor(semitone / 12) - 1;
  const centsText = cents === 0 ? '±0' : cents > 0 ? `+${cents}` : `${cents}`;
  return `${name}${octave} ${centsText}¢`;
}

/** "1.00k Hz" from 1000 Hz, "440.0 Hz" from 100 Hz, "62.50 Hz" below. */
export function FrequencyText(freqHz: number): string {
  if (freqHz >= 1000) return `${(freqHz / 1000).toFixed(2)}k Hz`;
  if (freqHz >= 100) return `${freqHz.toFixed(1)} Hz`;
  return `${freqHz.toFixed(2)} Hz`;
}

/** "5.00 ms", "20.8 ms", "2.00 s", "10.0 s"; "—" for no length. */
export function LengthText(seconds: number): string {
  if (!Number.isFinite(seconds) || seconds <= 0) return kNothing;
  if (seconds < 1) {
    const ms = seconds * 1000;
    return `${ms.toFixed(ms < 10 ? 2 : 1)} ms`;
  }
  return `${seconds.toFixed(seconds < 10 ? 2 : 1)} s`;
}

/** "+0.0 dB" from 0 dB up, "-6.0 dB", "-∞ dB" at or below 1e-6. */
export function PeakText(peak: number): string {
  if (!(peak > 1e-6)) return '-∞ dB';
  const db = 20 * Math.log10(peak);
  return `${db >= 0 ? '+' : ''}${db.toFixed(1)} dB`;
}

/** The left part of the read-out: the note and frequency when locked, else the window length. */
export function MainReadoutText(r: ScopeReadout | null): string {
  if (!r || r.status === 'none') return kNothing;
  if (r.status === 'locked') {
    const note = NoteText(r.freqHz);
    return note ? `${note}  ${FrequencyText(r.freqHz)}` : kNothing;
  }
  return LengthText(r.windowSeconds);
}

const Round = (v: number, decimals: number) => {
  const f = 10 ** decimals;
  return Math.round(v * f) / f;
};

/** The frame's values as the read-out keeps them. */
export function RoundedReadout(r: ScopeReadout): ScopeReadout {
  return {
    freqHz: Round(r.freqHz, 2),
    peak: Round(r.peak, 3),
    status: r.status,
    windowSeconds: Round(r.windowSeconds, 4),
  };
}

export function SameReadout(a: ScopeReadout | null, b: ScopeReadout): boolean {
  return (
    a !== null &&
    a.freqHz === b.freqHz &&
    a.peak === b.peak &&
    a.status === b.status &&
    a.windowSeconds === b.windowSeconds
  );
}
