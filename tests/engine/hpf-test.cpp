// One-pole high-pass: response against its transfer function, clamps, DC blocking and stability.
#include "engine/hpf.h"
#include "tests/support/alloc-counter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>

namespace hlv {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// |H(e^jw)| of y = R (x + y1 - x1): R |1 - e^-jw| / |1 - R e^-jw|.
double ExpectedGain(double cutoff, double fs, double hz) {
    const double r = std::exp(-kTwoPi * cutoff / fs);
    const std::complex<double> z1 = std::polar(1.0, -kTwoPi * hz / fs);
    return r * std::abs(1.0 - z1) / std::abs(1.0 - r * z1);
}

double MeasuredGain(Hpf& hpf, double fs, double hz) {
    const int warmup = static_cast<int>(fs);
    const int measure = static_cast<int>(fs);
    double re = 0.0, im = 0.0;
    for (int n = 0; n < warmup + measure; ++n) {
        const double phase = kTwoPi * hz * n / fs;
        const double y = hpf.Process(std::sin(phase));
        if (n >= warmup) {
            re += y * std::sin(phase);
            im += y * std::cos(phase);
        }
    }
    return 2.0 * std::hypot(re, im) / measure;
}

TEST(Hpf, ResponseFollowsTheOnePoleTransferFunction) {
    struct Case {
        double fs;
        double cutoff;
        double hz;
    };
    const Case cases[] = {{48000, 20, 5},      {48000, 20, 20},    {48000, 20, 80},    {48000, 200, 50},
                          {48000, 200, 200},   {48000, 200, 1000}, {44100, 2000, 500}, {44100, 2000, 2000},
                          {22050, 5000, 5000}, {192000, 100, 100}};
    for (const Case& c : cases) {
        Hpf hpf;
        hpf.Prepare(c.fs);
        hpf.SetCutoff(c.cutoff);
        const double measured = MeasuredGain(hpf, c.fs, c.hz);
        EXPECT_NEAR(20 * std::log10(measured), 20 * std::log10(ExpectedGain(c.cutoff, c.fs, c.hz)), 0.05)
            << c.fs << " " << c.cutoff << " " << c.hz;
    }
}

TEST(Hpf, AttenuatesAbout3DbAtLowCutoffs) {
    for (double cutoff : {20.0, 50.0, 100.0}) {
        Hpf hpf;
        hpf.Prepare(48000.0);
        hpf.SetCutoff(cutoff);
        EXPECT_NEAR(20 * std::log10(MeasuredGain(hpf, 48000.0, cutoff)), -3.0, 0.1) << cutoff;
    }
}

TEST(Hpf, BlocksDc) {
    Hpf hpf;
    hpf.Prepare(48000.0);
    hpf.SetCutoff(20.0);
    double y = 0.0;
    for (int i = 0; i < 48000; ++i)
        y = hpf.Process(1.0);
    EXPECT_LT(std::abs(y), 1e-6);
}

TEST(Hpf, CutoffIsClampedTo1HzAnd49PercentOfTheRate) {
    struct Case {
        double fs;
        double request;
        double cutoff;
    };
    const Case cases[] = {{48000, 0.5, 1.0},     {48000, -3, 1.0},        {48000, std::nan(""), 1.0},
                          {48000, 1e6, 23520.0}, {22050, 20000, 10804.5}, {0, 1e6, 23520.0},
                          {96000, 440.0, 440.0}};
    for (const Case& c : cases) {
        Hpf hpf;
        hpf.Prepare(c.fs);
        hpf.SetCutoff(c.request);
        EXPECT_DOUBLE_EQ(hpf.Cutoff(), c.cutoff) << c.fs << " " << c.request;
        hpf.Process(0.0); // the audio side takes the new cutoff
        const double fs = c.fs > 0 ? c.fs : 48000.0;
        EXPECT_DOUBLE_EQ(hpf.Coefficient(), std::exp(-kTwoPi * c.cutoff / fs));
    }
}

TEST(Hpf, PrepareAtANewRateKeepsTheCutoffAndClearsTheState) {
    Hpf hpf;
    hpf.SetCutoff(100.0);
    for (int i = 0; i < 100; ++i)
        hpf.Process(1.0);
    hpf.Prepare(96000.0);
    EXPECT_DOUBLE_EQ(hpf.Cutoff(), 100.0);
    EXPECT_DOUBLE_EQ(hpf.Coefficient(), std::exp(-kTwoPi * 100.0 / 96000.0));
    EXPECT_EQ(hpf.Process(0.0), 0.0);
}

TEST(Hpf, StaysFiniteUnderRandomSettingsAtEveryRate) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (double fs : {22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0, 768000.0}) {
        Hpf hpf;
        hpf.Prepare(fs);
        double peak = 0.0;
        for (int i = 0; i < 100000; ++i) {
            if (i % 64 == 0) hpf.SetCutoff(std::exp2(unit(rng) * 16.0));
            const double y = hpf.Process(4.0 * unit(rng) - 2.0);
            ASSERT_TRUE(std::isfinite(y));
            peak = std::max(peak, std::abs(y));
        }
        EXPECT_LE(peak, 4.0) << fs; // the impulse response's L1 norm is 2R < 2, and |x| <= 2
    }
}

TEST(Hpf, ProcessDoesNotAllocate) {
    Hpf hpf;
    test::AllocationScope scope;
    double sum = 0.0;
    for (int i = 0; i < 10000; ++i) {
        hpf.SetCutoff(20.0 + i % 500);
        sum += hpf.Process(i % 3 == 0 ? 1.0 : -0.5);
    }
    EXPECT_TRUE(std::isfinite(sum));
    EXPECT_EQ(scope.Count(), 0u);
}

} // namespace
} // namespace hlv
