import { describe, expect, it } from 'vitest';
import { LengthText, MainReadoutText, NoteText, PeakText, type ScopeReadout } from './scope-readout';

const Locked = (freqHz: number): ScopeReadout => ({ freqHz, peak: 0.5, status: 'locked', windowSeconds: 0.02 });

describe('scope read-out', () => {
  it.each([
    [440, 'A4 ±0¢  440.0 Hz'],
    [100, 'G2 +35¢  100.0 Hz'],
    [1000, 'B5 +21¢  1.00k Hz'],
    [261.63, 'C4 ±0¢  261.6 Hz'],
    [27.5, 'A0 ±0¢  27.50 Hz'],
    [430, 'A4 -40¢  430.0 Hz'],
    [8, 'C-1 -38¢  8.00 Hz'],
    [20000, 'D#10 +8¢  20.00k Hz'],
  ])('a locked %d Hz reads %s', (hz, text) => {
    expect(MainReadoutText(Locked(hz))).toBe(text);
  });

  it('shows no note outside 8..20000 Hz', () => {
    expect(NoteText(7.99)).toBeNull();
    expect(NoteText(20001)).toBeNull();
    expect(MainReadoutText(Locked(5))).toBe('—');
  });

  it.each([
    [1, '+0.0 dB'],
    [0.5, '-6.0 dB'],
    [0, '-∞ dB'],
    [1e-6, '-∞ dB'],
    [2, '+6.0 dB'],
    [0.1, '-20.0 dB'],
  ])('peak %d reads %s', (peak, text) => {
    expect(PeakText(peak)).toBe(text);
  });

  it.each([
    [0.005, '5.00 ms'],
    [0.0208, '20.8 ms'],
    [2, '2.00 s'],
    [10, '10.0 s'],
    [0.25, '250.0 ms'],
    [0, '—'],
  ])('length %d s reads %s', (seconds, text) => {
    expect(LengthText(seconds)).toBe(text);
  });

  it('shows the window length when triggered, free-running or recording the envelope', () => {
    for (const status of ['edge', 'free', 'envRoll', 'envFilling', 'envComplete', 'envExpired'] as const) {
      expect(MainReadoutText({ freqHz: 0, peak: 0.2, status, windowSeconds: 0.04 })).toBe('40.0 ms');
    }
    expect(MainReadoutText({ freqHz: 0, peak: 0, status: 'none', windowSeconds: 0.02 })).toBe('—');
    expect(MainReadoutText(null)).toBe('—');
  });
});
