// The page in a real WebKitGTK view for integration tests: a private Xvfb display, a view that
// keeps what the page posts and what the native side answers, and scripts that read and click
// the page. Header only: the folder's unit tests link neither GTK nor WebKit.
#pragma once

#include "platform/webview-recorder.h"
#include "platform/webview-webkit.h"
#include "platform/webview.h"
#include "tests/plugin/page-messages.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace hlv::test {

using Clock = std::chrono::steady_clock;
// Every wait below ends by then; a first render on a loaded two-core machine took over 30 s.
inline constexpr auto kWaitLimit = std::chrono::seconds(90);

// A private X display (Xvfb -displayfd) unless one is set, and a private log folder. Each test
// program registers one with ::testing::AddGlobalTestEnvironment.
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
        std::filesystem::remove_all(mLogDir, ec);
    }

private:
    void StartXvfb() {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const std::string fd = std::to_string(fds[1]);
        // -noreset: a server that resets when its last client leaves drops the connections
        // being set up at that moment.
        std::vector<std::string> args = {"Xvfb",         "-displayfd", fd,    "-screen", "0",
                                         "1280x1024x24", "-nolisten",  "tcp", "-noreset"};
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

    std::filesystem::path mLogDir;
    pid_t mXvfb = 0;
};

// Passes everything to the WebKit view and keeps a copy of what the page posts and of the
// preset action replies (tag 203) the native side sends it, and counts the scope frames,
// parameter echoes (tag 207) and parameter values (SPVFD).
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
        // A display frame's calls come joined in one script.
        std::vector<std::string> calls;
        platform::AppendScriptCalls(script, "S", calls);
        for (const std::string& call : calls) {
            if (call.rfind("SPVFD(", 0) == 0) ++mParamValues;
            if (call.rfind("SAMFD(226, ", 0) == 0) ++mScopeFrames;
            if (call.rfind("SAMFD(207, ", 0) == 0) ++mParamEchoes;
            if (call.rfind("SAMFD(203, ", 0) == 0) {
                const auto reply = ParsePageMessage(call);
                mReplies.push_back(reply ? reply->Json() : nlohmann::json());
            }
        }
        mInner.EvaluateScript(script);
    }
    void EvaluateScriptWithResult(std::string_view script, ScriptResultHandler done) override {
        mInner.EvaluateScriptWithResult(script, std::move(done));
    }
    void Close() override { mInner.Close(); }
    const std::vector<std::string>& Posted() const { return mPosted; }
    int ScopeFramesSent() const { return mScopeFrames; }
    int ParamEchoesSent() const { return mParamEchoes; }
    // SPVFD calls, counted in joined scripts too.
    int ParamValuesSent() const { return mParamValues; }
    // The preset action replies in the order sent; no object where one was not JSON.
    const std::vector<nlohmann::json>& Replies() const { return mReplies; }

private:
    platform::WebViewBackend& mInner;
    std::vector<std::string> mPosted;
    std::vector<nlohmann::json> mReplies;
    int mScopeFrames = 0;
    int mParamEchoes = 0;
    int mParamValues = 0;
};

// A WebKit view shown in a top-level window of the editor's size, observed.
class PageWindow {
public:
    PageWindow() : mView(mWebKit) {
        mWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(mWindow), 1180, 760);
        gtk_container_add(GTK_CONTAINER(mWindow), mWebKit.Widget());
        gtk_widget_show_all(mWindow);
    }
    ~PageWindow() { gtk_widget_destroy(mWindow); }
    PageWindow(const PageWindow&) = delete;
    PageWindow& operator=(const PageWindow&) = delete;
    ObservedView& View() { return mView; }
    platform::WebKitWebViewBackend& Backend() { return mWebKit; }
    GtkWidget* Widget() { return mWebKit.Widget(); }

private:
    platform::WebKitWebViewBackend mWebKit;
    ObservedView mView;
    GtkWidget* mWindow = nullptr;
};

// Runs the GTK main loop (and `tick` between its turns) until the condition holds or the wait
// limit has passed.
inline bool RunUntil(const std::function<bool()>& done, const std::function<void()>& tick = {}) {
    const auto end = Clock::now() + kWaitLimit;
    while (Clock::now() < end) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        if (tick) tick();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// Evaluates a script in the page and waits for its result text.
inline std::optional<std::string> Evaluate(platform::WebViewBackend& view, std::string_view script) {
    bool finished = false;
    std::optional<std::string> result;
    view.EvaluateScriptWithResult(script, [&](const std::optional<std::string>& r) {
        result = r;
        finished = true;
    });
    RunUntil([&] { return finished; });
    return result;
}

// A JavaScript string literal of `text` (JSON's quoting is JavaScript's).
inline std::string JsString(const std::string& text) {
    return nlohmann::json(text).dump();
}

// The text of the element with this data-testid; empty when there is none.
inline std::string TestIdText(platform::WebViewBackend& view, const std::string& testId) {
    return Evaluate(view, "(function(){var e=document.querySelector('[data-testid=' + JSON.stringify(" +
                              JsString(testId) + ") + ']');return e?e.textContent:'';})()")
        .value_or("");
}

// Clicks the element with this data-testid; false when there is none.
inline bool ClickTestId(platform::WebViewBackend& view, const std::string& testId) {
    return Evaluate(view, "(function(){var e=document.querySelector('[data-testid=' + JSON.stringify(" +
                              JsString(testId) + ") + ']');if(!e)return 'no';e.click();return 'ok';})()") == "ok";
}

// The open app dialog's title and text (innerText, line breaks kept), "title\ntext"; empty when
// no dialog is open.
inline std::string DialogShown(platform::WebViewBackend& view) {
    return Evaluate(view, "(function(){var d=document.querySelector('[data-testid=\"app-dialog\"]');if(!d)return '';"
                          "var h=d.querySelector('h2'),c=d.querySelector('.MuiDialogContent-root');"
                          "return (h?h.innerText.trim():'')+'\\n'+(c?c.innerText.trim():'');})()")
        .value_or("");
}

// Clicks the open app dialog's button with exactly this label; false when there is none.
inline bool ClickDialogButton(platform::WebViewBackend& view, const std::string& label) {
    return Evaluate(view, "(function(){var d=document.querySelector('[data-testid=\"app-dialog\"]');if(!d)return 'no';"
                          "var b=Array.from(d.querySelectorAll('button')).find(function(e){return e.textContent.trim()===" +
                              JsString(label) + ";});if(!b)return 'no';b.click();return 'ok';})()") == "ok";
}

} // namespace hlv::test
