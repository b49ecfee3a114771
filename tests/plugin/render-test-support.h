// Offline renders of the whole instrument through the headless host, and the measurements the
// render tests take of them (pitch by a windowed DFT scan, RMS, mean).
#pragma once

#include "plugin/halvora.h"
#include "params/param-layout.h"
#include "tests/plugin/halvora-helpers.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

namespace hlv::test {

inline kit::MidiMsg NoteOn(int key, int offset = 0, int channel = 0, int velocity = 100) {
    return {offset, static_cast<std::uint8_t>(0x90 | channel), static_cast<std::uint8_t>(key),
            static_cast<std::uint8_t>(velocity)};
}
inline kit::MidiMsg NoteOff(int key, int offset = 0, int channel = 0) {
    return {offset, static_cast<std::uint8_t>(0x80 | channel), static_cast<std::uint8_t>(key), 0};
}
inline kit::MidiMsg Cc(int cc, int value, int offset = 0, int channel = 0) {
    return {offset, static_cast<std::uint8_t>(0xB0 | channel), static_cast<std::uint8_t>(cc),
            static_cast<std::uint8_t>(value)};
}

// A Halvora instance prepared for audio, with a few shortcuts for the render tests.
class RenderFixture : public HalvoraFixture {
public:
    using HalvoraFixture::HalvoraFixture;
    // Choice parameters: item k of n as the normalized value the page would send.
    void SetChoice(int index, int item, int items) { Plugin().SetParamNormalized(index, item / double(items - 1)); }
    void SetPlain(int index, double plain) {
        Plugin().SetParamNormalized(index, Plugin().GetParam(index)->NormalizedFromValue(plain));
    }
    void SetOversampling(int factor) {
        SetChoice(Index(ParamId::GlobalOversampling), factor == 4 ? 2 : factor == 2 ? 1 : 0, 3);
    }
    void SetKeyMode(int mode) { SetChoice(Index(ParamId::KeyMode), mode, 4); } // 0 Whole .. 3 Dual
    void SetSeparate(bool on) { SetChoice(Index(ParamId::StereoMode), on ? 1 : 0, 2); }
    void Prepare(double rate, int block = 256) { Host().Prepare(rate, block); }

    // Renders `frames` with the events at absolute offsets and returns what was rendered.
    std::vector<double> Render(int frames, std::vector<kit::MidiMsg> midi = {}, int channel = 0) {
        Host().ClearRendered();
        Host().Render(frames, std::move(midi));
        return Host().Rendered(channel);
    }
    const std::vector<double>& Rendered(int channel) const { return const_cast<RenderFixture*>(this)->Host().Rendered(channel); }
};

inline double Rms(const std::vector<double>& x, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    to = std::min(to, x.size());
    if (to <= from) return 0.0;
    double s = 0.0;
    for (std::size_t i = from; i < to; ++i) s += x[i] * x[i];
    return std::sqrt(s / static_cast<double>(to - from));
}

inline double Mean(const std::vector<double>& x) {
    double s = 0.0;
    for (double v : x) s += v;
    return x.empty() ? 0.0 : s / static_cast<double>(x.size());
}

// Magnitude of the Hann-windowed DFT of x at `hz` (the phasor is rotated, not recomputed).
inline double DftMagnitude(const std::vector<double>& x, double rate, double hz) {
    const double n = static_cast<double>(x.size());
    const std::complex<double> step = std::polar(1.0, -2.0 * std::numbers::pi * hz / rate);
    const std::complex<double> winStep = std::polar(1.0, 2.0 * std::numbers::pi / n);
    std::complex<double> phasor = 1.0, winPhasor = 1.0, sum = 0.0;
    for (double v : x) {
        sum += v * (0.5 - 0.5 * winPhasor.real()) * phasor;
        phasor *= step;
        winPhasor *= winStep;
    }
    return std::abs(sum);
}

// The frequency of the strongest component between lo and hi Hz: a coarse scan, then golden
// section search on the peak's lobe.
inline double PeakFrequency(const std::vector<double>& x, double rate, double lo, double hi) {
    const double resolution = rate / static_cast<double>(x.size());
    double best = lo, bestMag = -1.0;
    for (double f = lo; f <= hi; f += resolution / 4.0) {
        const double m = DftMagnitude(x, rate, f);
        if (m > bestMag) {
            bestMag = m;
            best = f;
        }
    }
    double a = best - resolution / 4.0, b = best + resolution / 4.0;
    const double g = (std::sqrt(5.0) - 1.0) / 2.0;
    for (int i = 0; i < 40; ++i) {
        const double c = b - g * (b - a), d = a + g * (b - a);
        if (DftMagnitude(x, rate, c) > DftMagnitude(x, rate, d)) {
            b = d;
        } else {
            a = c;
        }
    }
    return 0.5 * (a + b);
}

inline double CentsBetween(double hz, double reference) { return 1200.0 * std::log2(hz / reference); }

} // namespace hlv::test
