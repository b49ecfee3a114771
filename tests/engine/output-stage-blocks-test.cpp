#include "engine/dc-blocker.h"
#include "engine/denormals.h"
#include "engine/half-band-decimator.h"
#include "engine/output-dip.h"
#include "engine/param-smoother.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace hlv {
namespace {

TEST(ParamSmoother, TenMillisecondCoefficientAndSnap) {
    EXPECT_NEAR(ParamSmoother::CoefficientFor(48000.0), 0.0020811, 1e-7);
    EXPECT_EQ(ParamSmoother::CoefficientFor(0.0), 1.0);
    ParamSmoother s{0.0, 1.0, ParamSmoother::CoefficientFor(48000.0)};
    int steps = 0;
    while (s.Step() != 1.0 && steps < 100000) ++steps;
    // Snaps within 2e-9 of the target: ln(5e8) time constants of 480 samples.
    EXPECT_NEAR(steps, 480 * std::log(5e8), 480);
    EXPECT_EQ(s.current, 1.0);
}

TEST(BalanceGains, EqualLoudnessAtTheCentreAndOneSideAtTheEnds) {
    struct Case {
        double x, upper, lower;
    };
    for (const Case c : {Case{0.5, 1, 1}, Case{0.0, 0, 1}, Case{1.0, 1, 0}, Case{0.25, 1.0 / 3.0, 1}}) {
        double u = -1, l = -1;
        BalanceGains(c.x, u, l);
        EXPECT_NEAR(u, c.upper, 1e-12) << c.x;
        EXPECT_NEAR(l, c.lower, 1e-12) << c.x;
    }
}

template <std::size_t N> double GainAt(const std::array<double, N>& coeffs, double cyclesPerInputSample) {
    HalfBandDecimator<N> d(coeffs);
    double peak = 0.0;
    const int pairs = 20000;
    for (int i = 0; i < pairs; ++i) {
        const double a = std::sin(2 * M_PI * cyclesPerInputSample * (2 * i));
        const double b = std::sin(2 * M_PI * cyclesPerInputSample * (2 * i + 1));
        const double y = d.Process(a, b);
        if (i > pairs / 2) peak = std::max(peak, std::fabs(y));
    }
    return peak;
}

TEST(HalfBandDecimator, PassesTheAudioBandAndRejectsWhatWouldAlias) {
    // 2x stage at an input rate of 96 kHz: 1 kHz passes (ripple 0.02 dB), 18 kHz is down less
    // than 0.5 dB, and 30 kHz, which would fold onto 18 kHz, is gone.
    EXPECT_NEAR(GainAt(kHalfBand2xCoefficients, 1000.0 / 96000.0), 1.0, 3e-3);
    EXPECT_GT(GainAt(kHalfBand2xCoefficients, 18000.0 / 96000.0), 0.944);
    EXPECT_LT(GainAt(kHalfBand2xCoefficients, 30000.0 / 96000.0), 1e-4);
    // 4x stage at 192 kHz: the audio band passes, the band that folds onto it is well down.
    EXPECT_NEAR(GainAt(kHalfBand4xCoefficients, 20000.0 / 192000.0), 1.0, 5e-3);
    EXPECT_LT(GainAt(kHalfBand4xCoefficients, 76000.0 / 192000.0), 1e-2);
}

TEST(HalfBandDecimator, ConstantInputSettlesToItself) {
    HalfBand2x d(kHalfBand2xCoefficients);
    double y = 0;
    for (int i = 0; i < 2000; ++i) y = d.Process(1.0, 1.0);
    EXPECT_NEAR(y, 1.0, 1e-12);
    d.Reset();
    EXPECT_EQ(d.Process(0.0, 0.0), 0.0);
}

TEST(OutputDip, FadesOutStaysSilentAndFadesIn) {
    OutputDip dip;
    const int n = static_cast<int>(0.040 * 48000); // 1920: 480 out, 960 silent, 480 in
    EXPECT_FALSE(dip.BeforeSilence());
    dip.Request(n);
    std::vector<double> g;
    std::vector<bool> beforeSilence; // as the sample's gain is taken
    for (int i = 0; i < n + 2; ++i) {
        beforeSilence.push_back(dip.BeforeSilence());
        g.push_back(dip.NextGain());
    }
    EXPECT_TRUE(beforeSilence[0]);
    EXPECT_TRUE(beforeSilence[479]);
    EXPECT_FALSE(beforeSilence[480]) << "the first silent sample";
    EXPECT_FALSE(beforeSilence[1919]);
    EXPECT_EQ(g[0], 1.0);
    EXPECT_NEAR(g[240], 0.5, 1e-12);
    EXPECT_EQ(g[480], 0.0);
    EXPECT_EQ(g[1439], 0.0);
    EXPECT_NEAR(g[1440], 0.0, 1e-12);
    EXPECT_NEAR(g[1919], 1.0 - 1.0 / 480.0, 1e-12);
    EXPECT_EQ(g[1920], 1.0);
    for (int i = 1; i < 480; ++i) EXPECT_LT(g[i], g[i - 1]);
}

TEST(OutputDip, ShorterRequestsNeverCutARunningDipShort) {
    struct Case {
        int running, remainingAfter, request, expectRemaining, expectLength;
    };
    for (const Case c : {Case{1920, 1500, 960, 1500, 1920}, Case{441, 100, 960, 960, 960}, Case{0, 0, 0, 0, 0}}) {
        OutputDip dip;
        dip.Request(c.running);
        while (dip.Remaining() > c.remainingAfter) dip.NextGain();
        dip.Request(c.request);
        EXPECT_EQ(dip.Remaining(), c.expectRemaining);
        EXPECT_EQ(dip.Length(), c.expectLength);
    }
    OutputDip tiny;
    tiny.Request(441);
    EXPECT_EQ(std::max(1, tiny.Length() / 4), 110);
}

TEST(OutputDip, ARequestDuringTheFadeInRestartsFromTheGainReached) {
    // What a request hides must happen in a silence still to come, so a dip already fading
    // back in restarts even for a shorter request; its fade-out starts where the gain is.
    OutputDip dip;
    dip.Request(1920);
    double gain = 1.0;
    while (dip.Remaining() > 400) gain = dip.NextGain();
    EXPECT_NEAR(gain, 1.0 - 401.0 / 480.0, 1e-12); // fading in
    dip.Request(300);
    EXPECT_EQ(dip.Remaining(), 300);
    EXPECT_EQ(dip.Length(), 300);
    std::vector<double> g;
    while (dip.Remaining() > 0) g.push_back(dip.NextGain());
    EXPECT_LE(g[0], gain); // never up: no click
    for (std::size_t i = 1; i < 75; ++i) EXPECT_LE(g[i], g[i - 1]) << i;
    EXPECT_EQ(g[75], 0.0); // the silence of the new dip
    EXPECT_EQ(g[224], 0.0);
    EXPECT_NEAR(g[299], 1.0 - 1.0 / 75.0, 1e-12);
}

TEST(OutputDip, EveryRequestFromAnotherThreadRunsInFull) {
    // Each 480-sample dip has 241 silent samples (the middle 240 and the fade-in's first);
    // a request lost to the audio thread's countdown would leave fewer.
    OutputDip dip;
    std::atomic<bool> stop{false};
    std::atomic<long> silent{0};
    std::thread audio([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            if (dip.NextGain() == 0.0) silent.fetch_add(1, std::memory_order_relaxed);
        }
    });
    constexpr int kRequests = 300;
    for (int i = 0; i < kRequests; ++i) {
        dip.Request(480);
        while (dip.Remaining() > 0) std::this_thread::yield();
    }
    stop = true;
    audio.join();
    EXPECT_EQ(silent.load(), kRequests * 241L);
}

TEST(DcBlocker, RemovesAConstantWithAn18HzTimeConstant) {
    DcBlocker dc;
    dc.Prepare(48000.0);
    EXPECT_NEAR(dc.Coefficient(), 0.9976438, 1e-7);
    double y = 0;
    const int tau = static_cast<int>(48000.0 / (2 * M_PI * 18.0)); // ~424 samples
    for (int i = 0; i <= tau; ++i) y = dc.Process(1.0);
    EXPECT_NEAR(y, std::exp(-1.0), 0.01);
    for (int i = 0; i < 48000; ++i) y = dc.Process(1.0);
    EXPECT_LT(std::fabs(y), 1e-9);
}

TEST(ScopedFlushDenormals, FlushesInsideAndRestoresAfter) {
    volatile double tiny = 1e-310; // subnormal
    {
        ScopedFlushDenormals ftz;
        volatile double r = tiny * 1.0;
        EXPECT_EQ(r, 0.0);
    }
    volatile double r = tiny * 1.0;
    EXPECT_NE(r, 0.0);
}

} // namespace
} // namespace hlv
