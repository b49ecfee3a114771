// MIDI controllers carried as hidden parameters: numbering, and the message each value stands for.
#include "kit/midi-controller-params.h"

#include <gtest/gtest.h>

#include <cmath>

namespace hlv::kit {
namespace {

TEST(MidiControllerParams, IdsFollowThePluginsOwnAndCoverSixteenChannels) {
    const MidiControllerParams p(396);
    EXPECT_EQ(p.IdFor(0, 0), 396);
    EXPECT_EQ(p.IdFor(0, kMidiCtrlPitchBend), 396 + 129);
    EXPECT_EQ(p.IdFor(15, kMidiCtrlPitchBend), 396 + p.Count() - 1);
    for (const auto& [ch, ctrl] : {std::pair{-1, 0}, {16, 0}, {0, -1}, {0, 130}}) EXPECT_EQ(p.IdFor(ch, ctrl), -1);
    EXPECT_FALSE(p.Contains(395));
    EXPECT_FALSE(p.Contains(396 + p.Count()));
    EXPECT_EQ(p.ChannelOf(p.IdFor(9, 64)), 9);
    EXPECT_EQ(p.ControllerOf(p.IdFor(9, 64)), 64);
}

TEST(MidiControllerParams, ValuesBecomeControlPressureAndBendMessages) {
    const MidiControllerParams p(396);
    struct Case {
        int channel, controller;
        double value;
        std::uint8_t status, data1, data2;
    };
    const Case cases[] = {
        {0, 1, 1.0, 0xB0, 1, 127},
        {3, 7, 0.5, 0xB3, 7, 64},
        {0, 64, 0.0, 0xB0, 64, 0},
        {2, kMidiCtrlPressure, 1.0, 0xD2, 127, 0},
        {0, kMidiCtrlPitchBend, 0.5, 0xE0, 0, 64},   // 8192: the centre
        {15, kMidiCtrlPitchBend, 1.0, 0xEF, 127, 127},
        {0, kMidiCtrlPitchBend, 0.0, 0xE0, 0, 0},
        {0, 10, 7.0, 0xB0, 10, 127},                 // clamped
        {0, 10, std::nan(""), 0xB0, 10, 0},
    };
    for (const auto& c : cases) {
        const auto msg = p.MessageFor(p.IdFor(c.channel, c.controller), c.value, 17);
        ASSERT_TRUE(msg.has_value());
        EXPECT_EQ(msg->status, c.status) << c.controller;
        EXPECT_EQ(msg->data1, c.data1) << c.controller;
        EXPECT_EQ(msg->data2, c.data2) << c.controller;
        EXPECT_EQ(msg->offset, 17);
    }
    EXPECT_FALSE(p.MessageFor(12, 0.5, 0).has_value());
}

} // namespace
} // namespace hlv::kit
