// Spectral measures of a rendered stereo signal, for judging factory sounds: a power spectrum
// per frame (Hann window, radix-2 FFT), its centroid in Hz, and band levels in dB over
// third-octave bands. Levels are mean squares: a full-scale sine reads -3 dB.
#pragma once

#include <cstddef>
#include <vector>

namespace hlv::tools {

inline constexpr std::size_t kSpectrumFrame = 4096; // 85 ms at 48 kHz, 11.7 Hz per bin

// Third-octave bands from 50 Hz to 16 kHz: 26 bands, the audible range of a synthesizer note.
inline constexpr int kBandCount = 26;
inline constexpr double kLowestBandHz = 50.0;

// Power per bin 0..kSpectrumFrame/2 of the frame starting at `start` (both channels
// averaged; samples past the end count as 0), scaled so the bins sum to the frame's mean square.
std::vector<double> FramePower(const std::vector<double>& left, const std::vector<double>& right, std::size_t start);

// Adds a frame's power to `sums` (grown as needed), for a centroid over many frames.
void AddPower(std::vector<double>& sums, const std::vector<double>& power);

// Power-weighted mean frequency of summed bin powers, DC left out; 0 for silence.
double CentroidHz(const std::vector<double>& power, double sampleRate);

// The frames from `from` to `to` (hop of half a frame) summed bin by bin.
std::vector<double> SpanPower(const std::vector<double>& left, const std::vector<double>& right, std::size_t from,
                              std::size_t to);

// Level in dB of each third-octave band of one frame's power, never below `floorDb`.
std::vector<float> BandLevels(const std::vector<double>& power, double sampleRate, double floorDb);

} // namespace hlv::tools
