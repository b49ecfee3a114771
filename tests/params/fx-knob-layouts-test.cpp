// The effect-knob layouts and their visibility rule.
#include "params/fx-knob-layouts.h"

#include <gtest/gtest.h>

#include <vector>

namespace hlv {
namespace {

// Collects the offsets of the first knobCount slots of one layout in slot order, which is the
// order the panel shows them.
std::vector<int> Offsets(int type) {
    const FxKnobLayout& layout = kFxKnobLayouts[static_cast<std::size_t>(type)];
    std::vector<int> offsets;
    for (int k = 0; k < layout.knobCount; ++k) {
        offsets.push_back(layout.knobs[static_cast<std::size_t>(k)].offset);
    }
    return offsets;
}

TEST(FxKnobLayouts, ListTheKnobsOfEveryEffectTypeInPanelOrder) {
    // One row per effect type, 13 in all. Type 0 has no knobs, and types 3 and 8 place offsets 5
    // and 6 out of numeric order.
    const std::vector<std::vector<int>> expected = {
        {},
        {0, 1, 2, 3},
        {0, 1},
        {0, 1, 5, 6, 2, 3, 4},
        {0, 1, 2, 3, 4, 5, 6, 7},
        {0, 1, 2, 3, 4, 5, 6, 7},
        {0, 1, 2, 3, 4, 5, 6, 7},
        {0, 1, 2, 3, 4, 5},
        {5, 0, 1, 6, 2, 3, 4},
        {0, 1, 2, 3},
        {0, 1, 2, 3, 4, 5, 6, 7},
        {0, 1, 2, 3, 4, 5, 6, 7},
        {0, 1, 2, 3, 4, 5},
    };
    // Checks that the table and the expectation have the same length before the loop indexes
    // expected by type.
    ASSERT_EQ(kFxKnobLayouts.size(), expected.size());
    for (int type = 0; type < kNumFxLayoutTypes; ++type) {
        EXPECT_EQ(Offsets(type), expected[static_cast<std::size_t>(type)]) << "type " << type;
    }
}

TEST(FxKnobLayouts, OnlyTheDelayTimeKnobsDependOnAnotherParameter) {
    for (int type = 0; type < kNumFxLayoutTypes; ++type) {
        const FxKnobLayout& layout = kFxKnobLayouts[static_cast<std::size_t>(type)];
        for (int k = 0; k < kFxKnobSlotCount; ++k) {
            const FxKnobSlot& slot = layout.knobs[static_cast<std::size_t>(k)];
            // Only slots 1 and 2 of type 4 name a controlling parameter (paramOffset 0 or above).
            // Every other slot, used or not, has none.
            const bool delayTime = type == 4 && (k == 1 || k == 2);
            EXPECT_EQ(slot.paramOffset >= 0, delayTime) << type << "/" << k;
            // Slots past knobCount are padding and must keep their defaults: offset 0 and
            // paramOffset -1.
            if (k >= layout.knobCount) {
                EXPECT_EQ(slot.offset, 0) << type << "/" << k;
                EXPECT_EQ(slot.paramOffset, -1) << type << "/" << k;
            }
        }
    }
    // The two delay-time slots split one two-choice parameter: slot 1 shows on choice 0 and slot 2
    // on choice 1.
    const FxKnobLayout& delay = kFxKnobLayouts[4];
    EXPECT_EQ(delay.knobs[1].enumIdx, 0);
    EXPECT_EQ(delay.knobs[2].enumIdx, 1);
    EXPECT_EQ(delay.knobs[1].enumCount, 2);
    EXPECT_EQ(delay.knobs[2].enumCount, 2);
}

TEST(FxKnobVisible, ShowsDelayTimeOrDivisionBySyncChoice) {
    const FxKnobSlot& freeTime = kFxKnobLayouts[4].knobs[1];
    const FxKnobSlot& division = kFxKnobLayouts[4].knobs[2];
    struct Case {
        double sync;
        bool freeShown;
    };
    // The switch falls between 0.49 and 0.5, and values outside 0..1 behave like the nearest end.
    for (const Case c : {Case{0.0, true}, Case{0.49, true}, Case{0.5, false}, Case{1.0, false},
                         Case{-3.0, true}, Case{7.0, false}}) {
        EXPECT_EQ(FxKnobVisible(freeTime, c.sync), c.freeShown) << c.sync;
        EXPECT_EQ(FxKnobVisible(division, c.sync), !c.freeShown) << c.sync;
    }
}

TEST(FxKnobVisible, KnobsWithoutAConditionOrWithASingleChoiceAreAlwaysShown) {
    // A paramOffset of -1, or a condition with a single choice, never hides a knob. With three
    // choices, 1.0 selects choice 2 while 0.2 does not.
    EXPECT_TRUE(FxKnobVisible(FxKnobSlot{3, -1, 0, 0}, 0.7));
    EXPECT_TRUE(FxKnobVisible(FxKnobSlot{3, 2, 1, 1}, 0.0));
    EXPECT_TRUE(FxKnobVisible(FxKnobSlot{3, 2, 2, 3}, 1.0));
    EXPECT_FALSE(FxKnobVisible(FxKnobSlot{3, 2, 2, 3}, 0.2));
}

} // namespace
} // namespace hlv
