// The display values to the page: a frame every second tick, only what the page does not show
// yet (meters by a twentieth of a dB), the highest meter level between frames, nothing while the
// page is hidden and everything it lacks at once when it is shown again.
#include "editor/display-feed.h"

#include <gtest/gtest.h>

#include <string>

namespace hlv {
namespace {

using Values = std::array<double, DisplayFeed::kValueCount>;

// Meters at -12 / -13 dB, bend centred, no modulation, full volume, 120 bpm.
constexpr Values kResting{-12.0, -13.0, 0.5, 0.0, 1.0, 0.12};

// The script of the next frame: `ticks` ticks with these values.
std::string NextFrame(DisplayFeed& feed, const Values& values, int ticks = DisplayFeed::kTicksPerFrame) {
    std::string script;
    for (int i = 0; i < ticks; ++i) {
        if (feed.Tick(values)) script = feed.TakeScript();
    }
    return script;
}

TEST(DisplayFeed, AFrameEverySecondTickSendsWhatThePageLacksInOneScript) {
    DisplayFeed feed;
    EXPECT_FALSE(feed.Tick(kResting));
    ASSERT_TRUE(feed.Tick(kResting));
    EXPECT_EQ(feed.TakeScript(),
              "SCVFD(0, -12.000000);SCVFD(1, -13.000000);SCVFD(2, 0.500000);SCVFD(3, 0.000000);"
              "SCVFD(4, 1.000000);SCVFD(5, 0.120000)");
    // Unchanged: the frames come, with nothing in them.
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(NextFrame(feed, kResting), "") << frame;
    // One performance value moves: only its call goes.
    Values moved = kResting;
    moved[3] = 0.25;
    EXPECT_EQ(NextFrame(feed, moved), "SCVFD(3, 0.250000)");
}

TEST(DisplayFeed, AMeterGoesWhenItMovesByAStepAndWithTheHighestLevelOfItsTicks) {
    struct Case {
        const char* what;
        double first, second; // the left meter's levels on the frame's two ticks
        const char* script;
    };
    const Case cases[] = {
        {"a drift under the step", -12.03, -11.96, ""},
        {"a step down", -12.05, -12.2, "SCVFD(0, -12.050000)"},
        {"the louder tick of the two", -6.0, -6.6, "SCVFD(0, -6.000000)"},
        {"a peak on the frame's tick", -12.0, -3.0, "SCVFD(0, -3.000000)"},
        {"down to the floor", -60.0, -60.0, "SCVFD(0, -60.000000)"},
    };
    for (const Case& c : cases) {
        DisplayFeed feed;
        NextFrame(feed, kResting);
        Values first = kResting, second = kResting;
        first[0] = c.first;
        second[0] = c.second;
        EXPECT_FALSE(feed.Tick(first)) << c.what;
        ASSERT_TRUE(feed.Tick(second)) << c.what;
        EXPECT_EQ(feed.TakeScript(), c.script) << c.what;
    }
}

TEST(DisplayFeed, AHeldFrameSendsNothingAndTheNextOneTheHighestMeterLevelOfBoth) {
    DisplayFeed feed;
    NextFrame(feed, kResting);
    Values peak = kResting, after = kResting;
    peak[0] = -3.0;
    peak[3] = 0.25;
    after[0] = -9.0;
    after[3] = 0.5;
    EXPECT_FALSE(feed.Tick(peak));
    ASSERT_TRUE(feed.Tick(kResting));
    feed.Hold();
    EXPECT_EQ(NextFrame(feed, after), "SCVFD(0, -3.000000);SCVFD(3, 0.500000)");
    // Taken, the frame after counts its own ticks again.
    EXPECT_EQ(NextFrame(feed, kResting), "SCVFD(0, -12.000000);SCVFD(3, 0.000000)");
}

TEST(DisplayFeed, AHiddenPageGetsNothingAndEverythingItLacksWhenShownAgain) {
    DisplayFeed feed;
    NextFrame(feed, kResting);
    EXPECT_FALSE(feed.SetVisible(false));
    EXPECT_FALSE(feed.Visible());
    Values playing = kResting;
    playing[0] = -3.0;
    playing[2] = 0.75;
    for (int tick = 0; tick < 10; ++tick)
        EXPECT_FALSE(feed.Tick(playing)) << tick;
    // Reported hidden twice, or visible while visible: nothing to catch up on.
    EXPECT_FALSE(feed.SetVisible(false));
    Values later = playing;
    later[0] = -4.0;
    EXPECT_FALSE(feed.Tick(later));
    ASSERT_TRUE(feed.SetVisible(true));
    EXPECT_EQ(feed.TakeScript(), "SCVFD(0, -4.000000);SCVFD(2, 0.750000)");
    EXPECT_FALSE(feed.SetVisible(true));
    EXPECT_EQ(NextFrame(feed, later), "");
}

TEST(DisplayFeed, APageThatAsksForItsStateGetsEveryValueAgain) {
    DisplayFeed feed;
    NextFrame(feed, kResting);
    EXPECT_EQ(NextFrame(feed, kResting), "");
    feed.Forget();
    const std::string script = NextFrame(feed, kResting);
    for (int tag = 0; tag < DisplayFeed::kValueCount; ++tag)
        EXPECT_NE(script.find("SCVFD(" + std::to_string(tag) + ", "), std::string::npos) << tag;
    // Before any tick there is nothing to send.
    DisplayFeed fresh;
    EXPECT_EQ(fresh.TakeScript(), "");
}

} // namespace
} // namespace hlv
