// Ladder filter: tables, clamps, frequency response, self-oscillation, stability, and the
// agreement of the scalar and AVX2 kernels.
#include "engine/cpu-features.h"
#include "engine/fast-tanh.h"
#include "engine/vcf.h"
#include "tests/support/alloc-counter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>

namespace hlv {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Amplitude of the component at hz in the filter's response to a sine of that frequency,
// measured over whole cycles after a one-second warm-up.
double SineGainDb(Vcf& vcf, double fs, double hz, double amplitude = 0.01) {
    const int warmup = static_cast<int>(fs);
    const int measure = static_cast<int>(fs); // whole cycles for the frequencies used here
    double re = 0.0, im = 0.0;
    for (int n = 0; n < warmup + measure; ++n) {
        const double phase = kTwoPi * hz * n / fs;
        const double y = vcf.Process(amplitude * std::sin(phase));
        if (n >= warmup) {
            re += y * std::sin(phase);
            im += y * std::cos(phase);
        }
    }
    const double a = 2.0 * std::hypot(re, im) / measure;
    return 20.0 * std::log10(a / amplitude);
}

TEST(FastTanh, FollowsTanhAndSaturatesBeyond9Point2) {
    double worst = 0.0;
    for (double x = -9.2; x <= 9.2; x += 0.001)
        worst = std::max(worst, std::abs(FastTanh(x) - std::tanh(x)));
    EXPECT_LT(worst, 1e-6);
    EXPECT_EQ(FastTanh(9.2001), 1.0);
    EXPECT_EQ(FastTanh(-9.2001), -1.0);
    EXPECT_EQ(FastTanh(1e300), 1.0);
    EXPECT_EQ(FastTanh(0.3), -FastTanh(-0.3));
}

TEST(Vcf, InnerStepsFollowTheEngineRate) {
    struct Case {
        double rate;
        int factor;
    };
    // round(192000 / rate) clamped to 1..8; 0 means 48 kHz.
    const Case cases[] = {{16000, 8}, {22050, 8},  {32000, 6},  {44100, 4},  {48000, 4},  {88200, 2},
                          {96000, 2}, {176400, 1}, {192000, 1}, {384000, 1}, {768000, 1}, {0, 4}};
    for (const Case& c : cases) {
        Vcf vcf;
        vcf.Prepare(c.rate);
        EXPECT_EQ(vcf.Factor(), c.factor) << c.rate;
        EXPECT_EQ(vcf.Steps(), c.factor) << c.rate;
    }
}

TEST(Vcf, ResonanceTablesSetFeedbackAndGain) {
    struct Case {
        double resonance;
        double feedback;
        double gainComp;
    };
    const Case cases[] = {{-1.0, 0.136, 1.0},   {0.0, 0.136, 1.0},
                          {0.2, 1.376, 0.8242}, {0.5125, (3.31 + 3.433) / 2, (0.3355 + 0.3101) / 2},
                          {1.0, 4.2, 0.1304},   {2.0, 4.2, 0.1304}};
    for (const Case& c : cases) {
        Vcf vcf;
        vcf.SetCutoff(200.0, c.resonance); // below 500 Hz the feedback tilt is 0
        EXPECT_NEAR(vcf.BaseFeedback(), c.feedback, 1e-12) << c.resonance;
        EXPECT_NEAR(vcf.K(), c.feedback, 1e-12) << c.resonance;
        EXPECT_NEAR(vcf.GainComp(), c.gainComp, 1e-12) << c.resonance;
    }
}

TEST(Vcf, ResonanceZeroKeepsUnityGainAndFullResonanceUsesTheOscillationLevel) {
    Vcf vcf;
    vcf.SetCutoff(300.0, 0.0);
    EXPECT_DOUBLE_EQ(vcf.OutputGain(), 1.0);
    EXPECT_DOUBLE_EQ(vcf.HighResBlend(), 0.0);
    vcf.SetCutoff(3300.0, 1.0);
    EXPECT_DOUBLE_EQ(vcf.HighResBlend(), 1.0);
    EXPECT_DOUBLE_EQ(vcf.OscBlend(), 1.0);
    EXPECT_NEAR(vcf.OutputGain(), std::pow(10.0, 7.0 / 20.0) * 0.1304, 1e-12);
    // Feedback tilt at 3.3 kHz: t = log2(3300/500) / log2(28), k = (1 - 0.34 smoothstep(t)) 4.2.
    const double t = std::log2(3300.0 / 500.0) / std::log2(14000.0 / 500.0);
    EXPECT_NEAR(vcf.K(), (1.0 - 0.34 * (3 - 2 * t) * t * t) * 4.2, 1e-12);
}

TEST(Vcf, SelfOscillationLevelTableInterpolatesInLog2) {
    EXPECT_DOUBLE_EQ(Vcf::SelfOscillationLevelDb(50.0), 2.5);
    EXPECT_DOUBLE_EQ(Vcf::SelfOscillationLevelDb(2000.0), 6.0);
    EXPECT_NEAR(Vcf::SelfOscillationLevelDb(std::sqrt(2000.0 * 3300.0)), 6.5, 1e-12);
    EXPECT_DOUBLE_EQ(Vcf::SelfOscillationLevelDb(40000.0), -18.0);
}

TEST(Vcf, FeedbackFadesOutNearTheEngineRate) {
    Vcf vcf;
    vcf.Prepare(48000.0);
    vcf.SetCutoff(0.4 * 48000.0, 1.0);
    EXPECT_EQ(vcf.K(), 0.0);
    vcf.SetCutoff(0.36 * 48000.0, 1.0); // half way through the fade: smoothstep(0.5) = 0.5
    const double t = 1.0;               // 17.28 kHz is above the 14 kHz end of the tilt
    EXPECT_NEAR(vcf.K(), 0.5 * (1.0 - 0.34 * t) * 4.2, 1e-12);
}

TEST(Vcf, CutoffRequestsAreClampedAndStepCoefficientStaysBelowPoint9) {
    struct Case {
        double rate;
        double request;
        double cutoff;
    };
    const Case cases[] = {{48000, 0.2, 1.0},       {48000, -5.0, 1.0},      {48000, std::nan(""), 1.0},
                          {48000, 1e6, 23520.0},   {22050, 30000, 10804.5}, {192000, 30000, 30000},
                          {768000, 1e6, 376320.0}, {96000, 1000.0, 1000.0}};
    for (const Case& c : cases) {
        Vcf vcf;
        vcf.Prepare(c.rate);
        for (int i = 0; i < 1000; ++i) {
            vcf.SetCutoff(c.request, 1.0); // full resonance: the jitter is at its widest
            ASSERT_LE(vcf.G(), 0.9);
            ASSERT_GT(vcf.G(), 0.0);
        }
        EXPECT_NEAR(vcf.Cutoff(), c.cutoff, 1e-9) << c.rate << " " << c.request;
    }
    // At 192 kHz (one step per sample) a 30 kHz cutoff hits the 0.9 limit.
    Vcf vcf;
    vcf.Prepare(192000.0);
    vcf.SetCutoff(30000.0, 0.0);
    EXPECT_DOUBLE_EQ(vcf.G(), 0.9);
    // Without the limit: g = 1.157 fc 2 pi / (factor fs).
    vcf.Prepare(48000.0);
    vcf.SetCutoff(1000.0, 0.0);
    EXPECT_NEAR(vcf.G(), 1157.0 * kTwoPi / (4 * 48000.0), 1e-15);
}

TEST(Vcf, JitterMovesTheCutoffAbout1Point2PercentRmsAtFullResonanceOnly) {
    for (double resonance : {0.6, 1.0}) {
        Vcf vcf;
        vcf.Prepare(48000.0);
        const double nominal = 1000.0 * 1.157 * kTwoPi / (4 * 48000.0);
        double sumSq = 0.0;
        const int n = 48000 * 30;
        for (int i = 0; i < n; ++i) {
            vcf.SetCutoff(1000.0, resonance);
            const double rel = vcf.G() / nominal - 1.0;
            sumSq += rel * rel;
        }
        const double rms = std::sqrt(sumSq / n);
        if (resonance <= 0.6) {
            EXPECT_EQ(rms, 0.0);
        } else {
            EXPECT_NEAR(rms, 0.012, 0.003);
        }
    }
}

TEST(Vcf, PassesLowFrequenciesAtUnityGain) {
    for (double fs : {44100.0, 48000.0, 96000.0, 192000.0}) {
        Vcf vcf;
        vcf.Prepare(fs);
        vcf.SetCutoff(5000.0, 0.0);
        EXPECT_NEAR(SineGainDb(vcf, fs, 100.0), 0.0, 0.2) << fs;
    }
}

TEST(Vcf, RollsOff24DbPerOctave) {
    // Cutoff 50 Hz (ladder corner 57.85 Hz): one octave from about 4x to 8x the corner, where the
    // ideal four-pole slope is 23.3 dB and the 9 kHz input leak is still 20 dB further down.
    const double fs = 48000.0;
    Vcf vcf;
    vcf.Prepare(fs);
    vcf.SetCutoff(50.0, 0.0);
    const double at240 = SineGainDb(vcf, fs, 240.0);
    vcf.Reset();
    const double at480 = SineGainDb(vcf, fs, 480.0);
    EXPECT_GT(at240 - at480, 22.0);
    EXPECT_LT(at240 - at480, 25.0);
    EXPECT_LT(at240, -40.0);
}

TEST(Vcf, SelfOscillationIsSustainedAndBounded) {
    for (double fs : {22050.0, 48000.0, 96000.0, 192000.0}) {
        for (double cutoff : {100.0, 1000.0, 5000.0}) {
            Vcf vcf;
            vcf.Prepare(fs);
            // One click, then silence for two seconds: the ring neither dies nor grows.
            const int quarter = static_cast<int>(0.5 * fs);
            double peak = 0.0, rms[4] = {0.0, 0.0, 0.0, 0.0};
            int crossings = 0;
            double previous = 0.0;
            for (int i = 0; i < 4 * quarter; ++i) {
                vcf.SetCutoff(cutoff, 1.0);
                const double y = vcf.Process(i == 0 ? 1.0 : 0.0);
                ASSERT_TRUE(std::isfinite(y));
                peak = std::max(peak, std::abs(y));
                rms[i / quarter] += y * y / quarter;
                if (i >= 3 * quarter && (previous < 0.0) != (y < 0.0)) ++crossings;
                previous = y;
            }
            const double last = std::sqrt(rms[3]);
            EXPECT_GT(last, 0.03) << fs << " " << cutoff;
            EXPECT_NEAR(last / std::sqrt(rms[2]), 1.0, 0.05) << fs << " " << cutoff;
            EXPECT_LT(peak, 1.0) << fs << " " << cutoff;
            // It rings near the cutoff (within half an octave).
            const double hz = crossings / 2.0 / 0.5;
            EXPECT_GT(hz, cutoff / std::sqrt(2.0)) << fs << " " << cutoff;
            EXPECT_LT(hz, cutoff * std::sqrt(2.0)) << fs << " " << cutoff;
        }
        // Driven by a +-8 square at full resonance the tanh stages keep it near full scale.
        Vcf vcf;
        vcf.Prepare(fs);
        double peak = 0.0;
        for (int i = 0; i < static_cast<int>(fs); ++i) {
            vcf.SetCutoff(500.0, 1.0);
            peak = std::max(peak, std::abs(vcf.Process((i / 50) % 2 == 0 ? 8.0 : -8.0)));
        }
        EXPECT_LT(peak, 2.0) << fs;
    }
}

// Every engine rate from 22.05 to 768 kHz, and 8 kHz where the 9 kHz leak and 5 kHz smoother lie
// above Nyquist (their one-pole coefficients stay inside 0..1, so they remain stable): random
// cutoff (1 Hz .. 40 kHz, log-uniform) and resonance every sample, loud noise with bursts; the
// output stays finite and bounded.
TEST(Vcf, StableUnderPerSampleCutoffModulation) {
    for (double fs :
         {8000.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 384000.0, 768000.0}) {
        std::mt19937 rng(1234);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        Vcf vcf;
        vcf.Prepare(fs);
        double resonance = 0.5;
        double peak = 0.0;
        for (int i = 0; i < 200000; ++i) {
            const double cutoff = std::exp2(unit(rng) * std::log2(40000.0));
            if (i % 1000 == 0) resonance = unit(rng) < 0.3 ? 1.0 : unit(rng);
            const double gain = (i / 5000) % 4 == 0 ? 8.0 : 1.0;
            vcf.SetCutoff(cutoff, resonance);
            const double y = vcf.Process(gain * (2.0 * unit(rng) - 1.0));
            ASSERT_TRUE(std::isfinite(y)) << fs << " at " << i;
            peak = std::max(peak, std::abs(y));
        }
        EXPECT_LT(peak, 20.0) << fs;
    }
}

TEST(Vcf, ResetSilencesTheFilter) {
    Vcf vcf;
    vcf.SetCutoff(1000.0, 1.0);
    for (int i = 0; i < 4800; ++i)
        vcf.Process(i % 2 == 0 ? 1.0 : -1.0);
    vcf.Reset();
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(vcf.Process(0.0), 0.0);
}

TEST(Vcf, VectorKernelMatchesScalarKernelBitForBit) {
    if (!CpuHasAvx2()) GTEST_SKIP() << "no AVX2 on this processor";
    std::mt19937_64 rng(99);
    std::uniform_real_distribution<double> wide(-12.0, 12.0); // beyond the +-9.2 saturation
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Kernels alone: 10^6 steps from random states, feedback and step sizes.
    for (int trial = 0; trial < 125000; ++trial) {
        double a[4], b[4];
        for (int s = 0; s < 4; ++s)
            a[s] = b[s] = trial % 3 == 0 ? wide(rng) : wide(rng) * 0.1;
        const double x = wide(rng);
        const double k = unit(rng) * 4.2;
        const double g = unit(rng) * 0.9;
        LadderStepsScalar(a, x, k, g, 8);
        LadderStepsAvx2(b, x, k, g, 8);
        for (int s = 0; s < 4; ++s)
            ASSERT_EQ(std::bit_cast<std::uint64_t>(a[s]), std::bit_cast<std::uint64_t>(b[s])) << trial;
    }
    // Whole filters under random settings at 22.05 kHz (8 steps per sample): 10^6 steps.
    Vcf scalar, vector;
    scalar.SetKernel(VcfKernel::Scalar);
    vector.SetKernel(VcfKernel::Avx2);
    ASSERT_EQ(vector.Kernel(), VcfKernel::Avx2);
    scalar.Prepare(22050.0);
    vector.Prepare(22050.0);
    for (int i = 0; i < 125000; ++i) {
        const double cutoff = std::exp2(unit(rng) * 15.0);
        const double resonance = unit(rng);
        const double x = 2.0 * unit(rng) - 1.0;
        scalar.SetCutoff(cutoff, resonance);
        vector.SetCutoff(cutoff, resonance);
        ASSERT_EQ(std::bit_cast<std::uint64_t>(scalar.Process(x)),
                  std::bit_cast<std::uint64_t>(vector.Process(x)))
            << i;
    }
}

TEST(Vcf, KernelRequestFallsBackWithoutAvx2) {
    Vcf vcf;
    vcf.SetKernel(VcfKernel::Avx2);
    EXPECT_EQ(vcf.Kernel(), CpuHasAvx2() ? VcfKernel::Avx2 : VcfKernel::Scalar);
    vcf.SetKernel(VcfKernel::Scalar);
    EXPECT_EQ(vcf.Kernel(), VcfKernel::Scalar);
}

TEST(Vcf, PerSampleCallsDoNotAllocate) {
    Vcf vcf;
    vcf.Prepare(44100.0);
    test::AllocationScope scope;
    double sum = 0.0;
    for (int i = 0; i < 10000; ++i) {
        vcf.SetCutoff(200.0 + i, (i % 100) / 99.0);
        sum += vcf.Process(i % 7 == 0 ? 0.5 : -0.1);
    }
    EXPECT_TRUE(std::isfinite(sum));
    EXPECT_EQ(scope.Count(), 0u);
}

} // namespace
} // namespace hlv
