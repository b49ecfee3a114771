// The oscillator's noise waveform and the cookbook biquads it is coloured with: stability and
// colour at every engine rate, independence from pitch, and the shared-noise hand-over.
#include "engine/rbj-biquad.h"
#include "engine/vco-noise.h"
#include "engine/vco.h"

#include "tests/engine/signal-measure.h"
#include "tests/engine/vco-render.h"
#include "tests/support/alloc-counter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace hlv {
namespace {

using test::measure::AliasToSignalDb;
using test::measure::Amplitude;
using test::measure::BandPower;
using test::measure::CrossingFrequency;
using test::measure::PowerSpectrum;

// ---- noise -----------------------------------------------------------------------------------

TEST(Vco, NoiseIgnoresFrequencyWidthAndPhase) {
    Vco a;
    Vco b;
    test::ConfigureVco(a, 48000.0, VcoWave::Noise, 0.0, 0.5);
    test::ConfigureVco(b, 48000.0, VcoWave::Noise, 5000.0, 0.1);
    b.SetPhase(0.7);
    for (int i = 0; i < 20000; ++i)
        ASSERT_EQ(a.Tick(), b.Tick()) << i;
}

TEST(Vco, TickOrHoldPassesTheSharedNoiseThrough) {
    Vco noise;
    test::ConfigureVco(noise, 48000.0, VcoWave::Noise, 0.0);
    EXPECT_EQ(noise.TickOrHold(0.123), 0.123);
    EXPECT_EQ(noise.LastOutput(), 0.123);
    EXPECT_FALSE(noise.Wrapped());

    Vco saw;
    Vco twin;
    test::ConfigureVco(saw, 48000.0, VcoWave::Sawtooth, 3000.0);
    test::ConfigureVco(twin, 48000.0, VcoWave::Sawtooth, 3000.0);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(saw.TickOrHold(0.5), twin.Tick());
}

// Low band 200-800 Hz against high band 6-10 kHz, in dB, and the low band's density per hertz.
struct NoiseStats {
    bool finite = true;
    double peak = 0.0;
    double rms = 0.0;
    double tiltDb = 0.0;
    double lowDensityDb = 0.0;
};

NoiseStats MeasureNoise(double rate) {
    Vco vco;
    test::ConfigureVco(vco, rate, VcoWave::Noise, 0.0);
    const std::size_t n = 1 << 16;
    std::vector<double> power(n / 2 + 1, 0.0);
    NoiseStats s;
    double sum = 0.0;
    const int blocks = 6;
    for (int b = 0; b < blocks; ++b) {
        const auto x = test::RenderVco(vco, n, b == 0 ? 4096 : 0);
        for (const double y : x) {
            s.finite = s.finite && std::isfinite(y);
            s.peak = std::max(s.peak, std::abs(y));
            sum += y * y;
        }
        const auto p = PowerSpectrum(x);
        for (std::size_t k = 0; k < p.size(); ++k)
            power[k] += p[k];
    }
    s.rms = std::sqrt(sum / (blocks * static_cast<double>(n)));
    const double low = BandPower(power, rate, n, 200.0, 800.0);
    s.tiltDb = 10.0 * std::log10(low / BandPower(power, rate, n, 6000.0, 10000.0));
    s.lowDensityDb = 10.0 * std::log10(low / rate);
    return s;
}

// At 22.05 kHz the 14678.61 Hz shelf lies above Nyquist; its design is held below it, so the noise
// stays finite and keeps its colour there as everywhere else.
TEST(Vco, NoiseStaysFiniteAndColouredAtEveryEngineRate) {
    const NoiseStats reference = MeasureNoise(48000.0);
    for (const double rate : {22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0, 768000.0}) {
        SCOPED_TRACE(rate);
        const NoiseStats s = MeasureNoise(rate);
        EXPECT_TRUE(s.finite);
        EXPECT_LT(s.peak, 1.0);
        EXPECT_GT(s.rms, 0.05);
        EXPECT_LT(s.rms, 0.12);
        EXPECT_GT(s.tiltDb, 10.0); // shelves: lows lifted, highs cut
        EXPECT_LT(s.tiltDb, 20.0);
        // The gain's sqrt(rate) keeps the level per hertz the same at every rate.
        // (Successive shift-register values are correlated, so the spectrum drifts a little with the
        // rate: measured within 2 dB of 48 kHz from 22.05 to 768 kHz.)
        EXPECT_NEAR(s.lowDensityDb, reference.lowDensityDb, 2.5);
    }
}

TEST(VcoNoise, LevelCycleRedrawsItsDepthBetweenPointSixAndOneAt29Hz) {
    const double rate = 48000.0;
    VcoNoise noise;
    noise.Prepare(rate);
    EXPECT_EQ(noise.Level(), 0.5); // until the first cycle ends
    double last = noise.Level();
    long lastChange = 0;
    int changes = 0;
    double lowest = 1.0;
    double highest = 0.0;
    for (long i = 1; i <= static_cast<long>(4.0 * rate); ++i) {
        noise.Sample();
        if (noise.Level() != last) {
            if (changes > 0) {
                // Whole cycles of 48000 / 29.3 = 1638.2 samples (more than one when a redraw repeats).
                const double cycles = static_cast<double>(i - lastChange) / (rate / 29.3);
                EXPECT_NEAR(cycles, std::round(cycles), 1.0 / 1638.0 * std::round(cycles) + 1e-3);
            }
            last = noise.Level();
            lastChange = i;
            ++changes;
            lowest = std::min(lowest, last);
            highest = std::max(highest, last);
        }
    }
    // About 117 cycles in 4 s; a redraw may repeat the previous depth, so a few changes go unseen.
    EXPECT_GT(changes, 80);
    EXPECT_GE(lowest, 0.6);
    EXPECT_LE(highest, 1.0);
    EXPECT_GT(highest - lowest, 0.2);
}

TEST(RbjBiquad, DesignsAboveNyquistAreHeldBelowItAndStayStable) {
    struct Case {
        double rate;
        double hz;
    };
    for (const Case c : {Case{22050.0, 14678.61}, Case{22050.0, 16000.0}, Case{22050.0, 11025.0},
                         Case{44100.0, 30000.0}, Case{768000.0, 35.0}, Case{48000.0, 0.0}}) {
        const bool quick = c.hz > 0.0; // a 0 Hz request becomes a tiny positive one: stable, but slow
        SCOPED_TRACE(testing::Message() << c.hz << " Hz at " << c.rate);
        EXPECT_LE(RbjBiquad::DesignFrequency(c.rate, c.hz), 0.45 * c.rate);
        EXPECT_GT(RbjBiquad::DesignFrequency(c.rate, c.hz), 0.0);
        RbjBiquad sections[4];
        sections[0].DesignHighShelf(c.rate, c.hz, -7.91, 0.799);
        sections[1].DesignLowShelf(c.rate, c.hz, 10.7, 0.94);
        sections[2].DesignLowPass(c.rate, c.hz, 5.0);
        sections[3].DesignPeaking(c.rate, c.hz, -3.0, 2.0);
        for (RbjBiquad& s : sections) {
            // Poles inside the unit circle: |a2| < 1 and |a1| < 1 + a2.
            EXPECT_LT(std::abs(s.a2), 1.0);
            EXPECT_LT(std::abs(s.a1), 1.0 + s.a2);
            double y = s.Process(1.0);
            for (int i = 0; i < 100000; ++i)
                y = s.Process(0.0);
            EXPECT_LT(quick ? std::abs(y) : 0.0, 1e-3);
        }
    }
    // A shelf well below Nyquist keeps its literal design.
    EXPECT_EQ(RbjBiquad::DesignFrequency(48000.0, 14678.61), 14678.61);
}

} // namespace
} // namespace hlv
