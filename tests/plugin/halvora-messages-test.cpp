/*
 * Checks how the plugin dispatches tagged messages from the editor page: which tags it accepts and
 * what each does to stored state, size limits, learn targets, parameters and host reports. Each
 * test opens the editor through the Dispatch fixture, drives the plugin with f.Tagged, OnMessage
 * or messages posted as if from the page, and reads the results back from the plugin, the host
 * recorder or the page's scripts.
 */
#include "tests/plugin/halvora-helpers.h"

#include "core/base64.h"
#include "editor/web-protocol.h"

#include <gtest/gtest.h>

namespace hlv {
namespace {

struct Dispatch : ::testing::Test {
    test::HalvoraFixture f;
    // view is declared after f, so the fixture exists before OpenEditor runs in this initializer.
    platform::RecordingWebView& view = f.Host().OpenEditor();
};

TEST_F(Dispatch, BankStateSetsTheMinimumHeightAndIsKeptVerbatim) {
    EXPECT_TRUE(f.Tagged(kUiBankState, R"({"expandedTones":true,"x":1})"));
    // The payload is stored as the exact text sent.
    EXPECT_EQ(f.Plugin().BankStateJson(), R"({"expandedTones":true,"x":1})");
    EXPECT_TRUE(f.Plugin().TonesExpanded());
    // Expanded tones raise the minimum height to 1000, against 650 without them.
    EXPECT_EQ(f.Plugin().Limits().minHeight, 1000);
    // An empty payload clears the stored text and returns the smaller minimum.
    EXPECT_TRUE(f.Tagged(kUiBankState, ""));
    EXPECT_EQ(f.Plugin().BankStateJson(), "");
    EXPECT_EQ(f.Plugin().Limits().minHeight, 650);
    EXPECT_TRUE(f.Tagged(kUiBankState, R"({"expandedTones":"yes"})"));
    // Only a boolean true expands the tones; the string "yes" does not.
    EXPECT_FALSE(f.Plugin().TonesExpanded());
}

TEST_F(Dispatch, EffectVariantKeepsItsFixedSize) {
    // The effect gets its own fixture; the Dispatch fixture's instrument is not used here.
    test::HalvoraFixture fx(PluginVariant::kEffect);
    fx.Tagged(kUiBankState, R"({"expandedTones":true})");
    const auto l = fx.Plugin().Limits();
    // Expanded tones leave the effect's limits alone: width and height are each pinned to a single
    // value.
    EXPECT_EQ(std::vector<int>({l.minWidth, l.maxWidth, l.minHeight, l.maxHeight}), std::vector<int>({900, 900, 200, 200}));
    const std::uint8_t size[] = {0x9C, 0x04, 0, 0, 0xF8, 0x02, 0, 0};
    EXPECT_TRUE(fx.Plugin().OnMessage(kUiResizeEditor, -1, 8, size));
    // The resize still reaches the host, but at the fixed 900 by 200.
    EXPECT_EQ(fx.Host().ResizeRequests().back(), std::make_pair(900, 200));
}

TEST_F(Dispatch, ResizeEditorNeedsAWholePayload) {
    const std::uint8_t size[] = {0x9C, 0x04, 0, 0, 0xF8, 0x02, 0, 0};
    // Seven of the eight bytes are refused with false and no host request; the full eight pass.
    EXPECT_FALSE(f.Plugin().OnMessage(kUiResizeEditor, -1, 7, size));
    EXPECT_TRUE(f.Host().ResizeRequests().empty());
    EXPECT_TRUE(f.Plugin().OnMessage(kUiResizeEditor, -1, 8, size));
    EXPECT_EQ(f.Host().ResizeRequests().back(), std::make_pair(1180, 760));
}

TEST_F(Dispatch, EmptyPresetActionIsAnsweredWithAnError) {
    // An empty action still returns true, and the page gets an error reply with the operation set
    // to unknown.
    EXPECT_TRUE(f.Tagged(kUiPresetAction, ""));
    EXPECT_EQ(test::LastJsonOnTag(view, kUiPresetActionResult),
              nlohmann::json({{"operation", "unknown"}, {"status", "error"}, {"message", "Preset action payload is empty"}}));
}

TEST_F(Dispatch, OnlyTagsThePageSendsAreHandled) {
    // Tags the plugin itself sends to the page, zero and unassigned numbers all return false.
    for (int tag : {int{kUiBankStateRestore}, int{kUiPresetActionResult}, int{kUiParamRealValue}, int{kUiScopeFrame}, 0, 99, 213, 228}) {
        EXPECT_FALSE(f.Tagged(tag, "x")) << tag;
    }
    EXPECT_TRUE(f.Tagged(kUiKeyFocusRequest, "1"));
}

TEST_F(Dispatch, UiPrefsAreMergedAndAnEmptyPayloadClearsOnlyMemory) {
    EXPECT_TRUE(f.Tagged(kUiPrefs, R"({"knobMode":"jump"})"));
    EXPECT_EQ(f.Plugin().KnobMode(), kKnobJump);
    EXPECT_TRUE(std::filesystem::exists(f.Plugin().UiPrefs().Path()));
    // An empty payload clears the prefs held in memory and returns the knob mode to scaling, but
    // leaves the file on disk.
    EXPECT_TRUE(f.Tagged(kUiPrefs, ""));
    EXPECT_EQ(f.Plugin().UiPrefs().Json(), "");
    EXPECT_EQ(f.Plugin().KnobMode(), kKnobScaling);
    EXPECT_TRUE(std::filesystem::exists(f.Plugin().UiPrefs().Path()));
}

TEST_F(Dispatch, LearnTargetsExcludeTheReservedToneSlots) {
    struct Case {
        const char* payload;
        int target;
    };
    // 5 and 197 are accepted and 198 refused; 17 and 66 are refused as the reserved slots, 10001
    // is taken as an action target, and a string index leaves no target (-1).
    for (const Case c : {Case{R"({"op":"selectTarget","paramIdx":5})", 5},
                         Case{R"({"op":"selectTarget","paramIdx":66})", -1},
                         Case{R"({"op":"selectTarget","paramIdx":17})", -1},
                         Case{R"({"op":"selectTarget","paramIdx":198})", -1},
                         Case{R"({"op":"selectTarget","paramIdx":10001})", 10001},
                         Case{R"({"op":"selectTarget","paramIdx":"5"})", -1},
                         Case{R"({"op":"selectTarget","paramIdx":197})", 197}}) {
        EXPECT_TRUE(f.Tagged(kUiMidiLearnRequest, c.payload));
        EXPECT_EQ(f.Plugin().LearnTarget(), c.target) << c.payload;
    }
    f.Tagged(kUiMidiLearnRequest, R"({"op":"setActive","active":true})");
    EXPECT_TRUE(f.Plugin().LearnActive());
    f.Tagged(kUiMidiLearnRequest, R"({"op":"setActive","active":false})");
    EXPECT_FALSE(f.Plugin().LearnActive());
    // Turning learn off also clears the target.
    EXPECT_EQ(f.Plugin().LearnTarget(), -1);
    // Malformed JSON is still reported as handled.
    EXPECT_TRUE(f.Tagged(kUiMidiLearnRequest, "not json"));
}

TEST_F(Dispatch, PageParameterMessagesSetTheParameterAndTellTheHost) {
    view.PostFromPage(R"({"msg":"SPVFUI","paramIdx":0,"value":1.0})");
    EXPECT_DOUBLE_EQ(f.Plugin().GetParam(0)->Value(), 0.0); // Master at its top: 0 dB
    ASSERT_FALSE(f.Host().ParamReports().empty());
    // The host is told which parameter changed.
    EXPECT_EQ(f.Host().ParamReports().back().index, 0);
}

TEST_F(Dispatch, KeyMessagesAreDroppedButTheWordInsideATaggedMessageIsNot) {
    // An untagged key message from the page is dropped; the tagged bank state that follows shows
    // the same word inside a payload is not filtered.
    view.PostFromPage(R"({"msg":"SKPFUI","keyCode":65,"utf8":"a","S":0,"C":0,"A":0,"isUp":0})");
    const std::string bank = R"({"name":"SKPFUI"})";
    view.PostFromPage(test::SamfuiMessage(kUiBankState, bank));
    EXPECT_EQ(f.Plugin().BankStateJson(), bank);
}

} // namespace
} // namespace hlv
