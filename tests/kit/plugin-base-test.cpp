// The kit's contract with a plug-in, checked through the headless host with a small plug-in
// that records the order of the calls it receives.
#include "kit/headless-host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdio>

#include <string>

namespace hlv::kit {
namespace {

class RecordingPlugin : public PluginBase {
public:
    explicit RecordingPlugin(const InstanceInfo& info) : PluginBase(info, Config()) {
        GetParam(0)->DefineNumber("Gain", 0.5, 0.0, 1.0, 0.001);
        GetParam(1)->DefineChoice("Mode", 1, {"A", "B", "C"});
        GetParam(2)->DefineGainDb("Master", -6.0, -60.0, 6.0, 0.1);
    }
    static PluginConfig Config() {
        PluginConfig c;
        c.paramCount = 3;
        c.editorMinWidth = 900;
        c.editorMaxWidth = 900;
        c.editorMinHeight = 200;
        c.editorMaxHeight = 200;
        return c;
    }
    void ApplyParamChange(int index) override { calls.push_back("apply " + std::to_string(index)); }
    void AnnounceParamChange(int index) override { calls.push_back("announce " + std::to_string(index)); }
    void OnIdleTick() override { calls.push_back("idle"); }
    void OnReset() override { calls.push_back("reset " + std::to_string(static_cast<int>(SampleRate()))); }
    void HandleMidiInput(const MidiMsg& msg) override { calls.push_back("midi " + std::to_string(msg.data1)); }
    void SendMessageToUi(int msgTag, int size, const void*) override {
        calls.push_back("msg " + std::to_string(msgTag) + " " + std::to_string(size));
    }
    void RenderBlock(double**, double** outputs, int frames) override {
        calls.push_back("render " + std::to_string(frames));
        for (int i = 0; i < frames; ++i) outputs[0][i] = outputs[1][i] = GetParam(0)->Value();
    }
    std::vector<std::string> calls;
};

struct HostFixture : ::testing::Test {
    HeadlessHost host;
    RecordingPlugin* plugin = nullptr;
    void SetUp() override {
        plugin = static_cast<RecordingPlugin*>(
            &host.Create([](const InstanceInfo& info) { return std::make_unique<RecordingPlugin>(info); }));
    }
};

TEST_F(HostFixture, SetParamFromUiAppliesThenAnnouncesAndTellsTheHost) {
    plugin->SetParamFromUi(0, 0.25);
    EXPECT_EQ(plugin->calls, (std::vector<std::string>{"apply 0", "announce 0"}));
    ASSERT_EQ(host.ParamReports().size(), 1u);
    EXPECT_EQ(host.ParamReports()[0].index, 0);
    EXPECT_DOUBLE_EQ(host.ParamReports()[0].normalized, 0.25);
    EXPECT_DOUBLE_EQ(plugin->GetParam(0)->Value(), 0.25);
    plugin->calls.clear();
    plugin->SetParamNormalized(1, 1.0);
    EXPECT_EQ(plugin->calls, (std::vector<std::string>{"apply 1"}));
    EXPECT_DOUBLE_EQ(plugin->GetParam(1)->Value(), 2.0);
    plugin->calls.clear();
    plugin->SetParamFromUi(3, 0.5); // out of range: nothing happens
    plugin->SetParamFromUi(-1, 0.5);
    EXPECT_TRUE(plugin->calls.empty());
}

TEST_F(HostFixture, IdleTicksRunEvery20MsWithoutAnEditor) {
    host.Idle(59);
    EXPECT_EQ(plugin->calls, (std::vector<std::string>{"idle", "idle"}));
}

TEST_F(HostFixture, AutomationReachesThePageAtTheNextTick) {
    auto& view = host.OpenEditor();
    host.Automate(0, 0.125);
    host.Automate(1, 1.0);
    EXPECT_TRUE(view.Scripts().empty());
    host.Idle(20);
    EXPECT_EQ(view.Scripts(), (std::vector<std::string>{"SPVFD(0, 0.125000)", "SPVFD(1, 1.000000)"}));
    plugin->SendControlValueToUi(3, 0.75);
    EXPECT_EQ(view.Scripts().back(), "SCVFD(3, 0.750000)");
}

// Hosts give automation's value block after block, with the transport stopped too: the page
// hears of a parameter once per tick, with its value as it is then, and never of a value the
// parameter already had.
TEST_F(HostFixture, ThePageHearsOfEachChangeOnceWithItsNewestValueAndNothingOfRepeats) {
    auto& view = host.OpenEditor();
    for (const double v : {0.125, 0.25, 0.25})
        host.Automate(0, v);
    host.Idle(20);
    EXPECT_EQ(view.Scripts(), std::vector<std::string>{"SPVFD(0, 0.250000)"});
    // The same value again, from the audio thread and from the host's UI thread.
    view.ClearScripts();
    host.Automate(0, 0.25);
    plugin->SetParameterValueFromHostUi(0, 0.25);
    host.Idle(20);
    EXPECT_TRUE(view.Scripts().empty()) << view.Scripts().front();
    EXPECT_EQ(std::count(plugin->calls.begin(), plugin->calls.end(), "apply 0"), 5) << "every value is applied";
    // A value queued before the host's UI thread gave a newer one: the page ends on the newer.
    host.Automate(0, 0.375);
    plugin->SetParameterValueFromHostUi(0, 0.5);
    host.Automate(0, 0.5);
    host.Idle(20);
    EXPECT_EQ(view.Scripts(), (std::vector<std::string>{"SPVFD(0, 0.500000)", "SPVFD(0, 0.500000)"}));
}

TEST_F(HostFixture, WhenTheQueueToThePageOverflowsEveryValueGoesAsItIsNow) {
    auto& view = host.OpenEditor();
    constexpr int kChanges = static_cast<int>(kParamToUiQueueSize) + 100;
    for (int k = 1; k <= kChanges; ++k)
        host.Automate(0, static_cast<double>(k) / kChanges);
    host.Automate(2, 0.75);
    host.Idle(20);
    EXPECT_EQ(view.Scripts(), (std::vector<std::string>{"SPVFD(0, 1.000000)", "SPVFD(1, 0.500000)", "SPVFD(2, 0.750000)"}));
    view.ClearScripts();
    host.Idle(20);
    EXPECT_TRUE(view.Scripts().empty()) << "once";
}

TEST_F(HostFixture, PageMidiIsHandledAtTheNextBlockBeforeRendering) {
    host.Prepare(48000, 64);
    plugin->calls.clear();
    ASSERT_TRUE(plugin->QueueMidiFromUi(MidiMsg{0, 0x90, 60, 100}));
    host.Process(64);
    EXPECT_EQ(plugin->calls, (std::vector<std::string>{"midi 60", "render 64"}));
}

TEST_F(HostFixture, PageSysExGoesOutThroughTheHost) {
    host.Prepare(48000, 64);
    const std::uint8_t frame[] = {0xF0, 0x41, 0x35, 0x00, 0x20, 0xF7};
    for (int i = 0; i < 5; ++i) {
        SysExFrame f;
        ASSERT_TRUE(f.Assign(frame, sizeof frame));
        ASSERT_TRUE(plugin->QueueSysExFromUi(f)); // one patch send is five frames
    }
    host.Process(64);
    ASSERT_EQ(host.SysExOut().size(), 5u);
    EXPECT_EQ(host.SysExOut()[0].size, 6);
}

TEST_F(HostFixture, PrepareResetsAtTheRateAndRenderSplitsIntoBlocks) {
    host.Prepare(44100, 256);
    EXPECT_EQ(plugin->calls, (std::vector<std::string>{"reset 44100"}));
    plugin->SetParamNormalized(0, 0.75);
    host.Render(600);
    ASSERT_EQ(host.Rendered(0).size(), 600u);
    EXPECT_DOUBLE_EQ(host.Rendered(1)[599], 0.75);
    EXPECT_EQ(plugin->calls.back(), "render 88");
}

TEST_F(HostFixture, StateRoundTripsPlainValuesAndShortChunksFail) {
    plugin->SetParamNormalized(0, 0.3);
    plugin->SetParamNormalized(1, 0.0);
    plugin->SetParamNormalized(2, 1.0);
    const ByteChunk saved = host.SaveState();
    EXPECT_EQ(saved.Size(), 3u * 8u);
    plugin->SetParamNormalized(0, 0.9);
    plugin->SetParamNormalized(2, 0.0);
    EXPECT_EQ(host.LoadState(saved), 24);
    EXPECT_DOUBLE_EQ(plugin->GetParam(0)->Value(), 0.3);
    EXPECT_DOUBLE_EQ(plugin->GetParam(1)->Value(), 0.0);
    EXPECT_DOUBLE_EQ(plugin->GetParam(2)->Value(), 6.0);
    ByteChunk cut;
    cut.Assign(saved.Data(), 20);
    EXPECT_EQ(host.LoadState(cut), -1);
}

TEST_F(HostFixture, EditorResizeRequestsAreConstrained) {
    EXPECT_TRUE(plugin->RequestEditorResize(1200, 100));
    ASSERT_EQ(host.ResizeRequests().size(), 1u);
    EXPECT_EQ(host.ResizeRequests()[0], std::make_pair(900, 200));
}

TEST_F(HostFixture, PageMessagesReachTheWebMessageHandler) {
    struct Listener : RecordingPlugin {
        using RecordingPlugin::RecordingPlugin;
        void HandleWebMessage(std::string_view json) override { calls.emplace_back(json); }
        void OnWebContentLoaded() override { calls.emplace_back("loaded"); }
    };
    auto& p = static_cast<Listener&>(
        host.Create([](const InstanceInfo& info) { return std::make_unique<Listener>(info); }));
    auto& view = host.OpenEditor();
    view.FinishLoading();
    view.PostFromPage(R"({"msg":"SPVFUI","paramIdx":0,"value":0.5})");
    host.CloseEditor();
    view.PostFromPage("after close");
    EXPECT_EQ(p.calls, (std::vector<std::string>{"loaded", R"({"msg":"SPVFUI","paramIdx":0,"value":0.5})"}));
}

TEST_F(HostFixture, TheEditorsWindowLastsWhileItIsOpenAndEachCloseIsReportedOnce) {
    std::vector<std::string> reports; // outlives the plug-in
    struct Watcher : RecordingPlugin {
        Watcher(const InstanceInfo& info, std::vector<std::string>& out) : RecordingPlugin(info), reports(out) {}
        void OnWebViewDetached() override {
            reports.push_back(EditorIsOpen() || EditorHostWindow().dialogs != nullptr ? "detached, still open" : "detached");
        }
        std::vector<std::string>& reports;
    };
    auto& p = static_cast<Watcher&>(
        host.Create([&](const InstanceInfo& info) { return std::make_unique<Watcher>(info, reports); }));
    struct NoDialogs : platform::FileDialogs {
        void RunFileChooser(const platform::FileDialogRequest&, platform::DialogDone done) override {
            done({});
        }
        void RunMultiFileChooser(const platform::NativeWindow&, int, const std::filesystem::path&,
                                 platform::DialogDone done) override {
            done({});
        }
        void RunFolderChooser(const platform::NativeWindow&, const std::filesystem::path&, const std::string&,
                              platform::DialogDone done) override {
            done({});
        }
        void ConfirmReplace(const platform::NativeWindow&, const std::filesystem::path&,
                            platform::ReplaceDone done) override {
            done(false);
        }
    } dialogs;
    int window = 0;
    host.OpenEditor({{&window, 0}, &dialogs});
    EXPECT_EQ(p.EditorHostWindow().parent.gtkWindow, &window);
    EXPECT_EQ(p.EditorHostWindow().dialogs, &dialogs);
    host.CloseEditor();
    host.CloseEditor(); // nothing attached: no second report
    EXPECT_TRUE(p.EditorHostWindow().parent.Empty());
    host.OpenEditor();
    EXPECT_EQ(p.EditorHostWindow().dialogs, nullptr);
    host.Destroy(); // a host that ends with the editor open closes it too
    EXPECT_EQ(reports, (std::vector<std::string>{"detached", "detached"}));
}

} // namespace
} // namespace hlv::kit

namespace hlv::kit {
namespace {

TEST_F(HostFixture, ScriptCallsCarryPointDecimalsUnderACommaLocale) {
    auto& view = host.OpenEditor();
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the bootstrap generates this locale";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    EXPECT_STREQ(probe, "0,5"); // the locale is really in force
    plugin->SendParamValueToUi(2, 0.123456789);
    plugin->SendControlValueToUi(5, 0.12);
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(view.Scripts(), (std::vector<std::string>{"SPVFD(2, 0.123457)", "SCVFD(5, 0.120000)"}));
}

} // namespace
} // namespace hlv::kit
