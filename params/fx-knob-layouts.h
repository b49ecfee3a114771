// kFxKnobLayouts: per effect type id 0..12, the knobs the effect panel shows (which slot
// parameter P1..P8 sits at each knob position) and the rule that makes a knob visible.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace hlv {

struct FxKnobSlot {
    std::int32_t offset = 0;       // slot parameter 0..7 shown at this knob position
    std::int32_t paramOffset = -1; // slot parameter that controls visibility, -1 always shown
    std::int32_t enumIdx = 0;      // shown while that parameter is choice enumIdx ...
    std::int32_t enumCount = 0;    // ... of enumCount
};

inline constexpr int kFxKnobSlotCount = 8;
inline constexpr int kNumFxLayoutTypes = 13; // 0 Off .. 11 effects, 12 arpeggiator

struct FxKnobLayout {
    std::int32_t knobCount = 0;
    std::array<FxKnobSlot, kFxKnobSlotCount> knobs{};
};

namespace fx_knob_detail {

constexpr FxKnobLayout Layout(std::initializer_list<int> offsets) {
    FxKnobLayout layout{};
    for (int offset : offsets) {
        layout.knobs[static_cast<std::size_t>(layout.knobCount++)].offset = offset;
    }
    return layout;
}

// Delay: knob 2 is the synced division P1 (shown while P0, the mode switch, is choice 0 of 2,
// "Sync"), knob 3 the free time P2 (choice 1 of 2, "Free").
constexpr FxKnobLayout DelayLayout() {
    FxKnobLayout layout = Layout({0, 1, 2, 3, 4, 5, 6, 7});
    layout.knobs[1] = FxKnobSlot{1, 0, 0, 2};
    layout.knobs[2] = FxKnobSlot{2, 0, 1, 2};
    return layout;
}

} // namespace fx_knob_detail

inline constexpr std::array<FxKnobLayout, kNumFxLayoutTypes> kFxKnobLayouts = {
    fx_knob_detail::Layout({}),                       // 0 Off
    fx_knob_detail::Layout({0, 1, 2, 3}),             // 1 Synth Chorus
    fx_knob_detail::Layout({0, 1}),                   // 2 Studio Chorus
    fx_knob_detail::Layout({0, 1, 5, 6, 2, 3, 4}),    // 3 Digital Chorus
    fx_knob_detail::DelayLayout(),                    // 4 Delay
    fx_knob_detail::Layout({0, 1, 2, 3, 4, 5, 6, 7}), // 5 Phaser
    fx_knob_detail::Layout({0, 1, 2, 3, 4, 5, 6, 7}), // 6 Flanger
    fx_knob_detail::Layout({0, 1, 2, 3, 4, 5}),       // 7 EQ
    fx_knob_detail::Layout({5, 0, 1, 6, 2, 3, 4}),    // 8 Compressor
    fx_knob_detail::Layout({0, 1, 2, 3}),             // 9 Distortion
    fx_knob_detail::Layout({0, 1, 2, 3, 4, 5, 6, 7}), // 10 Reverb
    fx_knob_detail::Layout({0, 1, 2, 3, 4, 5, 6, 7}), // 11 Pitch Chorus
    fx_knob_detail::Layout({0, 1, 2, 3, 4, 5}),       // 12 Arpeggiator
};

// Whether a knob is shown, given the normalized value of its controlling slot parameter:
// always when it has none or the choice has fewer than two values, else when
// round((enumCount - 1) v), clamped to the choice, equals enumIdx.
bool FxKnobVisible(const FxKnobSlot& knob, double controlNormalized);

} // namespace hlv
