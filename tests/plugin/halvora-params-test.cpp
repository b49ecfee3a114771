// The parameter-change dispatch, the tone setters and the note routing of the object.
#include "tests/plugin/halvora-helpers.h"

#include "params/param-table.h"
#include "editor/display-feed.h"
#include "editor/param-backlog.h"
#include "editor/web-protocol.h"

#include <gtest/gtest.h>

#include <cmath>

namespace hlv {
namespace {

struct Params : ::testing::Test {
    test::HalvoraFixture f;
    Halvora& p = f.Plugin();
    // Sets a parameter to a plain value the way a host or the page would.
    void SetPlain(int index, double plain) { p.SetParamNormalized(index, p.GetParam(index)->NormalizedFromValue(plain)); }
    void SetNorm(int index, double n) { p.SetParamNormalized(index, n); }
};

TEST_F(Params, LearnedCcsKeepOnlyZeroTo119) {
    struct Case {
        double value;
        int cc;
    };
    for (const Case c : {Case{119, 119}, Case{120, -1}, Case{-1, -1}, Case{64.5, 65}, Case{0, 0}, Case{127, -1}}) {
        SetPlain(kCcMapBase + 5, c.value);
        EXPECT_EQ(p.ParamCc(5), c.cc) << c.value;
    }
}

TEST_F(Params, MasterAndPatchVolumeMakeTheOutputGainTarget) {
    SetPlain(0, -6.0);
    SetPlain(168, 0.0);
    EXPECT_NEAR(p.OutputGainTarget(), 0.501187, 1e-6);
    SetPlain(168, 6.0);
    EXPECT_NEAR(p.OutputGainTarget(), 1.0, 1e-3);
}

TEST_F(Params, ChoicesFallBackWhereTheirListEnds) {
    struct Case {
        int index;
        double value;
        int (Halvora::*read)() const;
        int expected;
    };
    for (const Case c : {Case{115, 0, &Halvora::OversamplingRequested, 1}, Case{115, 1, &Halvora::OversamplingRequested, 2},
                         Case{115, 2, &Halvora::OversamplingRequested, 4}, Case{3, 2, &Halvora::KeyModeSetting, 2},
                         Case{4, 72, &Halvora::SplitPointSetting, 72}, Case{169, 1, &Halvora::StereoModeSetting, 1}}) {
        SetPlain(c.index, c.value);
        EXPECT_EQ((p.*c.read)(), c.expected) << c.index << " = " << c.value;
    }
    SetPlain(116, 4);
    EXPECT_EQ(p.UpperTone().Polyphony(), 24);
    EXPECT_EQ(p.LowerTone().Polyphony(), 24);
    SetPlain(116, 0);
    EXPECT_EQ(p.UpperTone().Polyphony(), 8);
}

TEST_F(Params, EffectTypeChangeDipsResetsAndPushesTheStoredSettings) {
    f.Host().Prepare(48000, 256);
    const int type3 = kFxSlotBase + 2 * kFxSlotStride;
    SetNorm(type3 + 1, 1.0); // P1 stored before the type exists
    SetPlain(type3, 12);
    EXPECT_EQ(p.Dip().Remaining(), 480); // 10 ms at 48 kHz
    p.Chain().BeginBlock();
    EXPECT_EQ(static_cast<int>(p.Chain().SlotType(2)), 12);
    EXPECT_DOUBLE_EQ(p.Chain().SlotParam(2, 0), 1.0);
    SetPlain(type3, 13);
    p.Chain().BeginBlock();
    EXPECT_EQ(static_cast<int>(p.Chain().SlotType(2)), 0);
}

TEST_F(Params, BypassesReachTheChain) {
    SetPlain(kFxBypassBase + 4, 1);
    SetPlain(197, 1);
    p.Chain().BeginBlock();
    EXPECT_TRUE(p.Chain().SlotBypass(4));
    EXPECT_TRUE(p.Chain().MasterBypass());
}

TEST_F(Params, ToneSettersMapKindsForBothTonesFromTheirOwnSpecs) {
    // ENV2 Sustain at 0.5 is 0.3125 on both ENV2 generators of every voice, Upper and Lower.
    SetNorm(kUpperToneBase + 29, 0.5);
    SetNorm(kLowerToneBase + 29, 0.25);
    for (int v : {0, 31}) {
        EXPECT_NEAR(p.UpperTone().VoiceAt(v).Eg(2).SustainLevel(), 0.3125, 1e-12);
        EXPECT_NEAR(p.UpperTone().VoiceAt(v).Eg(3).SustainLevel(), 0.3125, 1e-12);
        EXPECT_NEAR(p.LowerTone().VoiceAt(v).Eg(2).SustainLevel(), 0.035735, 1e-12);
    }
    // VCO2 Wave choice 3 is the noise waveform, not the square.
    SetPlain(kUpperToneBase + 8, 3);
    p.UpperTone().NoteOn(60, 1.0);
    p.UpperTone().RenderSample(0.0);
    EXPECT_EQ(p.UpperTone().VoiceAt(p.UpperTone().NewestVoice()).Vco2().Waveform(), VcoWave::Noise);
}

TEST_F(Params, Env1AttackOfTheFilterGeneratorFollowsItsOwnTable) {
    struct Case {
        double n, factor;
    };
    for (const Case c : {Case{0.5, 1.4 * 0.68}, Case{0.95, 1.4}, Case{1.0, 1.4}}) {
        SetNorm(kUpperToneBase + 21, c.n);
        const auto& v = p.UpperTone().VoiceAt(0);
        const double eg0 = v.Eg(0).EffectiveAttackMs();
        ASSERT_GT(eg0, 2.0 / c.factor) << c.n; // above the 2 ms floor, so the ratio shows
        EXPECT_NEAR(v.Eg(1).EffectiveAttackMs() / eg0, c.factor, 1e-9) << c.n;
    }
}

// Which engines sound key k after one note-on, by key mode.
struct RouteCase {
    const char* name;
    int keyMode;
    int key;
    int channel;
    bool upper, lower;
};

TEST_F(Params, NotesAreRoutedByKeyMode) {
    for (const RouteCase c : {RouteCase{"whole", 0, 64, 5, true, false}, RouteCase{"split-2 ch1", 1, 64, 0, true, false},
                              RouteCase{"split-2 ch2", 1, 64, 1, false, true}, RouteCase{"split-2 ch4", 1, 64, 3, false, false},
                              RouteCase{"split-1 below", 2, 59, 0, false, true}, RouteCase{"split-1 at", 2, 60, 0, true, false},
                              RouteCase{"dual", 3, 64, 0, true, true}}) {
        test::HalvoraFixture g;
        Halvora& h = g.Plugin();
        h.SetParamNormalized(3, h.GetParam(3)->NormalizedFromValue(c.keyMode));
        h.SetParamNormalized(4, h.GetParam(4)->NormalizedFromValue(60));
        h.RouteNoteOn(c.key, 0.8, c.channel);
        h.UpperTone().RenderSample(0.0);
        h.LowerTone().RenderSample(0.0);
        EXPECT_EQ(h.UpperTone().ActiveVoices() > 0, c.upper) << c.name;
        EXPECT_EQ(h.LowerTone().ActiveVoices() > 0, c.lower) << c.name;
        // Note-offs reach both engines whatever the mode: nothing stays gated.
        h.RouteNoteOff(c.key);
        for (int v = 0; v < ToneEngine::kVoices; ++v) {
            EXPECT_FALSE(h.UpperTone().Gate(v)) << c.name;
            EXPECT_FALSE(h.LowerTone().Gate(v)) << c.name;
        }
    }
}

TEST_F(Params, PageChangesEchoTheRealValueAndOnlyUnitParametersGoToTheUnit) {
    auto& view = f.Host().OpenEditor();
    view.ClearScripts();
    p.SetParamFromUi(115, 1.0); // Oversampling: no counterpart on the unit
    // The real value goes with the page's next frame.
    f.Host().Idle(20);
    f.Host().Idle(20);
    ASSERT_FALSE(view.Scripts().empty());
    EXPECT_NE(view.Scripts().back().find("SAMFD(207, "), std::string::npos) << view.Scripts().back();
    EXPECT_TRUE(f.Host().SysExOut().empty());
    p.SetParamFromUi(kUpperToneBase + 12, 0.5); // VCF Cutoff: the unit's parameter message
    ASSERT_EQ(f.Host().SysExOut().size(), 1u);
    EXPECT_EQ(f.Host().SysExOut()[0].size, 10);
    EXPECT_EQ(f.Host().SysExOut()[0].data[0], 0xF0);
    p.SetSuppressSysExEcho(true);
    view.ClearScripts();
    p.SetParamFromUi(kUpperToneBase + 12, 0.25);
    // Values that keep coming go with every second frame.
    for (int tick = 0; tick < DisplayFeed::kTicksPerFrame * ParamBacklog::kFramesPerSend; ++tick) f.Host().Idle(20);
    EXPECT_EQ(f.Host().SysExOut().size(), 1u);
    ASSERT_FALSE(view.Scripts().empty());
    EXPECT_NE(view.Scripts().back().find("SAMFD(207, "), std::string::npos) << view.Scripts().back();
}

} // namespace
} // namespace hlv
