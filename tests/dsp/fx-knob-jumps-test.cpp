// Knobs jumped at random every 64 samples for 30 s (automation or a controller gone wild):
// every effect built on filters and modulated delays must stay within twice the level it
// reaches with its knobs held at the settings the jumps pass through, at 44.1 to 192 kHz.
#include "dsp/delay.h"
#include "dsp/digital-chorus.h"
#include "dsp/eq3-band.h"
#include "dsp/flanger.h"
#include "dsp/phaser.h"
#include "dsp/pitch-chorus.h"
#include "dsp/reverb.h"
#include "dsp/studio-chorus.h"
#include "dsp/synth-chorus.h"
#include "tests/support/effect-harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace hlv::dsp {
namespace {

using Knobs = std::array<double, 8>;
using Make = std::function<std::unique_ptr<EffectBase>()>;

// 30 s of jumps, a snapshot every 3 s, and 0.5 s held renders. The visited list holds the starting
// knobs plus 10 snapshots, so each rate needs 11 held renders.
constexpr double kJumpSeconds = 30.0;
constexpr double kHeldSeconds = 0.5;
constexpr double kSnapshotSeconds = kJumpSeconds / 10.0; // the knobs then are rendered held

// A 220 Hz tone in noise, the same sequence for every render from its start.
class Input {
  public:
    // Phase step per sample for 220 Hz at the given rate.
    explicit Input(double rate) : mStep(2.0 * 3.141592653589793 * 220.0 / rate) {}
    void Next(double& left, double& right) {
        mPhase += mStep;
        // Sine on the left, cosine on the right, each plus independent Gaussian noise (sd 0.15).
        // The fixed seed 99 and zero starting phase make every Input at one rate produce the same
        // sequence.
        left = 0.4 * std::sin(mPhase) + mNoise(mRng);
        right = 0.4 * std::cos(mPhase) + mNoise(mRng);
    }

  private:
    double mStep;
    double mPhase = 0.0;
    std::mt19937 mRng{99};
    std::normal_distribution<double> mNoise{0.0, 0.15};
};

double HeldPeak(const Make& make, double rate, const Knobs& knobs) {
    // A fresh effect, prepared and given all eight knobs once, so the knobs are held from the
    // first sample.
    auto fx = make();
    fx->Prepare(rate);
    for (int k = 0; k < 8; ++k)
        fx->SetParam(k, knobs[static_cast<std::size_t>(k)]);
    Input in(rate);
    double peak = 0.0;
    for (long n = 0; n < static_cast<long>(kHeldSeconds * rate); ++n) {
        double l = 0.0, r = 0.0;
        in.Next(l, r);
        fx->Process(l, r);
        peak = std::max({peak, std::fabs(l), std::fabs(r)});
    }
    return peak;
}

struct JumpResult {
    double jumpedPeak = 0.0;
    double heldPeak = 0.0; // largest over the held renders
    bool finite = true;
};

JumpResult RunJumps(const Make& make, double rate, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> pick(0, 7);
    // A third of the moves go to an extreme, where faults hide.
    auto value = [&] {
        const double r = unit(rng);
        return r < 0.15 ? 0.0 : (r < 0.33 ? 1.0 : unit(rng));
    };
    Knobs knobs{};
    for (double& k : knobs)
        k = value();
    // The starting knobs are random too and are set after Prepare, as in HeldPeak.
    auto fx = make();
    fx->Prepare(rate);
    for (int k = 0; k < 8; ++k)
        fx->SetParam(k, knobs[static_cast<std::size_t>(k)]);

    JumpResult result;
    // The starting knob set is the first one rendered held.
    std::vector<Knobs> visited{knobs};
    Input in(rate);
    const auto total = static_cast<long>(kJumpSeconds * rate);
    const auto snapshot = static_cast<long>(kSnapshotSeconds * rate);
    for (long n = 1; n <= total; ++n) {
        // Every 64 samples, from sample 64 on, one knob chosen at random gets a new value.
        if (n % 64 == 0) {
            const int k = pick(rng);
            knobs[static_cast<std::size_t>(k)] = value();
            fx->SetParam(k, knobs[static_cast<std::size_t>(k)]);
        }
        // Records the knob set in force at each 3 s mark, after any jump made at the same sample.
        if (n % snapshot == 0) visited.push_back(knobs);
        double l = 0.0, r = 0.0;
        in.Next(l, r);
        fx->Process(l, r);
        // Stops at the first non-finite sample; the held renders are then skipped and heldPeak
        // stays 0.
        if (!std::isfinite(l) || !std::isfinite(r)) {
            result.finite = false;
            return result;
        }
        result.jumpedPeak = std::max({result.jumpedPeak, std::fabs(l), std::fabs(r)});
    }
    // The reference is the loudest of the held renders, each starting from scratch with one
    // visited knob set.
    for (const Knobs& held : visited)
        result.heldPeak = std::max(result.heldPeak, HeldPeak(make, rate, held));
    return result;
}

struct Case {
    const char* name;
    Make make;
};

class EffectKnobJumps : public ::testing::TestWithParam<Case> {};

TEST_P(EffectKnobJumps, LevelStaysWithinTwiceTheHeldLevelAtEveryRate) {
    const Case& c = GetParam();
    for (double rate : test::SweepRates()) {
        // The same seed 11 at every rate and for every effect, so each run repeats the same jumps.
        const JumpResult r = RunJumps(c.make, rate, 11u);
        std::printf("%-15s %6.0f Hz: jumped peak %7.3f, held peak %7.3f, ratio %5.2f\n", c.name, rate,
                    r.jumpedPeak, r.heldPeak, r.jumpedPeak / r.heldPeak);
        EXPECT_TRUE(r.finite) << "at " << rate;
        // The jumped peak may be at most twice the loudest held peak.
        EXPECT_LE(r.jumpedPeak, 2.0 * r.heldPeak) << "at " << rate;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Effects, EffectKnobJumps,
    ::testing::Values(Case{"Phaser", [] { return std::make_unique<Phaser>(); }},
                      Case{"Flanger", [] { return std::make_unique<Flanger>(); }},
                      Case{"EQ", [] { return std::make_unique<EQ3Band>(); }},
                      Case{"SynthChorus", [] { return std::make_unique<SynthChorus>(); }},
                      Case{"StudioChorus", [] { return std::make_unique<StudioChorus>(); }},
                      Case{"DigitalChorus", [] { return std::make_unique<DigitalChorus>(); }},
                      Case{"Delay", [] { return std::make_unique<Delay>(); }},
                      Case{"Reverb", [] { return std::make_unique<Reverb>(); }},
                      Case{"PitchChorus", [] { return std::make_unique<PitchChorus>(); }}),
    [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

} // namespace
} // namespace hlv::dsp
