// Flanger: through-zero cancellation, plain delay, sweep range, stereo LFO, rate across Prepare.
#include "dsp/flanger.h"

#include "tests/dsp/mod-fx-probe.h"

#include <gtest/gtest.h>

#include <cmath>

namespace hlv::test {
namespace {

using dsp::Flanger;

void Noise(int i, double& l, double& r) {
    l = 0.7 * std::sin(i * 0.013) + 0.3 * std::sin(i * 1.7);
    r = 0.5 * std::cos(i * 0.029) + 0.4 * std::sin(i * 0.77);
}

TEST(Flanger, InvertedThroughZeroAtDepthZeroCancelsToSilence) {
    // With depth 0 the swept tap sits on the fixed reference tap; "Inv" subtracts the two,
    // whatever the feedback, so the fully wet output is silent.
    for (double feedback : {0.0, 0.5, 1.0}) {
        Flanger fx;
        fx.Prepare(48000.0);
        fx.SetParam(1, 0.0);
        fx.SetParam(2, feedback);
        fx.SetParam(3, 0.4);
        fx.SetParam(5, 1.0);
        fx.SetParam(6, 1.0);
        fx.SetParam(7, 1.0);
        const StereoOut out = RunFx(fx, 20000, Noise);
        EXPECT_EQ(Rms(out.left, 0, 20000), 0.0) << feedback;
        EXPECT_EQ(Rms(out.right, 0, 20000), 0.0) << feedback;
    }
}

TEST(Flanger, NormalThroughZeroAtDepthZeroIsThePlainDelay) {
    // Manual 0.5 ms = 24 samples at 48 kHz, an exact tap: the wet signal is the input 24
    // samples late.
    Flanger fx;
    fx.Prepare(48000.0);
    fx.SetParam(1, 0.0);
    fx.SetParam(3, 0.0);
    fx.SetParam(5, 1.0);
    fx.SetParam(7, 1.0);
    const StereoOut out = RunFx(fx, 2000, Noise);
    for (int i = 24; i < 2000; ++i) {
        double l = 0.0, r = 0.0;
        Noise(i - 24, l, r);
        ASSERT_NEAR(out.left[static_cast<std::size_t>(i)], l, 1e-12) << i;
        ASSERT_NEAR(out.right[static_cast<std::size_t>(i)], r, 1e-12) << i;
    }
}

// Delay in samples of the echo of an impulse sent at `at` (fully wet, normal colour, no TZF
// so the dry half of the sum is the impulse itself at `at`).
int EchoDelay(Flanger& fx, int at, int channel, int window) {
    const StereoOut out = RunImpulse(fx, at, at + window);
    return PeakIndex(out.Channel(channel), at + 1, at + window) - at;
}

TEST(Flanger, Manual12MsAtFullDepthSweepsFrom3To48Ms) {
    // Slowest LFO (0.05 Hz, 20 s). Stereo starts the right LFO at -1 (3 ms = 144 samples);
    // the left one is at +1 (48 ms = 2304 samples) again after a full cycle.
    const int cycle = 960000;
    struct Case {
        int readAt;
        int channel;
        int delay;
    };
    for (const Case c :
         {Case{144, 1, 144}, Case{cycle, 0, 2304}, Case{cycle / 2, 1, 2304}, Case{cycle / 2, 0, 144}}) {
        Flanger fx;
        fx.Prepare(48000.0);
        fx.SetParam(0, 0.0);
        fx.SetParam(1, 1.0);
        fx.SetParam(3, 1.0);
        fx.SetParam(4, 1.0);
        fx.SetParam(5, 1.0);
        const double tolerance = c.delay * 0.01 + 1.0;
        EXPECT_NEAR(EchoDelay(fx, c.readAt - c.delay, c.channel, 3000), c.delay, tolerance) << c.readAt;
    }
}

TEST(Flanger, RateSetBeforePrepareKeepsItsFrequency) {
    // 8 Hz (Rate 1) set before Prepare at 96 kHz: half a cycle is 6000 samples, where the
    // triangle is at -1 and depth 1 octave halves the 2 ms manual delay to 96 samples.
    Flanger fx;
    fx.SetParam(0, 1.0);
    fx.SetParam(1, 0.5);
    fx.SetParam(5, 1.0);
    fx.Prepare(96000.0);
    EXPECT_NEAR(EchoDelay(fx, 6000 - 96, 0, 1000), 96, 2);
}

TEST(Flanger, SwitchingStereoOffAlignsTheRightLfoAtOnce) {
    Flanger fx;
    fx.Prepare(48000.0);
    fx.SetParam(0, 0.5);
    fx.SetParam(1, 1.0);
    fx.SetParam(4, 1.0);
    fx.SetParam(5, 1.0);
    const auto in = [](int i, double& l, double& r) {
        l = r = std::sin(i * 0.05) + 0.3 * std::sin(i * 0.31);
    };
    const StereoOut stereo = RunFx(fx, 24000, in);
    double diff = 0.0;
    for (int i = 0; i < 24000; ++i)
        diff = std::max(diff, std::fabs(stereo.left[static_cast<std::size_t>(i)] -
                                        stereo.right[static_cast<std::size_t>(i)]));
    EXPECT_GT(diff, 0.1);

    // Without feedback both lines hold the same input, so aligned LFOs give equal outputs once
    // the right read position has glided to the left one (10 ms). It moves there without a
    // jump: its steps stay near those of the steady stereo sound (a jump gives 1.6 times).
    double steady = 0.0;
    for (int i = 1; i < 24000; ++i)
        steady = std::max(steady, std::fabs(stereo.right[static_cast<std::size_t>(i)] -
                                            stereo.right[static_cast<std::size_t>(i - 1)]));
    fx.SetParam(4, 0.0);
    const StereoOut mono = RunFx(fx, 24000, in);
    const int glide = 480;
    double jump = std::fabs(mono.right[0] - stereo.right[23999]);
    for (int i = 1; i < glide; ++i)
        jump = std::max(jump, std::fabs(mono.right[static_cast<std::size_t>(i)] -
                                        mono.right[static_cast<std::size_t>(i - 1)]));
    EXPECT_LT(jump, 1.25 * steady);
    for (int i = glide; i < 24000; ++i)
        ASSERT_EQ(mono.left[static_cast<std::size_t>(i)], mono.right[static_cast<std::size_t>(i)]) << i;
}

TEST(Flanger, MixZeroPassesInputUnchanged) {
    Flanger fx;
    fx.Prepare(48000.0);
    fx.SetParam(2, 1.0);
    fx.SetParam(5, 0.0);
    fx.SetParam(7, 1.0);
    const StereoOut out = RunFx(fx, 4000, Noise);
    for (int i = 0; i < 4000; ++i) {
        double l = 0.0, r = 0.0;
        Noise(i, l, r);
        ASSERT_EQ(out.left[static_cast<std::size_t>(i)], l);
        ASSERT_EQ(out.right[static_cast<std::size_t>(i)], r);
    }
}

TEST(Flanger, RandomSweepStaysFiniteWithoutAllocating) {
    ExpectSoakHolds([] { return std::make_unique<Flanger>(); }, 10.0);
}

} // namespace
} // namespace hlv::test
