// Vco: pitch, band-limiting (aliasing measured with an FFT), pulse width, triangle colour, hard
// sync, and robustness under extreme settings.
#include "engine/vco.h"

#include "tests/engine/signal-measure.h"
#include "tests/engine/vco-render.h"
#include "tests/support/alloc-counter.h"

#include <gtest/gtest.h>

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

constexpr double kPi = std::numbers::pi;

// The same waveforms without any band-limiting, as the reference for what aliasing would be.
std::vector<double> Naive(VcoWave wave, double f0, double rate, double width, std::size_t count) {
    std::vector<double> out(count);
    double p = std::fmod(2048.0 * f0 / rate, 1.0);
    for (double& v : out) {
        switch (wave) {
        case VcoWave::Triangle:
            v = p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p;
            break;
        case VcoWave::Sawtooth:
            v = 2.0 * p - 1.0;
            break;
        case VcoWave::Pulse:
            v = p < width ? 1.0 : -1.0;
            break;
        default:
            v = p < 0.5 ? 1.0 : -1.0;
            break;
        }
        p += f0 / rate;
        p -= std::floor(p);
    }
    return out;
}

// ---- pitch and band-limiting -------------------------------------------------------------------

struct PitchCase {
    VcoWave wave;
    double hz;
    double rate;
};

TEST(Vco, PitchIsRightWithinAThirdOfACent) {
    const std::vector<PitchCase> cases{
        {VcoWave::Sawtooth, 27.5, 48000.0},     {VcoWave::Sawtooth, 440.0, 44100.0},
        {VcoWave::Triangle, 261.6256, 48000.0}, {VcoWave::Square, 1046.502, 96000.0},
        {VcoWave::Pulse, 3520.0, 192000.0},     {VcoWave::Sawtooth, 8372.018, 48000.0},
        {VcoWave::Triangle, 4186.009, 22050.0}, {VcoWave::Sawtooth, 12543.85, 96000.0},
        {VcoWave::Triangle, 55.0, 768000.0},
    };
    for (const PitchCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "wave " << static_cast<int>(c.wave) << ", " << c.hz << " Hz at " << c.rate);
        Vco vco;
        test::ConfigureVco(vco, c.rate, c.wave, c.hz, 0.3);
        const auto x = test::RenderVco(vco, static_cast<std::size_t>(2.0 * c.rate));
        const double cents = 1200.0 * std::log2(CrossingFrequency(x, c.rate) / c.hz);
        EXPECT_LT(std::abs(cents), 0.3);
    }
}

TEST(Vco, PrepareKeepsThePitchAndClampsItToTheNewNyquist) {
    Vco vco;
    test::ConfigureVco(vco, 48000.0, VcoWave::Sawtooth, 440.0);
    vco.Prepare(96000.0);
    EXPECT_LT(std::abs(1200.0 * std::log2(CrossingFrequency(test::RenderVco(vco, 96000), 96000.0) / 440.0)), 0.3);

    vco.SetFrequency(20000.0);
    vco.Prepare(22050.0);
    EXPECT_DOUBLE_EQ(vco.Increment(), 0.5);
    vco.SetFrequency(1e9);
    EXPECT_DOUBLE_EQ(vco.Increment(), 0.5);
    vco.SetFrequency(-1e9);
    EXPECT_DOUBLE_EQ(vco.Increment(), -0.5);
    vco.Prepare(-5.0); // a rate <= 0 means 48 kHz
    EXPECT_DOUBLE_EQ(vco.SampleRate(), 48000.0);
}

TEST(Vco, NegativeFrequencyRunsBackwardsAndStillWraps) {
    Vco vco;
    test::ConfigureVco(vco, 48000.0, VcoWave::Sawtooth, -440.0);
    int wraps = 0;
    std::vector<double> x(48000);
    for (double& v : x) {
        const double before = vco.Phase();
        v = -vco.Tick(); // a backwards saw ramps down; flip it to count upward crossings
        if (vco.Wrapped()) {
            ++wraps;
            EXPECT_LT(before, 440.0 / 48000.0 + 1e-12);
        }
        EXPECT_GE(vco.Phase(), 0.0);
        EXPECT_LT(vco.Phase(), 1.0);
    }
    EXPECT_NEAR(wraps, 440, 1);
    EXPECT_LT(std::abs(1200.0 * std::log2(CrossingFrequency(x, 48000.0) / 440.0)), 0.3);
}

TEST(Vco, ZeroIncrementHoldsThePhaseWithoutCorrections) {
    for (const VcoWave wave : {VcoWave::Triangle, VcoWave::Sawtooth, VcoWave::Pulse, VcoWave::Square}) {
        Vco vco;
        test::ConfigureVco(vco, 48000.0, wave, 0.0);
        vco.SetPhase(wave == VcoWave::Triangle ? 0.5 : 0.0); // right on a corner or an edge
        const double first = vco.Tick();
        EXPECT_TRUE(std::isfinite(first));
        EXPECT_EQ(vco.Tick(), first);
        EXPECT_EQ(vco.Phase(), wave == VcoWave::Triangle ? 0.5 : 0.0);
    }
    Vco saw;
    test::ConfigureVco(saw, 48000.0, VcoWave::Sawtooth, 0.0);
    EXPECT_EQ(saw.Tick(), -1.0); // no step residual at phase 0
}

struct AliasCase {
    VcoWave wave;
    double hz;
    double rate;
    double maxDb;            // alias energy relative to the harmonics
    double minGainOverNaive; // how much less than the plain waveform aliases, dB
};

// Measured: saw about -31 dB at 1.2 kHz and -24 dB at 3.5 and 7.3 kHz (48 kHz rate), pulse -27,
// square -25, triangle -41 and -49; the plain waveforms alias 4 to 23 dB more.
TEST(Vco, AliasingStaysBelowStatedLevels) {
    const std::vector<AliasCase> cases{
        {VcoWave::Sawtooth, 1234.5, 48000.0, -28.0, 12.0}, {VcoWave::Sawtooth, 3456.7, 48000.0, -22.0, 12.0},
        {VcoWave::Sawtooth, 7345.6, 48000.0, -22.0, 15.0}, {VcoWave::Sawtooth, 3456.7, 44100.0, -23.0, 13.0},
        {VcoWave::Sawtooth, 3456.7, 96000.0, -26.0, 13.0}, {VcoWave::Pulse, 3456.7, 48000.0, -24.0, 13.0},
        {VcoWave::Square, 3456.7, 48000.0, -22.0, 11.0},   {VcoWave::Triangle, 3456.7, 48000.0, -38.0, 7.0},
        {VcoWave::Triangle, 7345.6, 48000.0, -45.0, 18.0},
    };
    for (const AliasCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "wave " << static_cast<int>(c.wave) << ", " << c.hz << " Hz at " << c.rate);
        Vco vco;
        test::ConfigureVco(vco, c.rate, c.wave, c.hz, 0.3);
        const double bandLimited = AliasToSignalDb(test::RenderVco(vco, 1 << 16), c.hz, c.rate);
        const double naive = AliasToSignalDb(Naive(c.wave, c.hz, c.rate, 0.3, 1 << 16), c.hz, c.rate);
        EXPECT_LT(bandLimited, c.maxDb);
        EXPECT_GT(naive - bandLimited, c.minGainOverNaive);
    }
}

// ---- pulse width and triangle colour ---------------------------------------------------------

struct WidthCase {
    double width;
    double expectedMean; // L x (2 width - 1); L fades from 1 at 5 % to 0.59 at 1.4 %
};

TEST(Vco, PulseMeanFollowsWidthWithNarrowLevelCorrection) {
    const std::vector<WidthCase> cases{
        {0.0, -0.59},
        {0.014, -0.59 * 0.972},
        {0.02, -0.6203704 * 0.96},
        {0.032, -0.795 * 0.936},
        {0.05, -0.9},
        {0.25, -0.5},
        {0.5, 0.0},
        {0.9, 0.8},
        {1.0, 1.0},
    };
    for (const WidthCase& c : cases) {
        SCOPED_TRACE(c.width);
        Vco vco;
        test::ConfigureVco(vco, 48000.0, VcoWave::Pulse, 10.0, c.width); // 4800-sample period
        const auto x = test::RenderVco(vco, 48000, 4800);
        double mean = 0.0;
        for (const double v : x)
            mean += v;
        EXPECT_NEAR(mean / 48000.0, c.expectedMean, 2e-4);
    }
    Vco square;
    test::ConfigureVco(square, 48000.0, VcoWave::Square, 10.0, 0.1); // the square ignores the width
    double mean = 0.0;
    for (const double v : test::RenderVco(square, 48000, 4800))
        mean += v;
    EXPECT_NEAR(mean / 48000.0, 0.0, 2e-4);
}

struct ColourCase {
    double hz;
    int harmonic;
    double expectedAmplitude;
};

TEST(Vco, TriangleCarriesColourPartialsThatFadeNearNyquist) {
    const double odd3 = 8.0 / (9.0 * kPi * kPi); // the plain triangle's own 3rd and 5th harmonics
    const double odd5 = 8.0 / (25.0 * kPi * kPi);
    const std::vector<ColourCase> cases{
        {100.0, 2, 0.0236},         {100.0, 4, 0.0098},       {100.0, 14, 0.00095},
        {100.0, 3, odd3 - 0.03},    {100.0, 5, odd5 - 0.012}, // colour adds in phase with cos(K th)
        {10200.0, 2, 0.0236 * 0.5}, // 2 x f / rate = 0.425: halfway through the fade
        {11760.0, 2, 0.0},          // 2 x f / rate = 0.49: faded out
    };
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hz << " Hz, harmonic " << c.harmonic);
        Vco vco;
        test::ConfigureVco(vco, 48000.0, VcoWave::Triangle, c.hz);
        const auto x = test::RenderVco(vco, 48000, 4800); // whole periods of every case
        EXPECT_NEAR(Amplitude(x, c.hz * c.harmonic, 48000.0), c.expectedAmplitude, 1e-4);
    }
}

TEST(Vco, TriangleColourFollowsEveryPitchChange) {
    // Sweeping through and across the fade band must give what a fresh oscillator gives there.
    Vco swept;
    test::ConfigureVco(swept, 48000.0, VcoWave::Triangle, 100.0);
    for (const double hz :
         {100.0, 10200.0, 11760.0, 9000.0, 100.0, 10200.0, -10200.0, 6000.0, 11760.0, 200.0}) {
        SCOPED_TRACE(hz);
        swept.SetFrequency(hz);
        swept.SetPhase(0.3);
        Vco fresh;
        test::ConfigureVco(fresh, 48000.0, VcoWave::Triangle, hz);
        fresh.SetPhase(0.3);
        EXPECT_EQ(swept.Tick(), fresh.Tick());
    }
}

// ---- hard sync -------------------------------------------------------------------------------

TEST(Vco, SyncRestartTransientLastsEightTransientTimes) {
    struct Case {
        double rate;
        int samples; // ceil(8 T), T = 4 x rate / 96000
    };
    for (const Case c : {Case{22050.0, 8}, Case{48000.0, 16}, Case{96000.0, 32}, Case{192000.0, 64}}) {
        SCOPED_TRACE(c.rate);
        Vco synced;
        Vco free;
        test::ConfigureVco(synced, c.rate, VcoWave::Sawtooth, 100.0);
        test::ConfigureVco(free, c.rate, VcoWave::Sawtooth, 100.0);
        for (int i = 0; i < 100; ++i) {
            synced.Tick();
            free.Tick();
        }
        synced.SyncReset(0.25);
        EXPECT_DOUBLE_EQ(synced.Phase(), 0.25 * 100.0 / c.rate); // restarted a quarter sample ago
        free.SetPhase(synced.Phase());
        const double t = synced.TransientTime();
        int affected = 0;
        for (int n = 0; n < 200; ++n) {
            const double diff = synced.Tick() - free.Tick();
            if (diff != 0.0) ++affected;
            if (n >= 1) {
                EXPECT_NEAR(diff, n < 8.0 * t ? -1.2 * std::exp(-n / t) : 0.0, 1e-12) << n;
            }
        }
        EXPECT_EQ(affected, c.samples);
    }
}

TEST(Vco, SyncedSawAliasesLessThanAPlainSyncedSaw) {
    const double rate = 48000.0;
    const double masterHz = 1234.5;
    for (const double ratio : {2.37, 4.1}) {
        SCOPED_TRACE(ratio);
        Vco master;
        Vco slave;
        test::ConfigureVco(master, rate, VcoWave::Sawtooth, masterHz);
        test::ConfigureVco(slave, rate, VcoWave::Sawtooth, masterHz * ratio);
        const std::size_t n = 1 << 16;
        std::vector<double> x(n);
        std::vector<double> plain(n);
        double pm = 0.0;
        double ps = 0.0;
        for (std::size_t i = 0; i < n + 2048; ++i) {
            master.Tick();
            const double v = slave.Tick();
            if (master.Wrapped()) slave.SyncReset(master.Phase() / master.Increment());
            const double nv = 2.0 * ps - 1.0;
            pm += masterHz / rate;
            ps += masterHz * ratio / rate;
            ps -= std::floor(ps);
            if (pm >= 1.0) {
                pm -= 1.0;
                ps = pm * ratio;
            }
            if (i >= 2048) {
                x[i - 2048] = v;
                plain[i - 2048] = nv;
            }
        }
        const double bandLimited = AliasToSignalDb(x, masterHz, rate);
        EXPECT_LT(bandLimited, -16.0);
        EXPECT_GT(AliasToSignalDb(plain, masterHz, rate) - bandLimited, 5.0);
    }
}

TEST(Vco, SyncResetOfABackwardsSlaveKeepsThePhaseInRange) {
    Vco vco;
    test::ConfigureVco(vco, 48000.0, VcoWave::Triangle, -1000.0);
    vco.Tick();
    vco.SyncReset(0.5);
    EXPECT_GE(vco.Phase(), 0.0);
    EXPECT_LT(vco.Phase(), 1.0);
    EXPECT_TRUE(std::isfinite(vco.Tick()));
}

// ---- robustness ------------------------------------------------------------------------------

double PickExtreme(std::mt19937& rng, double lo, double hi) {
    static const double kSpecial[] = {0.0,
                                      -0.0,
                                      1e-300,
                                      1e300,
                                      -1e300,
                                      std::numeric_limits<double>::infinity(),
                                      -std::numeric_limits<double>::infinity(),
                                      std::numeric_limits<double>::quiet_NaN()};
    std::uniform_int_distribution<int> pick(0, 15);
    const int i = pick(rng);
    if (i < 8) return kSpecial[i];
    return std::uniform_real_distribution<double>(lo, hi)(rng);
}

TEST(Vco, StaysFiniteAndBoundedUnderRandomSettingsAtEveryEngineRate) {
    std::mt19937 rng(4104);
    for (const double rate : {22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0, 768000.0}) {
        SCOPED_TRACE(rate);
        Vco vco;
        Vco master;
        vco.Prepare(rate);
        master.Prepare(rate);
        master.SetFrequency(rate / 7.3);
        std::uniform_int_distribution<int> action(0, 9);
        std::uniform_int_distribution<int> wave(0, 4);
        bool finite = true;
        double peak = 0.0;
        std::size_t allocations = 0;
        for (int block = 0; block < 1500; ++block) {
            hlv::test::AllocationScope scope;
            switch (action(rng)) {
            case 0:
            case 1:
                vco.SetFrequency(PickExtreme(rng, -rate, rate));
                break;
            case 2:
                vco.SetPulseWidth(PickExtreme(rng, -0.5, 1.5));
                break;
            case 3:
                vco.SetWaveform(static_cast<VcoWave>(wave(rng)));
                break;
            case 4:
                vco.SetPhase(PickExtreme(rng, -3.0, 3.0));
                break;
            case 5:
                vco.SyncReset(PickExtreme(rng, -0.5, 1.5));
                break;
            case 6:
                vco.Reset();
                break;
            case 7:
                master.SetFrequency(PickExtreme(rng, 0.0, rate / 2.0));
                break;
            default:
                break;
            }
            for (int i = 0; i < 64; ++i) {
                master.Tick();
                const double y = vco.Tick();
                if (master.Wrapped() && master.Increment() > 0.0) {
                    vco.SyncReset(master.Phase() / master.Increment());
                }
                finite = finite && std::isfinite(y);
                peak = std::max(peak, std::abs(y));
            }
            allocations += scope.Count();
        }
        EXPECT_TRUE(finite);
        EXPECT_LT(peak, 4.0);
        EXPECT_EQ(allocations, 0u);
    }
}

} // namespace
} // namespace hlv
