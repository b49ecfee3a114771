// The CC map and MIDI learn through the headless host: control changes inside blocks move
// their parameters by knob mode, step patches on a rising edge, name themselves in learn mode,
// and move the knob an effect slot shows; the page hears each moved parameter once per frame,
// the host and the MKS-80 nothing.
#include "plugin/halvora.h"
#include "editor/display-feed.h"
#include "editor/web-protocol.h"
#include "tests/plugin/render-test-support.h"
#include "tests/support/alloc-counter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hlv {
namespace {

using test::Cc;

constexpr double kRate = 48000.0;
constexpr int kPortamento = Index(ParamId::PortamentoTime);
constexpr int kTune = Index(ParamId::MasterTune);

class CcMap : public test::RenderFixture {
public:
    explicit CcMap(const char* knobMode = "scaling") {
        Prefs(knobMode);
        Prepare(kRate, 64);
        view = &Host().OpenEditor();
    }
    void Prefs(const char* knobMode) {
        Tagged(kUiPrefs, std::string(R"({"knobMode":")") + knobMode + "\"}");
    }
    bool Learn(const std::string& request) { return Tagged(kUiMidiLearnRequest, request); }
    // One block with the controllers inside it, then the idle ticks of one page frame.
    void Send(std::vector<kit::MidiMsg> ccs) {
        view->ClearScripts();
        Host().ClearReports();
        Host().Process(64, ccs);
        Host().Idle(20 * DisplayFeed::kTicksPerFrame);
    }
    double Value(int index) { return Plugin().GetParam(index)->GetNormalized(); }
    // Parameter value updates the page received in the last Send.
    int PageUpdates(int index) const {
        return static_cast<int>(view->Calls("SPVFD(" + std::to_string(index) + ", ").size());
    }
    // Nothing of a controller move reaches the host or the unit.
    void ExpectNothingOutside() {
        EXPECT_TRUE(Host().ParamReports().empty());
        EXPECT_TRUE(Host().SysExOut().empty());
        for (const auto& m : Host().MidiOut()) EXPECT_EQ(m.status & 0xF0, 0xB0) << "only the thru of the controller";
    }
    nlohmann::json LearnState() { return test::LastJsonOnTag(*view, kUiMidiLearnState); }
    std::vector<int> Steps() {
        std::vector<int> steps;
        std::int32_t s = 0;
        while (Plugin().PatchStepQueue().Pop(s)) steps.push_back(s);
        return steps;
    }
    platform::RecordingWebView* view = nullptr;
};

struct ModeCase {
    const char* mode;
    double start;
    std::vector<std::pair<int, double>> steps; // controller value, parameter afterwards (-1: unchanged)
};

TEST(HalvoraCcMap, KnobModesTakeOverAsTheUserChose) {
    const double scaled = 0.8 + 31 * 0.2 / 63;
    const ModeCase cases[] = {
        {"jump", 0.5, {{10, 10 / 127.0}, {100, 100 / 127.0}, {0, 0.0}}},
        {"pickup", 0.5, {{10, -1}, {20, -1}, {30, -1}, {60, -1}, {70, 70 / 127.0}, {40, 40 / 127.0}}},
        {"pickup", 0.5, {{64, 64 / 127.0}}}, // within half a step of the parameter
        {"scaling", 0.8, {{64, -1}, {95, scaled}, {127, 1.0}, {0, 0.0}}},
        {"scaling", 0.8, {{64, -1}, {32, 0.8 - 32 * 0.8 / 64}}},
        {"anything", 0.8, {{64, -1}, {95, scaled}}}, // unknown names scale
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " from " << c.start);
        CcMap f(c.mode);
        f.Plugin().SetParamNormalized(kPortamento, c.start);
        f.Plugin().AssignCcToParam(kPortamento, 21);
        ASSERT_EQ(f.Plugin().ParamCc(kPortamento), 21);
        double expected = c.start;
        for (const auto& [value, after] : c.steps) {
            SCOPED_TRACE(testing::Message() << "value " << value);
            f.Send({Cc(21, value, 17)});
            if (after >= 0) expected = after;
            EXPECT_NEAR(f.Value(kPortamento), expected, 1e-9);
            EXPECT_EQ(f.PageUpdates(kPortamento), after >= 0 ? 1 : 0);
            f.ExpectNothingOutside();
        }
    }
}

TEST(HalvoraCcMap, TwoParametersOnOneControllerKeepTheirOwnTakeover) {
    CcMap f("pickup");
    f.Plugin().SetParamNormalized(kPortamento, 0.5);
    f.Plugin().SetParamNormalized(kTune, 0.1);
    f.Plugin().AssignCcToParam(kPortamento, 5);
    f.Plugin().AssignCcToParam(kTune, 5);
    f.Send({Cc(5, 10, 3)});
    EXPECT_DOUBLE_EQ(f.Value(kPortamento), 0.5);
    EXPECT_DOUBLE_EQ(f.Value(kTune), 0.1);
    f.Send({Cc(5, 20, 3)}); // passes 12.7: the tune picks up, portamento waits
    EXPECT_NEAR(f.Value(kTune), 20 / 127.0, 1e-12);
    EXPECT_DOUBLE_EQ(f.Value(kPortamento), 0.5);
    // Several messages in one block: each parameter reaches the page once, with the last value.
    f.Send({Cc(5, 60, 1), Cc(5, 70, 20), Cc(5, 90, 40)});
    EXPECT_NEAR(f.Value(kPortamento), 90 / 127.0, 1e-12);
    EXPECT_NEAR(f.Value(kTune), 90 / 127.0, 1e-12);
    EXPECT_EQ(f.PageUpdates(kPortamento), 1);
    EXPECT_EQ(f.PageUpdates(kTune), 1);
    f.ExpectNothingOutside();
}

TEST(HalvoraCcMap, ActionControllersStepOnARisingEdgeAcross64) {
    struct Case {
        int target;
        std::vector<int> values;
        std::vector<int> steps;
    };
    const Case cases[] = {
        {kMidiLearnPatchNext, {0, 100, 127, 10, 80}, {1, 1}},
        {kMidiLearnPatchPrev, {0, 100, 127, 10, 80}, {-1, -1}},
        {kMidiLearnPatchNext, {100}, {1}}, // the first message after an assignment is an edge
        {kMidiLearnPatchNext, {63, 64, 64, 63}, {1}},
    };
    for (const Case& c : cases) {
        CcMap f;
        f.Learn(R"({"op":"assign","paramIdx":)" + std::to_string(c.target) + R"(,"cc":20})");
        ASSERT_EQ(f.Plugin().ActionCc(c.target - kMidiLearnPatchPrev), 20);
        std::vector<kit::MidiMsg> msgs;
        for (std::size_t k = 0; k < c.values.size(); ++k) msgs.push_back(Cc(20, c.values[k], static_cast<int>(k)));
        f.Host().Process(64, msgs);
        EXPECT_EQ(f.Steps(), c.steps);
    }
    // A new controller for the action starts again from "no value seen".
    CcMap f;
    f.Plugin().SetActionCc(1, 20);
    f.Host().Process(64, {Cc(20, 100)});
    f.Plugin().SetActionCc(1, 20);
    f.Host().Process(64, {Cc(20, 100)});
    EXPECT_EQ(f.Steps(), (std::vector<int>{1, 1}));
}

TEST(HalvoraCcMap, LearnModeAssignsTheLastControllerOfATickAndClearsTheTarget) {
    CcMap f("jump");
    f.Plugin().SetParamNormalized(kPortamento, 0.25);
    f.Learn(R"({"op":"setActive","active":true})");
    f.Learn(R"({"op":"selectTarget","paramIdx":10})");
    f.Send({Cc(21, 90, 2), Cc(22, 40, 30)});
    EXPECT_EQ(f.Plugin().ParamCc(kPortamento), 22);
    EXPECT_DOUBLE_EQ(f.Value(kPortamento), 0.25) << "nothing moves while learning";
    EXPECT_EQ(f.Plugin().LearnTarget(), -1);
    EXPECT_TRUE(f.Plugin().LearnActive());
    const nlohmann::json state = f.LearnState();
    EXPECT_EQ(state["active"], true);
    EXPECT_TRUE(state["selectedParamIdx"].is_null());
    EXPECT_EQ(state["assignments"], (nlohmann::json{{"10", 22}}));
    // The host learns the map change; it is not a controller move.
    f.Learn(R"({"op":"selectTarget","paramIdx":10001})");
    f.Send({Cc(23, 1)});
    EXPECT_EQ(f.Plugin().ActionCc(1), 23);
    EXPECT_EQ(f.LearnState()["assignments"], (nlohmann::json{{"10", 22}, {"10001", 23}}));
}

TEST(HalvoraCcMap, NothingMovesInLearnModeWithoutATargetNorOnChannelModeControllers) {
    CcMap f("jump");
    f.Plugin().SetParamNormalized(kPortamento, 0.25);
    f.Plugin().AssignCcToParam(kPortamento, 30);
    f.Plugin().SetActionCc(1, 31);
    f.Learn(R"({"op":"setActive","active":true})");
    f.Send({Cc(30, 127), Cc(31, 127)});
    EXPECT_DOUBLE_EQ(f.Value(kPortamento), 0.25);
    EXPECT_TRUE(f.Steps().empty());
    EXPECT_EQ(f.Plugin().LearnEventQueue().Size(), 0u);
    // 120..127 are never learned, with or without a target.
    f.Learn(R"({"op":"selectTarget","paramIdx":10})");
    f.Host().Process(64, {Cc(120, 5), Cc(121, 5), Cc(127, 5)});
    EXPECT_EQ(f.Plugin().LearnEventQueue().Size(), 0u);
    f.Learn(R"({"op":"setActive","active":false})");
    EXPECT_EQ(f.Plugin().LearnTarget(), -1);
    // ... nor mapped: the hidden parameter holds 121, the table nothing.
    f.Plugin().AssignCcToParam(kTune, 121);
    EXPECT_NEAR(f.Plugin().GetParam(kCcMapBase + kTune)->Value(), 121.0, 1e-9);
    EXPECT_EQ(f.Plugin().ParamCc(kTune), -1);
    const double tune = f.Value(kTune);
    f.Send({Cc(121, 0)});
    EXPECT_DOUBLE_EQ(f.Value(kTune), tune);
}

TEST(HalvoraCcMap, LearnRequestsEditTheMap) {
    CcMap f;
    f.Learn(R"({"op":"selectTarget","paramIdx":10})");
    f.Learn(R"({"op":"assign","paramIdx":10,"cc":120})");
    EXPECT_EQ(f.Plugin().ParamCc(kPortamento), -1) << "120 assigns nothing";
    EXPECT_EQ(f.Plugin().LearnTarget(), -1) << "and still clears the target";
    f.Learn(R"({"op":"assign","paramIdx":10,"cc":119})");
    f.Learn(R"({"op":"assign","paramIdx":17,"cc":3})");
    f.Learn(R"({"op":"assign","paramIdx":10000,"cc":4})");
    f.Learn(R"({"op":"assign","paramIdx":10})"); // no "cc": nothing, never a clear
    EXPECT_EQ(f.Plugin().ParamCc(kPortamento), 119);
    EXPECT_EQ(f.Plugin().ParamCc(kUpperToneBase), -1);
    EXPECT_EQ(f.Plugin().ActionCc(0), 4);
    EXPECT_EQ(f.LearnState()["assignments"], (nlohmann::json{{"10", 119}, {"10000", 4}}));
    f.Learn(R"({"op":"clearTarget","paramIdx":10000})");
    EXPECT_EQ(f.Plugin().ActionCc(0), -1);
    f.Learn(R"({"op":"assign","paramIdx":1,"cc":9})");
    f.Learn(R"({"op":"clearTarget","paramIdx":10})");
    EXPECT_EQ(f.LearnState()["assignments"], (nlohmann::json{{"1", 9}}));
    f.Learn(R"({"op":"assign","paramIdx":10001,"cc":8})");
    f.Host().ClearReports();
    f.Learn(R"({"op":"clearAll"})");
    EXPECT_EQ(f.LearnState()["assignments"], nlohmann::json::object());
    EXPECT_EQ(f.Plugin().ActionCc(1), -1);
    EXPECT_FALSE(f.Host().ParamReports().empty()) << "the host saves the map";
    EXPECT_TRUE(f.Host().SysExOut().empty()) << "the unit hears nothing of it";
}

TEST(HalvoraCcMap, SlotControllersMoveTheKnobShownAtTheirPosition) {
    struct Case {
        const char* name;
        int type;
        double p1; // the slot's first parameter (the Delay's Free switch)
        int moved; // the parameter that follows the controller
    };
    const int slot = Index(ParamId::Slot1Type);
    const Case cases[] = {
        {"Delay, Free: time in ms", 4, 1.0, slot + 3},
        {"Delay, Sync: synced time", 4, 0.0, slot + 2},
        {"Phaser", 5, 0.0, slot + 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CcMap f("jump");
        f.SetPlain(slot, c.type);
        f.Plugin().SetParamNormalized(slot + 1, c.p1);
        f.Plugin().AssignCcToParam(slot + 2, 40);
        EXPECT_EQ(f.Plugin().RemapFxTarget(slot + 2), c.moved);
        const double untouched = f.Value(c.moved == slot + 2 ? slot + 3 : slot + 2);
        f.Send({Cc(40, 127, 9)});
        EXPECT_DOUBLE_EQ(f.Value(c.moved), 1.0);
        EXPECT_DOUBLE_EQ(f.Value(c.moved == slot + 2 ? slot + 3 : slot + 2), untouched);
        EXPECT_EQ(f.PageUpdates(c.moved), 1);
        f.ExpectNothingOutside();
    }
    CcMap off;
    EXPECT_EQ(off.Plugin().RemapFxTarget(slot + 1), -1) << "an empty slot shows no knob";
    EXPECT_EQ(off.Plugin().RemapFxTarget(slot), -1);
}

TEST(HalvoraCcMap, TheMapSurvivesAStateRoundTripAndARestoreResetsTakeover) {
    CcMap f("pickup");
    f.Plugin().AssignCcToParam(kPortamento, 12);
    f.Plugin().SetActionCc(0, 13);
    f.Plugin().SetParamNormalized(kPortamento, 0.5);
    f.Send({Cc(12, 64)}); // picked up: the map follows from here
    f.Send({Cc(12, 0)});
    ASSERT_DOUBLE_EQ(f.Value(kPortamento), 0.0);
    const kit::ByteChunk saved = f.Host().SaveState();
    // Restored over the same map and value, the takeover starts again all the same: 100 is far
    // from 0, so pickup waits (the kept takeover would follow at once).
    f.Host().LoadState(saved);
    f.Send({Cc(12, 100)});
    EXPECT_DOUBLE_EQ(f.Value(kPortamento), 0.0);
    f.Plugin().ClearMidiMap();
    ASSERT_EQ(f.Plugin().ParamCc(kPortamento), -1);
    f.Plugin().SetParamNormalized(kPortamento, 0.5);
    f.Host().LoadState(saved);
    EXPECT_EQ(f.Plugin().ParamCc(kPortamento), 12);
    EXPECT_EQ(f.Plugin().ActionCc(0), 13);
    ASSERT_DOUBLE_EQ(f.Value(kPortamento), 0.0);
    // Restored at 0 with a fresh takeover: 100 is far away, so pickup waits.
    f.Send({Cc(12, 100)});
    EXPECT_DOUBLE_EQ(f.Value(kPortamento), 0.0);
}

TEST(HalvoraCcMap, ApplyingControllersNeverAllocates) {
    for (const char* mode : {"jump", "pickup", "scaling"}) {
        CcMap f(mode);
        for (int i = 0; i < kNumSoundParams; ++i) f.Plugin().AssignCcToParam(i, 7);
        f.Plugin().SetActionCc(1, 7);
        test::AllocationScope scope;
        for (int v = 0; v < 300; ++v) f.Plugin().ApplyMappedCc(7, (v * 37) % 128);
        EXPECT_EQ(scope.Count(), 0u) << mode;
    }
}

} // namespace
} // namespace hlv
