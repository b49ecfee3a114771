// The parameter values held back for the page: a lone change goes with the next display frame,
// values that keep moving with every second frame, each as its newest value, and the last one
// always.
#include "editor/param-backlog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hlv {
namespace {

constexpr int kCutoff = 29;

struct Lane {
    ParamBacklog backlog{64};
    std::vector<double> values = std::vector<double>(64, 0.0);

    void Move(int index, double value) {
        values[static_cast<std::size_t>(index)] = value;
        backlog.NoteValue(index);
    }
    // The script the page gets with the next display frame; empty when none goes.
    std::string Frame() {
        if (!backlog.DueAtFrame()) return {};
        const auto valueOf = [this](int i) { return values[static_cast<std::size_t>(i)]; };
        return backlog.TakeScript(valueOf, valueOf);
    }
};

TEST(ParamBacklog, ALoneChangeGoesWithTheNextFrameAndAMovingValueWithEverySecondAsItsNewest) {
    Lane lane;
    EXPECT_EQ(lane.Frame(), "") << "nothing noted";
    lane.Move(kCutoff, 0.25);
    EXPECT_EQ(lane.Frame(), "SPVFD(29, 0.250000)") << "a change after a quiet spell waits for nothing";

    // A lane moves the value twice per frame for six frames: every second frame carries the
    // newest value, and the frames between carry none.
    std::vector<std::string> frames;
    double value = 0.25;
    for (int frame = 0; frame < 6; ++frame) {
        for (int block = 0; block < 2; ++block) lane.Move(kCutoff, value += 0.01);
        frames.push_back(lane.Frame());
    }
    EXPECT_EQ(frames, (std::vector<std::string>{"", "SPVFD(29, 0.290000)", "", "SPVFD(29, 0.330000)", "",
                                                "SPVFD(29, 0.370000)"}));

    // The lane stops between two sends: its last value goes with the next due frame.
    lane.Move(kCutoff, 0.5);
    EXPECT_EQ(lane.Frame(), "");
    EXPECT_EQ(lane.Frame(), "SPVFD(29, 0.500000)");
    EXPECT_EQ(lane.Frame(), "");
    EXPECT_TRUE(lane.backlog.Empty());
}

TEST(ParamBacklog, AFlushBeforeAnotherMessageCountsAsSentAndClearingDropsWhatWasNoted) {
    Lane lane;
    lane.Move(kCutoff, 0.1);
    lane.Move(3, 0.2);
    lane.backlog.NoteRealValue(5);
    const auto valueOf = [&lane](int i) { return lane.values[static_cast<std::size_t>(i)]; };
    const std::string flushed = lane.backlog.TakeScript(valueOf, valueOf);
    EXPECT_EQ(flushed.rfind("SPVFD(3, 0.200000);SPVFD(29, 0.100000);SAMFD(207, ", 0), 0u) << flushed;
    // Sent just now: a new value waits for the second frame as after any send.
    lane.Move(kCutoff, 0.4);
    EXPECT_EQ(lane.Frame(), "");
    lane.backlog.Clear();
    EXPECT_EQ(lane.Frame(), "") << "the page asked for every value anew";
}

} // namespace
} // namespace hlv
