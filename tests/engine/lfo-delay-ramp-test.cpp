// LFO delay ramp: silent for the delay after a note-on, then a linear 450 ms fade-in.
#include "engine/lfo-delay-ramp.h"
#include "tests/support/alloc-counter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace hlv {
namespace {

TEST(LfoDelayRamp, HoldsZeroForTheDelayThenFadesInOver450Ms) {
    struct Case {
        double fs;
        double ms;
        long zeros; // ticks at 0
    };
    const Case cases[] = {
        {48000, 100, 4800}, {44100, 1000, 44100}, {22050, 10, 221}, {192000, 2.5, 480}, {0, 20, 960}};
    for (const Case& c : cases) {
        const double fs = c.fs > 0 ? c.fs : 48000.0;
        LfoDelayRamp ramp;
        ramp.Prepare(c.fs);
        ramp.SetDelay(c.ms);
        ramp.Restart();
        long ticks = 0;
        while (ramp.Tick() == 0.0)
            ++ticks;
        EXPECT_EQ(ticks, c.zeros) << c.fs << " " << c.ms;
        // Linear from there: level n ticks into the fade is n / (0.45 fs).
        const auto fade = static_cast<long>(std::ceil(0.45 * fs));
        for (long n = 2; n <= fade; ++n)
            ASSERT_NEAR(ramp.Tick(), std::min(1.0, n / (0.45 * fs)), 1e-9) << n;
        // Summing the increments may leave the level a rounding step short of 1 for one tick.
        EXPECT_EQ(ramp.Tick(), 1.0);
    }
}

TEST(LfoDelayRamp, NoDelayMeansFullLevelAtOnce) {
    LfoDelayRamp ramp;
    ramp.SetDelay(0.0);
    ramp.Restart();
    EXPECT_EQ(ramp.Tick(), 1.0);
    ramp.SetDelay(std::nan(""));
    ramp.Restart();
    EXPECT_EQ(ramp.Tick(), 1.0);
}

TEST(LfoDelayRamp, DelayIsClampedTo10Seconds) {
    LfoDelayRamp ramp;
    ramp.Prepare(1000.0);
    ramp.SetDelay(60000.0);
    EXPECT_DOUBLE_EQ(ramp.Delay(), 10000.0);
    ramp.Restart();
    EXPECT_DOUBLE_EQ(ramp.DelaySamples(), 10000.0);
    long ticks = 0;
    while (ramp.Tick() == 0.0)
        ++ticks;
    EXPECT_EQ(ticks, 10000);
}

TEST(LfoDelayRamp, RemovingTheDelayDuringTheFadeJumpsToFullLevel) {
    LfoDelayRamp ramp;
    ramp.SetDelay(10.0);
    ramp.Restart();
    for (int i = 0; i < 1000; ++i)
        ramp.Tick();
    ASSERT_GT(ramp.Level(), 0.0);
    ASSERT_LT(ramp.Level(), 1.0);
    ramp.SetDelay(0.0);
    EXPECT_EQ(ramp.Tick(), 1.0);
}

TEST(LfoDelayRamp, ResetAndPrepareLeaveFullLevel) {
    LfoDelayRamp ramp;
    ramp.SetDelay(500.0);
    ramp.Restart();
    ramp.Tick();
    ramp.Reset();
    EXPECT_EQ(ramp.Tick(), 1.0);
    ramp.Restart();
    ramp.Prepare(96000.0);
    EXPECT_EQ(ramp.Tick(), 1.0);
    EXPECT_DOUBLE_EQ(ramp.DelaySamples(), 48000.0); // the delay survives the new rate
}

TEST(LfoDelayRamp, TicksDoNotAllocate) {
    LfoDelayRamp ramp;
    ramp.SetDelay(5.0);
    test::AllocationScope scope;
    double sum = 0.0;
    for (int i = 0; i < 100000; ++i) {
        if (i % 30000 == 0) ramp.Restart();
        sum += ramp.Tick();
    }
    EXPECT_GT(sum, 0.0);
    EXPECT_EQ(scope.Count(), 0u);
}

} // namespace
} // namespace hlv
