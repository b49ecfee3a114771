// Effect changes under a held note, rendered through the headless host: type changes, slot and
// master bypass edges and every knob jumped across its range must not click. A click is a
// sample-to-sample step within 20 ms of the change larger than 1.5 times the largest step of
// the steady sound before or after it (each setting rendered held alone). The table of ratios
// is printed. No rendered sample may be a denormal float.
#include "params/param-layout.h"
#include "plugin/halvora.h"
#include "tests/plugin/render-test-support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace hlv {
namespace {

using test::NoteOn;

constexpr double kRate = 48000.0;
constexpr int kEventAt = 94 * 256;   // about 0.5 s in, at a block start
constexpr int kWindow = 960;         // 20 ms
constexpr int kSteadyWindow = 14400; // 300 ms of the steady sound
constexpr double kAllowedRatio = 1.5;
constexpr int kMasterBypassParam = 197;

// What the slot and the chain hold. Parameter values are the plain 0..1 knob values.
struct FxSetting {
    int type = 0;
    std::array<double, kFxSlotParamCount> params{};
    bool slotBypass = false;
    bool masterBypass = false;

    auto Key() const { return std::tie(type, params, slotBypass, masterBypass); }
    bool operator<(const FxSetting& o) const { return Key() < o.Key(); }
};

// Knobs of each effect type as a player might leave them; Off and the arpeggiator have none.
struct EffectCase {
    int type;
    const char* name;
    int knobs; // P0..P(knobs - 1) are used
    std::array<double, kFxSlotParamCount> base;
};

const std::array<EffectCase, 11>& Effects() {
    static const std::array<EffectCase, 11> effects{{
        {1, "Synth Chorus", 4, {0.0, 0.5, 0.5, 1.0}},
        {2, "Studio Chorus", 2, {0.0, 0.5}},
        {3, "Digital Chorus", 7, {0.3, 0.3, 0.5, 0.3, 0.5, 1.0 / 3.0, 0.3}},
        {4, "Delay", 8, {0.0, 3.0 / 11.0, 0.6, 0.0, 0.5, 0.7, 0.5, 0.4}},
        {5, "Phaser", 8, {0.3, 0.7, 0.5, 1.0 / 3.0, 0.4, 1.0, 0.7, 0.3}},
        {6, "Flanger", 8, {0.3, 0.5, 0.5, 0.4, 1.0, 0.6, 0.0, 0.0}},
        {7, "EQ", 6, {0.6, 0.5, 0.55, 0.5, 0.6, 0.5}},
        {8, "Compressor", 7, {0.6, 0.5, 0.3, 0.4, 1.0, 0.0, 0.25}},
        {9, "Distortion", 4, {0.25, 0.3, 0.4, 0.6}},
        {10, "Reverb", 8, {0.5, 0.1, 0.5, 0.5, 0.8, 0.6, 0.5, 0.4}},
        {11, "Pitch Chorus", 8, {0.6, 0.4, 0.1, 0.2, 0.3, 0.3, 0.3, 0.5}},
    }};
    return effects;
}

class FxRender : public test::RenderFixture {
  public:
    void Set(int index, double plain) { SetPlain(index, plain); }

    // The whole setting, before audio starts.
    void ApplyAll(const FxSetting& s) {
        for (int k = 0; k < kFxSlotParamCount; ++k)
            Set(kFxSlotBase + 1 + k, s.params[static_cast<std::size_t>(k)]);
        Set(kFxSlotBase, s.type);
        Set(kFxBypassBase, s.slotBypass ? 1.0 : 0.0);
        Set(kMasterBypassParam, s.masterBypass ? 1.0 : 0.0);
    }

    // Only what differs, as a player changes one control.
    void ApplyChange(const FxSetting& from, const FxSetting& to) {
        for (int k = 0; k < kFxSlotParamCount; ++k) {
            const auto i = static_cast<std::size_t>(k);
            if (to.params[i] != from.params[i]) Set(kFxSlotBase + 1 + k, to.params[i]);
        }
        if (to.type != from.type) Set(kFxSlotBase, to.type);
        if (to.slotBypass != from.slotBypass) Set(kFxBypassBase, to.slotBypass ? 1.0 : 0.0);
        if (to.masterBypass != from.masterBypass) Set(kMasterBypassParam, to.masterBypass ? 1.0 : 0.0);
    }
};

// Largest step of either channel over [from, to).
double LargestStep(const std::vector<double>& left, const std::vector<double>& right, int from, int to) {
    double step = 0.0;
    for (int i = std::max(from, 1); i < to; ++i) {
        const auto n = static_cast<std::size_t>(i);
        step = std::max({step, std::fabs(left[n] - left[n - 1]), std::fabs(right[n] - right[n - 1])});
    }
    return step;
}

// Renders a held note (A3) with `start`; at kEventAt the controls change to `end` (when given).
// Returns the largest step in the 20 ms after the change, or of the steady sound over 300 ms
// from that time when nothing changes. One instance serves every render: a processor reset
// clears what the last one left (building an instance costs far more than a render).
class ClickProbe {
  public:
    double Step(const FxSetting& start, const FxSetting* end) {
        mFixture.ApplyAll(start);
        mFixture.Prepare(kRate, 256);
        mFixture.Host().ClearRendered();
        mFixture.Host().Render(kEventAt, {NoteOn(57)});
        if (end != nullptr) mFixture.ApplyChange(start, *end);
        mFixture.Host().Render(end != nullptr ? kWindow : kSteadyWindow);
        const auto& left = mFixture.Host().Rendered(0);
        const auto& right = mFixture.Host().Rendered(1);
        for (const auto* channel : {&left, &right}) {
            for (const double x : *channel)
                mDenormals += std::fpclassify(static_cast<float>(x)) == FP_SUBNORMAL;
        }
        const double step = LargestStep(left, right, kEventAt, static_cast<int>(left.size()));
        mFixture.Host().Render(256, {test::NoteOff(57)});
        return step;
    }

    double Steady(const FxSetting& s) {
        const auto found = mSteady.find(s);
        if (found != mSteady.end()) return found->second;
        return mSteady[s] = Step(s, nullptr);
    }

    // Samples of all renders so far that are denormal as 32-bit floats.
    long Denormals() const { return mDenormals; }

  private:
    FxRender mFixture;
    std::map<FxSetting, double> mSteady;
    long mDenormals = 0;
};

struct ClickCase {
    std::string effect;
    std::string event;
    double ratio;
};

TEST(HalvoraFxClicks, NoEffectChangeStepsAboveOneAndAHalfTimesTheSteadySound) {
    ClickProbe probe;
    std::vector<ClickCase> rows;
    auto check = [&](const EffectCase& e, const std::string& event, const FxSetting& from,
                     const FxSetting& to) {
        const double reference = std::max(probe.Steady(from), probe.Steady(to));
        const double ratio = probe.Step(from, &to) / reference;
        rows.push_back({e.name, event, ratio});
        EXPECT_LE(ratio, kAllowedRatio) << e.name << ": " << event;
    };

    for (const EffectCase& e : Effects()) {
        FxSetting base;
        base.type = e.type;
        base.params = e.base;

        // (a) Type changes to each neighbour and to Off, the knobs staying where they are.
        std::vector<int> targets{0};
        if (e.type > 1) targets.push_back(e.type - 1);
        if (e.type < 11) targets.push_back(e.type + 1);
        for (int to : targets) {
            FxSetting changed = base;
            changed.type = to;
            check(e, "type -> " + std::to_string(to), base, changed);
        }
        // (b), (c) Bypass edges of the slot and of the chain.
        FxSetting slotOff = base;
        slotOff.slotBypass = true;
        check(e, "slot bypass on", base, slotOff);
        check(e, "slot bypass off", slotOff, base);
        FxSetting masterOff = base;
        masterOff.masterBypass = true;
        check(e, "master bypass on", base, masterOff);
        check(e, "master bypass off", masterOff, base);
        // (d) Each knob jumped from 0 to 1 and back.
        for (int k = 0; k < e.knobs; ++k) {
            FxSetting low = base;
            FxSetting high = base;
            low.params[static_cast<std::size_t>(k)] = 0.0;
            high.params[static_cast<std::size_t>(k)] = 1.0;
            check(e, "P" + std::to_string(k) + " 0 -> 1", low, high);
            check(e, "P" + std::to_string(k) + " 1 -> 0", high, low);
        }
    }

    std::printf("%-16s %-18s %s\n", "effect", "change", "step / steady step");
    for (const ClickCase& r : rows)
        std::printf("%-16s %-18s %6.3f\n", r.effect.c_str(), r.event.c_str(), r.ratio);
    EXPECT_EQ(probe.Denormals(), 0);
}

// The type changes where nobody hears it: at the first silent sample of the mute it asks
// for, and changes made while that mute runs collapse into the last one.
TEST(HalvoraFxClicks, TypeChangeSwitchesInTheSilenceOfItsMute) {
    test::RenderFixture f;
    f.Prepare(kRate, 1);
    f.Render(480, {NoteOn(57)});
    FxChain& chain = f.Plugin().Chain();
    const dsp::EffectBase* reverb = chain.Slot(0)->InstanceForType(10);
    const dsp::EffectBase* flanger = chain.Slot(0)->InstanceForType(6);
    f.SetPlain(kFxSlotBase, 4); // Delay; a 480-sample mute, 120 of them fading out
    int switchedAt = -1;
    for (int n = 0; n < 960; ++n) {
        if (n == 30) f.SetPlain(kFxSlotBase, 10); // Reverb, and a new mute
        if (n == 60) f.SetPlain(kFxSlotBase, 6);  // Flanger, and a new mute
        const int remaining = f.Plugin().Dip().Remaining();
        f.Host().Process(1);
        ASSERT_NE(chain.ActiveEffect(0), reverb) << n;
        if (switchedAt < 0 && chain.ActiveEffect(0) != nullptr) {
            switchedAt = n;
            EXPECT_EQ(remaining, 480 - 120) << "the first silent sample of the last mute";
        }
    }
    EXPECT_EQ(switchedAt, 60 + 120);
    EXPECT_EQ(chain.ActiveEffect(0), flanger);
}

} // namespace
} // namespace hlv
