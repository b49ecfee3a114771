// The AAX form: the browser arguments of the editor's web view (the process environment
// untouched), the editor sized in physical pixels through the headless host acting as an AAX
// host with a fake window, the effect's fixed 900 x 200 editor, and the wrapper's MIDI output
// queue and inputs.
#include "formats/aax/aax-plugin.h"

#include "core/files.h"
#include "editor/web-protocol.h"
#include "platform/webview-recorder.h"
#include "tests/plugin/halvora-helpers.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

namespace hlv::test {
namespace {

// A host window at a DPI: what an AAX host's view container reports, with the requests and
// web-view placements it was given.
class FakeContainer : public aax::AaxViewContainer {
public:
    int dpi = 96;
    kit::WindowSize client{1180, 760};
    kit::WindowSize screen; // unknown unless a test sets it
    bool followRequests = true; // the host applies every size request at once
    std::vector<std::pair<int, int>> requests, bounds;
    std::vector<std::string> arguments;
    platform::RecordingWebView view;

    int Dpi() const override { return dpi; }
    kit::WindowSize ClientSize() const override { return client; }
    bool SetViewSize(int w, int h) override {
        requests.emplace_back(w, h);
        if (followRequests) client = {w, h};
        return true;
    }
    void SetWebViewBounds(int w, int h) override { bounds.emplace_back(w, h); }
    platform::WebViewBackend* WebView() override { return &view; }
    void SetBrowserArguments(std::string_view a) override { arguments.emplace_back(a); }
    const void* NativeHandle() const override { return this; }
    kit::WindowSize ScreenSize() const override { return screen; }
};

// The physical pixels a web-view placement covers at the container's DPI.
std::pair<int, int> Physical(const FakeContainer& c, std::pair<int, int> logical) {
    const double s = c.dpi / 96.0;
    return {static_cast<int>(std::lround(logical.first * s)), static_cast<int>(std::lround(logical.second * s))};
}

nlohmann::json SavedWindowState() {
    std::ifstream in(SettingsFolder() / kWindowStateFileName);
    return nlohmann::json::parse(in, nullptr, false);
}

TEST(AaxBrowserArguments, MergeCases) {
    const std::string scale = "--force-device-scale-factor=1";
    const std::string once = "--disable-gpu " + scale; // what the first opening made
    struct Case {
        const char* name;
        std::optional<std::string_view> current;
        std::string merged;
    } cases[] = {
        {"unset", std::nullopt, scale},
        {"empty", "", scale},
        {"one other argument", "--disable-gpu", "--disable-gpu " + scale},
        {"factor already named", "--force-device-scale-factor=2 --x", "--force-device-scale-factor=2 --x"},
        {"a second opening", once, once},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MergeBrowserArguments(c.current), c.merged);
    }
}

// An AAX instance in the headless host, with its editor in a fake container at a DPI.
class AaxSizing : public ::testing::Test {
protected:
    explicit AaxSizing(PluginVariant variant = PluginVariant::kInstrument) : mFixture(variant, kit::KitApi::kAax) {}
    Halvora& Plugin() { return mFixture.Plugin(); }
    void Open() {
        mView.emplace(mContainer);
        Plugin().OpenEditor(&*mView);
    }
    void Close() {
        Plugin().CloseEditor();
        mView.reset();
    }
    // The host resized its window (the AAX view forwards it).
    void HostResize(int w, int h) {
        mContainer.client = {w, h};
        Plugin().OnParentWindowResize(w, h);
    }
    void Tick(int ms) { mFixture.Host().Idle(ms); }

    // The window outlives the instance that draws in it.
    FakeContainer mContainer;
    std::optional<aax::AaxView> mView;
    HalvoraFixture mFixture;
};

TEST_F(AaxSizing, TheEditorsArgumentsAreMergedForItsWebViewAndTheEnvironmentIsLeftAlone) {
    for (const char* before : {static_cast<const char*>(nullptr), "--disable-gpu"}) {
        SCOPED_TRACE(before != nullptr ? before : "unset");
        if (before != nullptr) {
            setenv(kBrowserArgumentsVariable, before, 1);
        } else {
            unsetenv(kBrowserArgumentsVariable);
        }
        mContainer.arguments.clear();
        for (int opening = 0; opening < 2; ++opening) {
            Open();
            Close();
        }
        const std::string expected = MergeBrowserArguments(before != nullptr ? std::optional<std::string_view>(before)
                                                                              : std::nullopt);
        EXPECT_EQ(mContainer.arguments, (std::vector<std::string>{expected, expected}));
        const char* after = std::getenv(kBrowserArgumentsVariable);
        if (before == nullptr) {
            EXPECT_EQ(after, nullptr);
        } else {
            ASSERT_NE(after, nullptr);
            EXPECT_STREQ(after, before);
        }
    }
    unsetenv(kBrowserArgumentsVariable);
}

TEST_F(AaxSizing, At144DpiTheEditorOpensAtItsPhysicalSizeAndAUserResizeIsSavedAsIs) {
    mContainer.dpi = 144;
    Open();
    const kit::WindowSize opened = Plugin().EditorSize();
    EXPECT_EQ(std::make_pair(opened.width, opened.height), std::make_pair(1180, 760));
    ASSERT_FALSE(mContainer.bounds.empty());
    const auto covered = Physical(mContainer, mContainer.bounds.back());
    EXPECT_NEAR(covered.first, 1180, 1);
    EXPECT_NEAR(covered.second, 760, 1);

    HostResize(1500, 1000);
    const auto resized = Physical(mContainer, mContainer.bounds.back());
    EXPECT_NEAR(resized.first, 1500, 1);
    EXPECT_NEAR(resized.second, 1000, 1);
    // Nothing is written before the size has stood for 400 ms.
    Tick(20);
    EXPECT_FALSE(std::filesystem::exists(SettingsFolder() / kWindowStateFileName));
    std::this_thread::sleep_for(std::chrono::milliseconds(450));
    Tick(20);
    const nlohmann::json saved = SavedWindowState();
    EXPECT_EQ(saved.value("editorWidth", 0), 1500);
    EXPECT_EQ(saved.value("editorHeight", 0), 1000);
    Close();

    // The next instance opens at the saved physical size.
    mFixture.Restart(PluginVariant::kInstrument);
    mContainer.bounds.clear();
    Open();
    const kit::WindowSize reopened = Plugin().EditorSize();
    EXPECT_EQ(std::make_pair(reopened.width, reopened.height), std::make_pair(1500, 1000));
    Close();
}

TEST_F(AaxSizing, APageResizeAsksTheHostAndCloseSavesTheSizeAtOnce) {
    mContainer.dpi = 144;
    Open();
    ASSERT_TRUE(mFixture.Tagged(kUiResizeEditor, ResizePayload(1300, 500))); // height below its minimum
    ASSERT_FALSE(mContainer.requests.empty());
    EXPECT_EQ(mContainer.requests.back(), std::make_pair(1300, 650));
    const auto covered = Physical(mContainer, mContainer.bounds.back());
    EXPECT_NEAR(covered.first, 1300, 1);
    EXPECT_NEAR(covered.second, 650, 1);
    // The same size again asks nothing.
    const std::size_t asked = mContainer.requests.size();
    ASSERT_TRUE(mFixture.Tagged(kUiResizeEditor, ResizePayload(1300, 650)));
    EXPECT_EQ(mContainer.requests.size(), asked);
    Close(); // within the 400 ms: the close writes it
    const nlohmann::json saved = SavedWindowState();
    EXPECT_EQ(saved.value("editorWidth", 0), 1300);
    EXPECT_EQ(saved.value("editorHeight", 0), 650);
}

TEST_F(AaxSizing, SizesStayWithinTheScreenAndTheMinimum) {
    mContainer.screen = {1920, 1080};
    // A host window larger than the screen is drawn at the screen's size; neither it nor one
    // below the minimum is kept.
    struct Case {
        kit::WindowSize client;
        std::pair<int, int> drawn, kept;
    };
    for (const Case& c : {Case{{30000, 30000}, {1920, 1080}, {1920, 1080}}, Case{{1, 1}, {1, 1}, {910, 650}}}) {
        SCOPED_TRACE(std::to_string(c.client.width) + "x" + std::to_string(c.client.height));
        Open();
        HostResize(c.client.width, c.client.height);
        EXPECT_EQ(Physical(mContainer, mContainer.bounds.back()), c.drawn);
        Close();
        const nlohmann::json saved = SavedWindowState();
        EXPECT_EQ(std::make_pair(saved.value("editorWidth", 0), saved.value("editorHeight", 0)), c.kept);
    }
    // Asked for and offered: within the screen.
    Open();
    ASSERT_TRUE(mFixture.Tagged(kUiResizeEditor, ResizePayload(3000, 2000)));
    EXPECT_EQ(mContainer.requests.back(), std::make_pair(1920, 1080));
    int w = 30000, h = 30000;
    Plugin().ConstrainEditorSize(w, h);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(1920, 1080));
    Close();
    // A size saved on a larger screen opens within this one.
    std::ofstream(SettingsFolder() / kWindowStateFileName) << R"({"editorWidth": 30000, "editorHeight": 30000})";
    mFixture.Restart(PluginVariant::kInstrument);
    Open();
    const kit::WindowSize opened = Plugin().EditorSize();
    EXPECT_EQ(std::make_pair(opened.width, opened.height), std::make_pair(1920, 1080));
    Close();
}

class AaxEffectSizing : public AaxSizing {
protected:
    AaxEffectSizing() : AaxSizing(PluginVariant::kEffect) {}
};

TEST_F(AaxEffectSizing, TheEffectStaysAt900By200AndSavesNothing) {
    mContainer.dpi = 144;
    mContainer.client = {900, 200};
    Open();
    EXPECT_EQ(Physical(mContainer, mContainer.bounds.back()), std::make_pair(900, 200));
    ASSERT_TRUE(mFixture.Tagged(kUiResizeEditor, ResizePayload(1200, 800)));
    EXPECT_EQ(mContainer.requests.back(), std::make_pair(900, 200));
    EXPECT_EQ(Physical(mContainer, mContainer.bounds.back()), std::make_pair(900, 200));
    int w = 1200, h = 800;
    Plugin().ConstrainEditorSize(w, h);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(900, 200));
    HostResize(1000, 300); // only the web view follows
    const auto covered = Physical(mContainer, mContainer.bounds.back());
    EXPECT_NEAR(covered.first, 1000, 1);
    EXPECT_NEAR(covered.second, 300, 1);
    const kit::WindowSize size = Plugin().EditorSize();
    EXPECT_EQ(std::make_pair(size.width, size.height), std::make_pair(900, 200));
    Tick(20);
    Close();
    EXPECT_FALSE(std::filesystem::exists(SettingsFolder() / kWindowStateFileName));
}

// The wrapper: a fresh settings folder, as every fixture has.
class AaxWrapper : public ::testing::Test {
protected:
    AaxWrapper() {
        setenv("XDG_CONFIG_HOME", (mDir / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (mDir / "data").c_str(), 1);
        setenv("HOME", mDir.Path().c_str(), 1);
    }
    TempDir mDir;
};

TEST_F(AaxWrapper, MidiGoesThruToTheHostsOutputQueue) {
    aax::AaxPlugin instrument(PluginVariant::kInstrument);
    instrument.Prepare(48000.0, 512, 0);
    std::vector<float> l(512), r(512);
    float* out[2] = {l.data(), r.data()};
    const kit::MidiMsg note{17, 0x90, 60, 100};
    instrument.Process(nullptr, out, 512, {note}, kit::TimeInfo{});
    kit::MidiMsg thru;
    ASSERT_TRUE(instrument.PopMidiOut(thru));
    EXPECT_EQ(std::make_tuple(thru.status, thru.data1, thru.data2), std::make_tuple(0x90, 60, 100));
}

TEST_F(AaxWrapper, TheEffectsMonoInputReachesBothOutputs) {
    aax::AaxPlugin effect(PluginVariant::kEffect);
    effect.Prepare(48000.0, 1024, 1);
    std::vector<float> in(1024), l(1024), r(1024);
    const float* inputs[1] = {in.data()};
    float* out[2] = {l.data(), r.data()};
    double peak = 0.0;
    long phase = 0;
    for (int b = 0; b < 20; ++b) {
        for (auto& x : in) x = static_cast<float>(0.5 * std::sin(2.0 * M_PI * 1000.0 * double(phase++) / 48000.0));
        effect.Process(inputs, out, 1024, {}, kit::TimeInfo{});
        EXPECT_EQ(l, r);
        for (const float v : l) peak = std::max(peak, static_cast<double>(std::fabs(v)));
    }
    EXPECT_GT(peak, 0.05);
}

// The host's automation: what it was told, in order.
class RecordingAutomation : public aax::AaxAutomation {
public:
    std::vector<std::string> calls;
    void Touch(int index) override { calls.push_back("touch " + std::to_string(index)); }
    void SetValue(int index, double v) override {
        calls.push_back("set " + std::to_string(index) + " " + std::to_string(v));
    }
    void Release(int index) override { calls.push_back("release " + std::to_string(index)); }
};

TEST_F(AaxWrapper, ThePluginsOwnChangesReachTheHostsAutomationInsideATouch) {
    RecordingAutomation automation;
    aax::AaxPlugin instrument(PluginVariant::kInstrument, &automation);
    const int master = Index(ParamId::MasterVolume);
    const std::string i = std::to_string(master);
    // A drag on the page: one touch around all its values.
    instrument.Plugin().BeginParamGesture(master);
    instrument.Plugin().SetParamFromUi(master, 0.25);
    instrument.Plugin().SetParamFromUi(master, 0.5);
    instrument.Plugin().EndParamGesture(master);
    // A change without a gesture (a patch step, a replayed MKS-80 message) gets its own.
    instrument.Plugin().SetParamNormalized(master, 0.75);
    EXPECT_EQ(automation.calls, (std::vector<std::string>{"touch " + i, "set " + i + " 0.250000", "set " + i + " 0.500000",
                                                          "release " + i, "touch " + i, "set " + i + " 0.750000",
                                                          "release " + i}));
    // An unbalanced end is ignored.
    automation.calls.clear();
    instrument.Plugin().EndParamGesture(master);
    EXPECT_TRUE(automation.calls.empty());
}

TEST_F(AaxWrapper, TheHostsAutomationSetsTheParameter) {
    RecordingAutomation automation;
    aax::AaxPlugin instrument(PluginVariant::kInstrument, &automation);
    const int master = Index(ParamId::MasterVolume);
    instrument.SetParameterFromHost(master, 0.3);
    EXPECT_DOUBLE_EQ(instrument.Plugin().GetParam(master)->GetNormalized(), 0.3);
    EXPECT_TRUE(automation.calls.empty()); // the host's own change is not echoed back to it
}

} // namespace
} // namespace hlv::test
