// The embedded page in a real WebKitGTK view under a private Xvfb display: the page asks for
// its initial state, the native side answers, and the page renders what it was sent.
#include "tests/plugin/halvora-helpers.h"

#include "core/base64.h"
#include "core/logger.h"
#include "editor/web-protocol.h"
#include "platform/webview-webkit.h"
#include "ui/embedded-page.h"
#include "app/screenshot.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

// GTK and fontconfig keep their caches until exit; this test checks behaviour, not their leaks.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}

namespace hlv {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr auto kWaitLimit = std::chrono::seconds(30); // every wait below ends by then

// A private X display (Xvfb -displayfd) unless one is set, and a private log folder.
class Display : public ::testing::Environment {
public:
    void SetUp() override {
        char name[] = "/tmp/hlv-webkit-itest-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        mLogDir = name;
        setenv("TMPDIR", name, 1);
        if (std::getenv("DISPLAY") == nullptr) StartXvfb();
    }
    void TearDown() override {
        if (mXvfb > 0) {
            kill(mXvfb, SIGTERM);
            waitpid(mXvfb, nullptr, 0);
        }
        std::error_code ec;
        fs::remove_all(mLogDir, ec);
    }

private:
    void StartXvfb() {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const std::string fd = std::to_string(fds[1]);
        std::vector<std::string> args = {"Xvfb", "-displayfd",   fd,          "-screen",
                                         "0",    "1280x1024x24", "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int rc = posix_spawnp(&mXvfb, "Xvfb", nullptr, nullptr, argv.data(), environ);
        close(fds[1]);
        if (rc != 0) {
            close(fds[0]);
            mXvfb = 0;
            return; // no Xvfb: the tests skip
        }
        // Xvfb writes its display number and a line feed once it accepts clients.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (poll(&p, 1, 10000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (!number.empty()) setenv("DISPLAY", (":" + number).c_str(), 1);
    }

    fs::path mLogDir;
    pid_t mXvfb = 0;
};
[[maybe_unused]] const auto* const kDisplay = ::testing::AddGlobalTestEnvironment(new Display);

// Passes everything to the WebKit view and keeps a copy of what the page posts.
class ObservedView : public platform::WebViewBackend {
public:
    explicit ObservedView(platform::WebViewBackend& inner) : mInner(inner) {}
    void SetMessageHandler(MessageHandler handler) override {
        if (!handler) {
            mInner.SetMessageHandler(nullptr);
            return;
        }
        mInner.SetMessageHandler([this, handler](std::string_view json) {
            mPosted.emplace_back(json);
            handler(json);
        });
    }
    void SetLoadedHandler(LoadedHandler handler) override { mInner.SetLoadedHandler(std::move(handler)); }
    void LoadHtml(std::string_view html) override { mInner.LoadHtml(html); }
    void EvaluateScript(std::string_view script) override {
        if (script.rfind("SAMFD(226, ", 0) == 0) ++mScopeFrames;
        mInner.EvaluateScript(script);
    }
    void EvaluateScriptWithResult(std::string_view script, ScriptResultHandler done) override {
        mInner.EvaluateScriptWithResult(script, std::move(done));
    }
    void Close() override { mInner.Close(); }
    const std::vector<std::string>& Posted() const { return mPosted; }
    int ScopeFramesSent() const { return mScopeFrames; }

private:
    platform::WebViewBackend& mInner;
    std::vector<std::string> mPosted;
    int mScopeFrames = 0;
};

// Runs the GTK main loop until the condition holds or the wait limit has passed.
bool RunUntil(const std::function<bool()>& done) {
    const auto end = Clock::now() + kWaitLimit;
    while (Clock::now() < end) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

std::string LogText() {
    std::ifstream in(Logger::Instance().Path(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The JSON after the last "Viewport: " in the log, or null.
nlohmann::json LastViewportProbe() {
    const std::string log = LogText();
    const auto at = log.rfind("Viewport: ");
    if (at == std::string::npos) return nullptr;
    const auto start = at + std::string("Viewport: ").size();
    const auto end = log.find('\n', start);
    return nlohmann::json::parse(log.substr(start, end - start), nullptr, false);
}

// Evaluates a script in the page and waits for its result text.
std::optional<std::string> Evaluate(platform::WebViewBackend& view, std::string_view script) {
    bool finished = false;
    std::optional<std::string> result;
    view.EvaluateScriptWithResult(script, [&](const std::optional<std::string>& r) {
        result = r;
        finished = true;
    });
    RunUntil([&] { return finished; });
    return result;
}

// The decoded payload of a tagged message the page posted with `tag`, or none. (Unused where
// the build carries the stand-in page, which has no scope.)
[[maybe_unused]] std::optional<std::string> TaggedText(const std::string& json, int tag) {
    const auto j = nlohmann::json::parse(json, nullptr, false);
    if (!j.is_object() || j.value("msg", "") != "SAMFUI" || j.value("msgTag", 0) != tag) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    if (!Base64Decode(j.value("data", ""), bytes)) return std::nullopt;
    return std::string(bytes.begin(), bytes.end());
}

bool IsRequestInit(const std::string& json) {
    const auto j = nlohmann::json::parse(json, nullptr, false);
    return j.is_object() && j.value("msg", "") == "SAMFUI" && j.value("msgTag", 0) == 222;
}

class WebKitPage : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display and no Xvfb";
        static const bool gtk = gtk_init_check(nullptr, nullptr);
        if (!gtk) GTEST_SKIP() << "GTK cannot open the display";
        mFixture = std::make_unique<test::HalvoraFixture>();
        mWebKit = std::make_unique<platform::WebKitWebViewBackend>();
        mView = std::make_unique<ObservedView>(*mWebKit);
        mWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(mWindow), 1180, 760);
        gtk_container_add(GTK_CONTAINER(mWindow), mWebKit->Widget());
        gtk_widget_show_all(mWindow);
    }
    void TearDown() override {
        if (mFixture) mFixture->Plugin().DetachWebView();
        if (mWindow != nullptr) gtk_widget_destroy(mWindow);
        mView.reset();
        mWebKit.reset();
        mFixture.reset();
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }

    std::unique_ptr<test::HalvoraFixture> mFixture;
    std::unique_ptr<platform::WebKitWebViewBackend> mWebKit;
    std::unique_ptr<ObservedView> mView;
    GtkWidget* mWindow = nullptr;
};

TEST_F(WebKitPage, PageAsksForItsStateAndRendersWhatItWasSent) {
    Halvora& plugin = mFixture->Plugin();
    plugin.SetParamFromUi(0, 0.25);    // Master away from its default, so the read-out shows the push
    plugin.AttachWebView(mView.get()); // loads the page

    // The page's handshake reaches the native side through window.webkit.messageHandlers.callback.
    ASSERT_TRUE(RunUntil([&] {
        for (const auto& m : mView->Posted()) {
            if (IsRequestInit(m)) return true;
        }
        return false;
    })) << "the page never sent RequestInit";
    ASSERT_TRUE(RunUntil([] { return LogText().find("OnWebContentLoaded") != std::string::npos; }));

    // The push ends with the viewport probe, whose result comes back into the log.
    ASSERT_TRUE(RunUntil([] { return LastViewportProbe().is_object(); })) << LogText();
    const nlohmann::json probe = LastViewportProbe();
    RecordProperty("viewport", probe.dump());
    EXPECT_GT(probe.value("iw", 0), 0) << probe.dump();
    EXPECT_GT(probe.value("ih", 0), 0) << probe.dump();
    EXPECT_TRUE(probe["err"].is_null()) << probe.dump();
    EXPECT_GE(probe.value("rootKids", -1), 0) << probe.dump();
    EXPECT_NE(probe.value("ua", ""), "");

#ifndef HLV_PAGE_IS_STANDIN
    // The editor took the schema and the values: it drops its waiting note, marks its first full
    // render, and the output volume shows Master's plain value from the real-value records.
    const char* rendered = "(function(){return window.__hlvRendered===true&&"
                           "!document.querySelector('[data-testid=\"schema-state\"]')?'yes':'no';})()";
    const char* testIds = "(function(){return Array.from(document.querySelectorAll('[data-testid]')).slice(0,8)"
                        ".map(function(e){return e.getAttribute('data-testid');}).join(' ');})()";
    EXPECT_TRUE(RunUntil([&] { return Evaluate(*mView, rendered) == std::optional<std::string>("yes"); }))
        << Evaluate(*mView, testIds).value_or("(none)");
    const char* master = "(function(){var e=document.querySelector('[data-testid=\"readout-0\"]');"
                         "return e?e.textContent:'';})()";
    // The read-out rounds to one decimal in the page.
    const double expected = plugin.GetParam(0)->Value();
    const auto readout = [&] {
        const std::string text = Evaluate(*mView, master).value_or("");
        double shown = 0.0;
        return std::sscanf(text.c_str(), "%lf dB", &shown) == 1 &&
               std::abs(shown - expected) <= 0.05 + 1e-9;
    };
    EXPECT_TRUE(RunUntil(readout)) << Evaluate(*mView, master).value_or("(none)") << " expected " << expected;
    // Once answered the page stops asking: no RequestInit arrives for the next second.
    const auto before = mView->Posted().size();
    const auto end = Clock::now() + std::chrono::seconds(1);
    RunUntil([&] { return Clock::now() >= end; });
    for (std::size_t i = before; i < mView->Posted().size(); ++i)
        EXPECT_FALSE(IsRequestInit(mView->Posted()[i]));
#else
    // The stand-in page of C++-only builds shows its one paragraph.
    EXPECT_EQ(Evaluate(*mView, "String(document.getElementById('root').childNodes.length)"), "1");
#endif
}

#ifndef HLV_PAGE_IS_STANDIN
// A held note through the whole chain: the page asks for the scope, the idle tick sends real
// frames, and the page reads the note out.
TEST_F(WebKitPage, TheScopeShowsTheNoteOfRealFrames) {
    Halvora& plugin = mFixture->Plugin();
    const std::string prefs = R"({"lang":"en","scope":{"view":"scope"}})";
    ASSERT_TRUE(mFixture->Tagged(kUiPrefs, prefs)); // the page starts on the scope face
    mFixture->Host().Prepare(48000.0, 256);
    plugin.AttachWebView(mView.get());

    const auto asked = [&] {
        for (const auto& m : mView->Posted()) {
            const auto text = TaggedText(m, kUiScopeConfig);
            if (text && nlohmann::json::parse(*text, nullptr, false).value("active", false)) return true;
        }
        return false;
    };
    ASSERT_TRUE(RunUntil(asked)) << "the page never switched the scope on";
    EXPECT_TRUE(plugin.ScopeActive());

    // A held note, played in 20 ms slices with an idle tick after each, until the read-out
    // names a note: "A3 ±0¢  220.0 Hz".
    mFixture->Host().Render(960, {kit::MidiMsg{0, 0x90, 57, 100}});
    const char* readout = "(function(){var e=document.querySelector('[data-testid=\"scope-readout\"]');"
                          "return e?e.textContent:'';})()";
    static const std::regex note(R"(^[A-G]#?-?[0-9]+ (±0|[+-][0-9]+)¢  ([0-9.]+)(k?) Hz$)");
    std::string shown;
    std::smatch m;
    const auto end = Clock::now() + kWaitLimit;
    while (Clock::now() < end) {
        mFixture->Host().Render(960);
        mFixture->Host().Idle(20);
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        shown = Evaluate(*mView, readout).value_or("");
        if (std::regex_match(shown, m, note)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    RecordProperty("readout", shown);
    EXPECT_GT(mView->ScopeFramesSent(), 0);
    ASSERT_TRUE(std::regex_match(shown, m, note)) << "read-out: " << shown;
    // The frequency shown is the followed oscillator's.
    const ToneEngine& upper = plugin.UpperTone();
    ASSERT_GE(upper.NewestVoice(), 0);
    const Vco* osc = ScopeTriggerOscillator(upper.VoiceAt(upper.NewestVoice()));
    ASSERT_NE(osc, nullptr);
    const double hz = osc->Increment() * upper.SampleRate();
    const double read = std::stod(m[2].str()) * (m[3].str() == "k" ? 1000.0 : 1.0);
    EXPECT_NEAR(read, hz, hz * 0.01) << shown;

    mFixture->Host().CloseEditor();
    EXPECT_FALSE(plugin.ScopeActive()) << "closing the editor switches the scope off";
}

// A fresh settings folder: the factory library is installed on the first start, the browser
// lists all of it, and a click on a row loads that patch into the instrument and its name into
// the patch bar. With HLV_TEST_SHOTS set the browser and the patch bar are written as PNGs there.
TEST_F(WebKitPage, AFreshLibraryListsEveryFactoryPatchAndAClickLoadsOne) {
    Halvora& plugin = mFixture->Plugin();
    plugin.AttachWebView(mView.get());
    const auto text = [&](const std::string& testId) {
        return Evaluate(*mView, "(function(){var e=document.querySelector('[data-testid=\"" + testId +
                                    "\"]');return e?e.textContent:'';})()")
            .value_or("");
    };
    const auto shot = [&](const char* name) {
        const char* dir = std::getenv("HLV_TEST_SHOTS");
        if (dir == nullptr) return;
        std::string error;
        EXPECT_TRUE(CaptureWindowPng(mWebKit->Widget(), fs::path(dir) / name, error)) << error;
    };
    ASSERT_TRUE(RunUntil([&] { return Evaluate(*mView, "String(window.__hlvRendered===true)") == "true"; }));
    ASSERT_EQ(Evaluate(*mView, "(function(){document.querySelector('[data-testid=\"preset-browser-open\"]')"
                               ".click();return 'ok';})()"),
              "ok");

    // 531 factory patches and the built-in Init.
    EXPECT_TRUE(RunUntil([&] { return text("preset-browser-count") == "532 / 532"; }))
        << text("preset-browser-count");
    shot("browser.png");

    // The first factory row in view (not the built-in Init).
    const char* pick = "(function(){var r=Array.from(document.querySelectorAll('.hlv-pb-row'))"
                       ".find(function(e){return e.dataset.path&&e.dataset.path.indexOf('builtin:')!==0;});"
                       "if(!r)return '';r.click();"
                       "return r.dataset.path+'\\n'+r.querySelector('.hlv-pb-name').textContent;})()";
    const std::string picked = Evaluate(*mView, pick).value_or("");
    const auto split = picked.find('\n');
    ASSERT_NE(split, std::string::npos) << "no factory row in view";
    const std::string path = picked.substr(0, split);
    const std::string shownRest = picked.substr(split + 1);

    EXPECT_TRUE(RunUntil([&] { return plugin.CurrentPatchPath() == path; })) << plugin.CurrentPatchPath();
    // The row shows the name without its prefix; the patch bar shows the whole name.
    EXPECT_TRUE(RunUntil([&] {
        const std::string shown = text("patch-name");
        return !shownRest.empty() && shown.size() >= shownRest.size() &&
               shown.compare(shown.size() - shownRest.size(), shownRest.size(), shownRest) == 0;
    })) << text("patch-name") << " for " << path;
    const std::string stem = fs::path(path).stem().string();
    EXPECT_EQ(text("patch-name"), stem);
    ASSERT_EQ(Evaluate(*mView, "(function(){document.querySelector('[data-testid=\"preset-browser-close\"]')"
                               ".click();return 'ok';})()"),
              "ok");
    RunUntil([&] { return Evaluate(*mView, "String(!document.querySelector('[data-testid=\"preset-browser\"]'))") == "true"; });
    shot("patch-bar.png");
}
#endif

} // namespace
} // namespace hlv
