// A page that cannot be seen (a minimised window, a host window closed by hiding it): it gets no
// meters, performance values, scope frames or parameter values, while parameter changes, state
// pushes and dialogs work on; shown again, it gets the values it lacks at once in one script,
// before the next tick. A page that can be seen gets the parameter values with its display
// frames, each changed parameter once with its newest value.
#include "tests/plugin/preset-actions-fixture.h"
#include "tests/plugin/render-test-support.h"

#include "core/meter-peaks.h"
#include "editor/display-feed.h"
#include "editor/param-backlog.h"
#include "params/tone-params.h"

#include <cstdlib>

namespace hlv {
namespace {

using test::NoteOn;

struct HiddenPage : test::PresetActionsFixture {
    HiddenPage() { f.Host().Prepare(48000.0, 256); }

    // `ticks` idle ticks with 20 ms of audio before each; `midi` goes with the first block.
    void Play(int ticks, std::vector<kit::MidiMsg> midi = {}) {
        for (int i = 0; i < ticks; ++i) {
            f.Host().Render(960, i == 0 ? midi : std::vector<kit::MidiMsg>{});
            f.Host().Idle(20);
        }
    }
    std::vector<std::string> Calls(const std::string& prefix) const { return view.Calls(prefix); }
    // The value of the call for `index` among `calls`; NaN when there is none.
    static double ValueOf(const std::vector<std::string>& calls, int index) {
        const std::string head = std::to_string(index) + ", ";
        for (const std::string& c : calls) {
            if (c.compare(6, head.size(), head) == 0)
                return std::strtod(c.c_str() + 6 + head.size(), nullptr);
        }
        return std::nan("");
    }
};

TEST_F(HiddenPage, GetsNoDisplayValuesWhileParametersStatesAndDialogsWorkOnAndTheCurrentOnesWhenShown) {
    const int tune = Index(ParamId::MasterTune);
    ASSERT_TRUE(f.Tagged(kUiScopeConfig,
                         R"({"active":true,"mode":"wave","source":"pre","cycles":2,"envSeconds":2})"));
    view.ClearScripts();
    Play(4);
    ASSERT_EQ(ValueOf(Calls("SCVFD("), kCtrlOutMeterL), -60.0) << "a shown page sees the meters";
    ASSERT_FALSE(Calls("SAMFD(226, ").empty()) << "and the scope's frames";

    ASSERT_TRUE(f.Tagged(kUiPageVisibility, "hidden"));
    view.ClearScripts();
    // A note sounds, the wheel bends the pitch, the host automates the tuning: it sounds.
    Play(10, {NoteOn(60), {0, 0xE0, 0, 20}});
    f.Plugin().SetParameterValueFromHost(tune, 0.25);
    Play(2);
    EXPECT_EQ(f.Plugin().GetParam(tune)->GetNormalized(), 0.25);
    // A state push (a preset the host loads) changes every value.
    f.Plugin().OnAllParamsChanged();
    Play(2);
    EXPECT_TRUE(Calls("SCVFD(").empty()) << Calls("SCVFD(").front();
    EXPECT_TRUE(Calls("SAMFD(226, ").empty());
    EXPECT_TRUE(Calls("SPVFD(").empty()) << Calls("SPVFD(").front();
    // A dialog: the patch is saved and the page told.
    dialogs.Choose(Root() / "Hidden");
    EXPECT_EQ(Reply(R"({"operation":"savePatch","defaultName":"Hidden"})").value("status", ""), "ok");
    EXPECT_TRUE(std::filesystem::exists(Root() / "Hidden.hvp"));

    // Shown again: every value the push changed, the meters and the bend as they are now, in one
    // script before any tick.
    view.ClearScripts();
    ASSERT_TRUE(f.Tagged(kUiPageVisibility, "visible"));
    ASSERT_EQ(view.Scripts().size(), 1u);
    EXPECT_EQ(Calls("SPVFD(").size(), static_cast<std::size_t>(kNumParams));
    EXPECT_EQ(ValueOf(Calls("SPVFD("), tune), 0.25);
    const auto shown = Calls("SCVFD(");
    const double level = MeterDb(f.Plugin().MeterLevel(0) / kMeterDecayPerTick);
    ASSERT_GT(level, -30.0) << "the note still sounds";
    EXPECT_NEAR(ValueOf(shown, kCtrlOutMeterL), level, 0.7) << "the level of the last ticks";
    EXPECT_NEAR(ValueOf(shown, kCtrlPitchBend), (f.Plugin().PitchBend() + 1.0) * 0.5, 1e-6);
    EXPECT_LT(ValueOf(shown, kCtrlPitchBend), 0.4) << "bent down while hidden";
    // And the scope with the next frame.
    Play(DisplayFeed::kTicksPerFrame);
    EXPECT_EQ(Calls("SAMFD(226, ").size(), 1u);
}

TEST_F(HiddenPage, ParameterValuesWaitAndGoAsOneScriptWithTheirValuesWhenShown) {
    const int cutoff = ToneParamIndex(kUpperToneBase, ToneParamOffset::VCFCutoff), tune = Index(ParamId::MasterTune);
    const int master = Index(ParamId::MasterVolume), range = Index(ParamId::BendRange);
    Play(2);
    ASSERT_TRUE(f.Tagged(kUiPageVisibility, "hidden"));
    view.ClearScripts();
    // Automation on the audio thread (through the tick) and from the host's UI thread, the bend
    // range from its controller (replayed by the tick), and a change the page itself made; the
    // mod wheel moves too.
    f.Plugin().SetParameterValueFromHost(cutoff, 0.2);
    Play(1);
    f.Plugin().SetParameterValueFromHost(cutoff, 0.7);
    f.Plugin().SetParameterValueFromHostUi(tune, 0.3);
    Play(2, {test::Cc(31, 100), test::Cc(1, 64)});
    f.Plugin().HandleWebMessage(R"({"msg":"SPVFUI","paramIdx":0,"value":0.4})");
    Play(2);
    ASSERT_NE(f.Plugin().GetParam(range)->GetNormalized(), f.Plugin().GetParam(range)->DefaultNormalized());
    EXPECT_TRUE(view.Scripts().empty()) << view.Scripts().front();

    // Shown: one script, the normalized values of what the host and the controller changed, in
    // index order and as they are now, then the plain value of what the page changed.
    ASSERT_TRUE(f.Tagged(kUiPageVisibility, "visible"));
    ASSERT_EQ(view.Scripts().size(), 1u);
    std::vector<std::string> expected;
    for (const int i : {tune, range, cutoff})
        expected.push_back(kit::ParamValueScript(i, f.Plugin().GetParam(i)->GetNormalized()));
    EXPECT_EQ(Calls("SPVFD("), expected);
    EXPECT_EQ(ValueOf(Calls("SPVFD("), cutoff), 0.7);
    const auto records = Calls("SAMFD(" + std::to_string(kUiParamRealValue) + ", ");
    ASSERT_EQ(records.size(), 1u);
    const auto record = EncodeParamRealValues({{master, f.Plugin().GetParam(master)->Value()}});
    EXPECT_EQ(test::ParsePageMessage(records[0])->payload, std::string(record.begin(), record.end()));
    EXPECT_EQ(Calls("SCVFD(3, ").size(), 1u) << "and the display values";

    // Seen, the page follows the host with the frame the values are due in (they went just now);
    // hidden and shown again with nothing changed, it gets no value.
    view.ClearScripts();
    f.Plugin().SetParameterValueFromHostUi(tune, 0.6);
    Play(DisplayFeed::kTicksPerFrame * ParamBacklog::kFramesPerSend);
    EXPECT_EQ(Calls("SPVFD("), std::vector<std::string>{kit::ParamValueScript(tune, 0.6)});
    ASSERT_TRUE(f.Tagged(kUiPageVisibility, "hidden"));
    view.ClearScripts();
    ASSERT_TRUE(f.Tagged(kUiPageVisibility, "visible"));
    EXPECT_TRUE(Calls("SPVFD(").empty());
    EXPECT_TRUE(Calls("SAMFD(" + std::to_string(kUiParamRealValue) + ", ").empty());
}

TEST_F(HiddenPage, AReloadedOrReopenedPageGetsEveryValueOnceWhateverItMissed) {
    const int cutoff = ToneParamIndex(kUpperToneBase, ToneParamOffset::VCFCutoff);
    ASSERT_TRUE(f.Tagged(kUiPageVisibility, "hidden"));
    f.Plugin().SetParameterValueFromHostUi(cutoff, 0.7);
    // The hidden page asks for its state (it was reloaded): every value goes now, and none again
    // when it is shown.
    view.ClearScripts();
    ASSERT_TRUE(f.Tagged(kUiRequestInit, ""));
    EXPECT_EQ(Calls("SPVFD(").size(), static_cast<std::size_t>(kNumParams));
    EXPECT_EQ(ValueOf(Calls("SPVFD("), cutoff), 0.7);
    view.ClearScripts();
    ASSERT_TRUE(f.Tagged(kUiPageVisibility, "visible"));
    EXPECT_TRUE(Calls("SPVFD(").empty());
    // Closed while hidden after a change: the next page starts shown with nothing held for it.
    ASSERT_TRUE(f.Tagged(kUiPageVisibility, "hidden"));
    f.Plugin().SetParameterValueFromHostUi(cutoff, 0.1);
    f.Host().CloseEditor();
    auto& reopened = f.Host().OpenEditor();
    reopened.ClearScripts();
    f.Plugin().SetParameterValueFromHostUi(cutoff, 0.2);
    Play(DisplayFeed::kTicksPerFrame);
    ASSERT_EQ(reopened.Scripts().size(), 1u);
    EXPECT_EQ(reopened.Scripts()[0].rfind(kit::ParamValueScript(cutoff, 0.2) + ";SCVFD(", 0), 0u) << reopened.Scripts()[0];
}

using SeenPage = HiddenPage;

TEST_F(SeenPage, ValuesFasterThanItsFramesGoOnceWithTheNewestValueAndBeforeAnyMessage) {
    const int cutoff = ToneParamIndex(kUpperToneBase, ToneParamOffset::VCFCutoff), tune = Index(ParamId::MasterTune);
    const int master = Index(ParamId::MasterVolume);
    Play(2 * DisplayFeed::kTicksPerFrame);
    // Between two frames: the host's UI thread sets the tuning three times and its audio thread
    // the cutoff twice, the page turns the master volume, and the mod wheel moves.
    for (int round = 0; round < 3; ++round) {
        view.ClearScripts();
        for (const double v : {0.1, 0.2, 0.3 + round * 0.1})
            f.Plugin().SetParameterValueFromHostUi(tune, v);
        f.Plugin().SetParameterValueFromHost(cutoff, 0.4);
        f.Plugin().SetParameterValueFromHost(cutoff, 0.45 + round * 0.1);
        f.Plugin().HandleWebMessage(R"({"msg":"SPVFUI","paramIdx":0,"value":0.)" + std::to_string(4 + round) + "}");
        EXPECT_TRUE(view.Scripts().empty()) << "nothing goes between frames: " << view.Scripts().front();
        // Values that keep coming go with every second frame: within two frames, each parameter
        // once, as it is now, the page's change as its plain value, and the display values.
        Play(DisplayFeed::kTicksPerFrame * ParamBacklog::kFramesPerSend, {test::Cc(1, 20 + round)});
        ASSERT_LE(view.Scripts().size(), static_cast<std::size_t>(ParamBacklog::kFramesPerSend)) << round;
        EXPECT_EQ(Calls("SPVFD("), (std::vector<std::string>{kit::ParamValueScript(tune, 0.3 + round * 0.1),
                                                              kit::ParamValueScript(cutoff, 0.45 + round * 0.1)}));
        const auto records = Calls("SAMFD(" + std::to_string(kUiParamRealValue) + ", ");
        ASSERT_EQ(records.size(), 1u);
        const auto record = EncodeParamRealValues({{master, f.Plugin().GetParam(master)->Value()}});
        EXPECT_EQ(test::ParsePageMessage(records[0])->payload, std::string(record.begin(), record.end()));
        EXPECT_EQ(Calls("SCVFD(3, ").size(), 1u) << "the wheel with its frame";
    }
    // A message to the page does not overtake the values that wait: they go first.
    view.ClearScripts();
    f.Plugin().SetParameterValueFromHostUi(tune, 0.9);
    f.Plugin().SendMessageToUi(kUiHostKeyMode, 4, "send");
    ASSERT_EQ(view.Scripts().size(), 2u);
    EXPECT_EQ(view.Scripts()[0], kit::ParamValueScript(tune, 0.9));
    EXPECT_EQ(view.Scripts()[1].rfind("SAMFD(" + std::to_string(kUiHostKeyMode) + ", ", 0), 0u) << view.Scripts()[1];
    view.ClearScripts();
    Play(DisplayFeed::kTicksPerFrame);
    EXPECT_TRUE(Calls("SPVFD(").empty()) << "and are not sent again";
}

TEST_F(SeenPage, WhileValuesKeepMovingTheDisplayValuesGoWithThemInOneFrame) {
    // A lane plays the cutoff every block while the mod wheel moves: each page frame is a
    // rendering pass, so the wheel waits for the frames that carry the cutoff.
    const int cutoff = ToneParamIndex(kUpperToneBase, ToneParamOffset::VCFCutoff);
    Play(2 * DisplayFeed::kTicksPerFrame);
    view.ClearScripts();
    constexpr int kFrames = 4 * ParamBacklog::kFramesPerSend;
    for (int tick = 0; tick < kFrames * DisplayFeed::kTicksPerFrame; ++tick) {
        f.Plugin().SetParameterValueFromHost(cutoff, 0.3 + 0.01 * tick);
        Play(1, {test::Cc(1, 10 + tick)});
    }
    const auto scripts = view.Scripts();
    EXPECT_EQ(scripts.size(), static_cast<std::size_t>(kFrames / ParamBacklog::kFramesPerSend));
    for (const std::string& script : scripts) {
        EXPECT_NE(script.find("SPVFD(" + std::to_string(cutoff) + ", "), std::string::npos) << script;
        EXPECT_NE(script.find("SCVFD(3, "), std::string::npos) << script;
    }
    // The lane stops: the wheel goes with every frame again, its newest value included.
    Play(DisplayFeed::kTicksPerFrame * ParamBacklog::kFramesPerSend);
    view.ClearScripts();
    for (int frame = 0; frame < 2; ++frame) {
        Play(DisplayFeed::kTicksPerFrame, {test::Cc(1, 100 + frame)});
        ASSERT_EQ(Calls("SCVFD(3, ").size(), 1u) << frame;
        EXPECT_NEAR(ValueOf(Calls("SCVFD(3, "), 3), (100 + frame) / 127.0, 1e-6) << frame;
        view.ClearScripts();
    }
}

TEST_F(HiddenPage, OnlyTheWordHiddenHidesAndANewPageStartsShown) {
    struct Case {
        const char* payload;
        bool hides;
    };
    int wheel = 0;
    for (const Case& c : {Case{"hidden", true}, Case{"visible", false}, Case{"", false},
                          Case{"Hidden", false}, Case{"prerender", false}}) {
        // Hidden while the mod wheel moves, then the payload.
        ASSERT_TRUE(f.Tagged(kUiPageVisibility, "hidden"));
        Play(2, {test::Cc(1, wheel += 10)});
        view.ClearScripts();
        ASSERT_TRUE(f.Tagged(kUiPageVisibility, c.payload)) << c.payload;
        Play(2);
        EXPECT_EQ(Calls("SCVFD(3, ").empty(), c.hides) << c.payload;
    }
    // Closed while hidden: the next editor's page is drawn from the start, every value in its
    // first frame.
    ASSERT_TRUE(f.Tagged(kUiPageVisibility, "hidden"));
    f.Host().CloseEditor();
    auto& reopened = f.Host().OpenEditor();
    reopened.ClearScripts();
    Play(2);
    ASSERT_EQ(reopened.Scripts().size(), 1u);
    for (int tag = 0; tag < DisplayFeed::kValueCount; ++tag)
        EXPECT_NE(reopened.Scripts()[0].find("SCVFD(" + std::to_string(tag) + ", "), std::string::npos)
            << tag;
}

} // namespace
} // namespace hlv
