// A page that cannot be seen (a minimised window, a host window closed by hiding it): it gets no
// meters, performance values or scope frames, while parameter changes, state pushes and dialogs
// work on; shown again, it gets the current display values at once, before the next tick.
#include "tests/plugin/preset-actions-fixture.h"
#include "tests/plugin/render-test-support.h"

#include "core/meter-peaks.h"
#include "editor/display-feed.h"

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
    // The calls starting with `prefix` in what the page was sent; a frame's display values come
    // as one script of calls joined by semicolons.
    std::vector<std::string> Calls(const std::string& prefix) const {
        std::vector<std::string> calls;
        for (const std::string& script : view.Scripts()) {
            for (std::size_t at = 0; at < script.size();) {
                const std::size_t end = std::min(script.find(';', at), script.size());
                if (script.compare(at, prefix.size(), prefix) == 0)
                    calls.push_back(script.substr(at, end - at));
                at = end + 1;
            }
        }
        return calls;
    }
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
    // A note sounds, the wheel bends the pitch, the host automates the tuning.
    Play(10, {NoteOn(60), {0, 0xE0, 0, 20}});
    f.Plugin().SetParameterValueFromHost(tune, 0.25);
    Play(2);
    EXPECT_TRUE(Calls("SCVFD(").empty()) << Calls("SCVFD(").front();
    EXPECT_TRUE(Calls("SAMFD(226, ").empty());
    EXPECT_EQ(Calls("SPVFD(" + std::to_string(tune) + ", "),
              std::vector<std::string>{"SPVFD(" + std::to_string(tune) + ", 0.250000)"});

    // A state push: every value again at the next tick.
    view.ClearScripts();
    f.Plugin().OnAllParamsChanged();
    Play(2);
    EXPECT_EQ(Calls("SPVFD(").size(), static_cast<std::size_t>(kNumParams));
    // A dialog: the patch is saved and the page told.
    dialogs.Choose(Root() / "Hidden");
    EXPECT_EQ(Reply(R"({"operation":"savePatch","defaultName":"Hidden"})").value("status", ""), "ok");
    EXPECT_TRUE(std::filesystem::exists(Root() / "Hidden.hvp"));

    // Shown again: the meters and the bend as they are now, before any tick.
    view.ClearScripts();
    ASSERT_TRUE(f.Tagged(kUiPageVisibility, "visible"));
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
