// Setting up one oscillator and taking its samples, for the oscillator tests.
#pragma once

#include "engine/vco.h"

#include <cstddef>
#include <vector>

namespace hlv::test {

// `count` samples after `warmUp` discarded ones (the band-limiting steps settle).
inline std::vector<double> RenderVco(Vco& vco, std::size_t count, std::size_t warmUp = 2048) {
    for (std::size_t i = 0; i < warmUp; ++i)
        vco.Tick();
    std::vector<double> out(count);
    for (double& v : out)
        v = vco.Tick();
    return out;
}

inline void ConfigureVco(Vco& vco, double rate, VcoWave wave, double hz, double width = 0.5) {
    vco.Prepare(rate);
    vco.SetWaveform(wave);
    vco.SetFrequency(hz);
    vco.SetPulseWidth(width);
}

} // namespace hlv::test
