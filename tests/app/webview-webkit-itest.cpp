// The WebKitGTK web view under a private X server: the page's posts on the "callback" channel
// arrive as text (strings as they stand, other values as JSON), the load is reported, script
// runs in the page, and after Close nothing more is delivered.
#include "platform/webview-webkit.h"
#include "tests/app/app-test-helpers.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hlv::platform {
namespace {

constexpr const char* kPage = R"(<!doctype html><html><body><p id="p">page</p><script>
  const cb = window.webkit.messageHandlers.callback;
  cb.postMessage('hello');
  cb.postMessage({ msg: 'SPVFUI', paramIdx: 5, value: 0.25 });
</script></body></html>)";

class WebKitView : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(test::GtkDisplay(), nullptr) << "no display";
        mWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        mView = std::make_unique<WebKitWebViewBackend>();
        gtk_container_add(GTK_CONTAINER(mWindow), mView->Widget());
        gtk_window_set_default_size(GTK_WINDOW(mWindow), 400, 300);
        gtk_widget_show_all(mWindow);
        mView->SetMessageHandler([this](std::string_view text) { mMessages.emplace_back(text); });
        mView->SetLoadedHandler([this] { ++mLoads; });
    }
    void TearDown() override {
        mView.reset();
        if (mWindow != nullptr) gtk_widget_destroy(mWindow);
    }

    // Runs the main loop until `done` or 20 s.
    // A web process started on a loaded machine may take most of a minute to load a page.
    bool Pump(const std::function<bool()>& done) { return test::RunMainLoopUntil(done, std::chrono::seconds(120)); }

    GtkWidget* mWindow = nullptr;
    std::unique_ptr<WebKitWebViewBackend> mView;
    std::vector<std::string> mMessages;
    int mLoads = 0;
};

TEST_F(WebKitView, PagePostsArriveAsTextAndTheLoadIsReported) {
    mView->LoadHtml(kPage);
    ASSERT_TRUE(Pump([this] { return mMessages.size() >= 2 && mLoads > 0; }));
    EXPECT_EQ(mMessages[0], "hello");
    EXPECT_EQ(nlohmann::json::parse(mMessages[1], nullptr, false),
              nlohmann::json({{"msg", "SPVFUI"}, {"paramIdx", 5}, {"value", 0.25}}))
        << mMessages[1];
    EXPECT_EQ(mLoads, 1);
}

TEST_F(WebKitView, ScriptRunsInThePage) {
    mView->LoadHtml(kPage);
    ASSERT_TRUE(Pump([this] { return mLoads > 0; }));
    mMessages.clear();
    mView->EvaluateScript("window.webkit.messageHandlers.callback.postMessage("
                          "document.getElementById('p').textContent + ':' + (2 + 3))");
    ASSERT_TRUE(Pump([this] { return !mMessages.empty(); }));
    EXPECT_EQ(mMessages[0], "page:5");
}

// A library snapshot of thousands of patches reaches the page as one script of about a megabyte
// of base64: it must arrive whole.
TEST_F(WebKitView, AMegabyteScriptArrivesWhole) {
    mView->LoadHtml(kPage);
    ASSERT_TRUE(Pump([this] { return mLoads > 0; }));
    mMessages.clear();
    std::string payload(1'200'000, 'A');
    payload.back() = 'Z';
    mView->EvaluateScript("window.webkit.messageHandlers.callback.postMessage(('" + payload +
                          "').length + ':' + ('" + payload + "').slice(-2))");
    ASSERT_TRUE(Pump([this] { return !mMessages.empty(); }));
    EXPECT_EQ(mMessages[0], "1200000:AZ");
}

// A host script that throws (say, it calls a page function the page has not defined yet) is
// the host's failure: the page's own error handlers must not see it.
TEST_F(WebKitView, AThrowingHostScriptDoesNotReachThePagesErrorHandlers) {
    mView->LoadHtml(R"(<!doctype html><html><body><script>
      window.errors = [];
      window.addEventListener('error', (e) => window.errors.push(String(e.message)));
    </script></body></html>)");
    ASSERT_TRUE(Pump([this] { return mLoads > 0; }));
    mView->EvaluateScript("NotDefinedYet(-1, 4, 'e30=')");
    mView->EvaluateScript("throw new Error('thrown by the host')");
    mView->EvaluateScript("window.webkit.messageHandlers.callback.postMessage(JSON.stringify(window.errors))");
    ASSERT_TRUE(Pump([this] { return !mMessages.empty(); }));
    EXPECT_EQ(mMessages.back(), "[]");
}

// The scripts of one turn of the main loop (a tick's values; a restored state's 396 of them) run
// in the page as one script, in their order: the page's work that waits for the end of a script
// (its stores' renders) runs once, not once per value. One that throws stops none after it, and
// a script whose result is awaited runs after those given before it.
TEST_F(WebKitView, TheScriptsOfOneTurnRunAsOneScriptInTheirOrder) {
    mView->LoadHtml(R"(<!doctype html><html><body><script>
      window.calls = [];
      window.scripts = 0;
      window.Call = (i) => {
        if (!window.inScript) {
          window.inScript = true;
          window.scripts += 1;
          queueMicrotask(() => { window.inScript = false; });
        }
        window.calls.push(i);
      };
    </script></body></html>)");
    ASSERT_TRUE(Pump([this] { return mLoads > 0; }));
    for (int i = 0; i < 396; ++i) {
        mView->EvaluateScript("Call(" + std::to_string(i) + ")");
        if (i == 100) mView->EvaluateScript("throw new Error('thrown by the host')");
    }
    std::optional<std::string> result;
    bool answered = false;
    mView->EvaluateScriptWithResult("JSON.stringify({scripts: window.scripts, calls: window.calls})",
                                    [&](std::optional<std::string> text) {
                                        result = std::move(text);
                                        answered = true;
                                    });
    ASSERT_TRUE(Pump([&] { return answered; }));
    ASSERT_TRUE(result.has_value());
    const auto got = nlohmann::json::parse(*result, nullptr, false);
    EXPECT_EQ(got.value("scripts", -1), 1) << *result;
    std::vector<int> expected(396);
    for (int i = 0; i < 396; ++i) expected[static_cast<std::size_t>(i)] = i;
    EXPECT_EQ(got.value("calls", std::vector<int>{}), expected);
}

TEST_F(WebKitView, NothingIsDeliveredAfterClose) {
    mView->LoadHtml(kPage);
    ASSERT_TRUE(Pump([this] { return mLoads > 0; }));
    mView->Close();
    EXPECT_EQ(mView->Widget(), nullptr);
    EXPECT_EQ(gtk_bin_get_child(GTK_BIN(mWindow)), nullptr);
    const std::size_t before = mMessages.size();
    mView->EvaluateScript("window.webkit.messageHandlers.callback.postMessage('late')");
    mView->LoadHtml(kPage);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    Pump([&] { return std::chrono::steady_clock::now() >= until; });
    EXPECT_EQ(mMessages.size(), before);
}

} // namespace
} // namespace hlv::platform
