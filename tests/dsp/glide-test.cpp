// The glide blocks of the effects and the chain's bypass crossfade: linear ramps that land
// exactly, retargets that start from where the values are, crossfades that never jump.
#include "dsp/bypass-fade.h"
#include "dsp/glide.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace hlv {
namespace {

using dsp::ChoiceBlend;
using dsp::GlideSet;
using dsp::TapCrossfade;

TEST(GlideSet, RampsLinearlyAndLandsExactlyOnTheTarget) {
    GlideSet<2> g;
    g.SetLength(4);
    g.Jump({1.0, -2.0});
    g.Retarget({0.1, -2.0});
    std::vector<double> seen;
    while (g.Moving()) {
        g.Step();
        seen.push_back(g[0]);
        EXPECT_EQ(g[1], -2.0); // an unchanged value stays exactly where it is
    }
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_NEAR(seen[0], 0.775, 1e-15);
    EXPECT_NEAR(seen[1], 0.55, 1e-15);
    EXPECT_NEAR(seen[2], 0.325, 1e-15);
    EXPECT_EQ(seen[3], 0.1); // exactly, not 0.1 plus rounding
    g.Step();
    EXPECT_EQ(g[0], 0.1);
}

TEST(GlideSet, RetargetMidwayStartsFromWhereTheValueIs) {
    GlideSet<1> g;
    g.SetLength(10);
    g.Jump({0.0});
    g.Retarget({1.0});
    for (int i = 0; i < 5; ++i)
        g.Step();
    EXPECT_NEAR(g[0], 0.5, 1e-12);
    g.Retarget({0.0}); // back down: no jump, a new full-length ramp
    g.Step();
    EXPECT_NEAR(g[0], 0.45, 1e-12);
    int steps = 1;
    while (g.Moving()) {
        const double before = g[0];
        g.Step();
        EXPECT_LE(std::fabs(g[0] - before), 0.05 + 1e-12);
        ++steps;
    }
    EXPECT_EQ(steps, 10);
    EXPECT_EQ(g[0], 0.0);
}

// Automation or a controller sends a knob again at the value it has, faster than a ramp
// runs. The running ramp must go on and land; a ramp restarted by each send would stay short
// of the target and keep gliding (and costing) for as long as the sends repeat.
TEST(GlideSet, TheSameTargetsSentAgainLandOnTimeAndSettle) {
    GlideSet<2> g;
    g.SetLength(8);
    g.Jump({0.0, 5.0});
    g.Retarget({1.0, 5.0});
    for (int i = 0; i < 8; ++i) {
        if (i % 3 == 0) g.Retarget({1.0, 5.0});
        g.Step();
    }
    EXPECT_EQ(g[0], 1.0);
    EXPECT_FALSE(g.Moving());
    g.Retarget({1.0, 5.0}); // settled: nothing to glide, nothing runs
    EXPECT_FALSE(g.Moving());
    g.Retarget({0.5, 5.0}); // a real change still glides
    EXPECT_TRUE(g.Moving());
    g.Step();
    EXPECT_NEAR(g[0], 1.0 - 0.5 / 8, 1e-15);
    EXPECT_EQ(g[1], 5.0);
}

TEST(GlideSet, JumpingOneValueKeepsTheOthersGliding) {
    GlideSet<2> g;
    g.SetLength(4);
    g.Jump({0.0, 0.0});
    g.Retarget({1.0, 1.0});
    g.Step();
    g.Jump(1, 3.0); // lands on the old target in the steps that remain
    g.Step();
    EXPECT_NEAR(g[0], 0.5, 1e-12);
    EXPECT_NEAR(g[1], 3.0 - 2.0 / 3.0, 1e-12);
    g.Step();
    g.Step();
    EXPECT_EQ(g[0], 1.0);
    EXPECT_EQ(g[1], 1.0);
}

TEST(ChoiceBlend, WeightsCrossfadeAndAlwaysSumToOne) {
    ChoiceBlend<4> b;
    b.SetLength(8);
    b.Jump(1);
    EXPECT_EQ(b.Weight(1), 1.0);
    EXPECT_FALSE(b.Moving());
    b.Select(3);
    for (int i = 0; i < 4; ++i)
        b.Step();
    b.Select(0); // a third choice while the first fade runs
    while (b.Moving()) {
        b.Step();
        EXPECT_NEAR(b.Weight(0) + b.Weight(1) + b.Weight(2) + b.Weight(3), 1.0, 1e-12);
    }
    EXPECT_EQ(b.Weight(0), 1.0);
    EXPECT_EQ(b.Weight(1), 0.0);
    EXPECT_EQ(b.Weight(3), 0.0);
    EXPECT_EQ(b.Choice(), 0u);
}

TEST(TapCrossfade, FadesToTheNewPositionAndQueuesTheNextChange) {
    TapCrossfade x;
    x.SetLength(4);
    x.Jump(100.0);
    x.Retarget(200.0);
    x.Advance();
    EXPECT_TRUE(x.Fading());
    EXPECT_EQ(x.From(), 100.0);
    EXPECT_EQ(x.To(), 200.0);
    EXPECT_EQ(x.Mix(), 0.0); // the first sample still reads the old position only
    x.Retarget(300.0);       // waits: restarting now would drop the half-faded tap
    for (int i = 0; i < 4; ++i)
        x.Advance();
    EXPECT_EQ(x.Mix(), 1.0);
    EXPECT_EQ(x.To(), 200.0);
    x.Advance();
    EXPECT_EQ(x.From(), 200.0);
    EXPECT_EQ(x.To(), 300.0);
}

// Processed signal 1, dry signal 0: the mix is the gain of the processed path.
double MixedGain(BypassFade& f, bool& reset) {
    double l = 1.0, r = 1.0;
    reset = f.Mix(0.0, 0.0, l, r);
    return l;
}

TEST(BypassFade, SwitchingOnFadesOutThenOwesOneReset) {
    BypassFade f;
    f.SetLength(4);
    f.Jump(false);
    EXPECT_TRUE(f.Full());
    f.Request(true, true);
    std::vector<double> gains;
    int resets = 0;
    for (int i = 0; i < 6 && f.Processing(); ++i) {
        bool reset = false;
        gains.push_back(MixedGain(f, reset));
        resets += reset;
    }
    EXPECT_EQ(gains, (std::vector<double>{1.0, 0.75, 0.5, 0.25}));
    EXPECT_EQ(resets, 1);
    EXPECT_FALSE(f.Processing()); // bypassed: the effect need not run
}

TEST(BypassFade, OnAndOffAgainBeforeTheFadeEndsStillResetsAtSilence) {
    BypassFade f;
    f.SetLength(4);
    f.Jump(false);
    f.Request(true, true);
    bool reset = false;
    MixedGain(f, reset);
    f.Request(false, false); // off again after one sample
    std::vector<double> gains;
    int resets = 0;
    for (int i = 0; i < 12; ++i) {
        gains.push_back(MixedGain(f, reset));
        resets += reset;
    }
    // Down to silence, the reset, then back up: the effect resumes from silence.
    EXPECT_EQ(gains, (std::vector<double>{0.75, 0.5, 0.25, 0.0, 0.25, 0.5, 0.75, 1.0, 1.0, 1.0, 1.0, 1.0}));
    EXPECT_EQ(resets, 1);
    EXPECT_TRUE(f.Full());
}

TEST(BypassFade, SwitchingOffFadesInWithoutAReset) {
    BypassFade f;
    f.SetLength(2);
    f.Jump(true);
    EXPECT_FALSE(f.Processing());
    f.Request(false, false);
    EXPECT_TRUE(f.Processing());
    bool reset = false;
    EXPECT_EQ(MixedGain(f, reset), 0.0);
    EXPECT_EQ(MixedGain(f, reset), 0.5);
    EXPECT_EQ(MixedGain(f, reset), 1.0);
    EXPECT_FALSE(reset);
    EXPECT_TRUE(f.Full());
}

TEST(BypassFade, AnEffectWithoutSoundCompletesAtOnce) {
    BypassFade f;
    f.SetLength(480);
    f.Jump(false);
    f.Request(true, true);
    EXPECT_TRUE(f.Complete());
    EXPECT_FALSE(f.Processing());
    f.Request(false, false);
    EXPECT_FALSE(f.Complete());
    EXPECT_TRUE(f.Full());
}

} // namespace
} // namespace hlv
