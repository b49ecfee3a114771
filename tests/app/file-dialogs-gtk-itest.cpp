// The GTK file dialogs under a private X server, driven by real key presses: savePatch opens a
// save dialog modal to the editor's window, a typed name and Return write the patch, Escape
// cancels.
#include "platform/file-dialogs-gtk.h"
#include "platform/webview-webkit.h"
#include "presets/patch-document.h"
#include "tests/app/app-test-helpers.h"
#include "tests/plugin/preset-actions-fixture.h"

#include <gdk/gdkx.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>

namespace hlv {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Waits in the dialog's own main loop until a file chooser modal to `owner` is mapped, gives
// it the keyboard and types the keys.
struct Driver {
    GtkWindow* owner = nullptr;
    std::string display;
    std::vector<std::string> keys;
    bool typed = false;
    bool transient = false;
    bool done = false; // the timer source is gone
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);

    static gboolean Tick(gpointer self) {
        auto* driver = static_cast<Driver*>(self);
        driver->done = driver->Step();
        return driver->done ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
    }

    bool Step() {
        GList* windows = gtk_window_list_toplevels();
        GtkWidget* chooser = nullptr;
        for (GList* w = windows; w != nullptr; w = w->next) {
            if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_mapped(GTK_WIDGET(w->data)))
                chooser = GTK_WIDGET(w->data);
        }
        g_list_free(windows);
        if (chooser == nullptr) {
            if (std::chrono::steady_clock::now() < deadline) return false;
            return true; // the test fails on the reply; the dialog stays up only until ctest's time-out
        }
        transient = gtk_window_get_transient_for(GTK_WINDOW(chooser)) == owner;
        GdkWindow* window = gtk_widget_get_window(chooser);
        Display* x = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(window));
        XSetInputFocus(x, GDK_WINDOW_XID(window), RevertToParent, CurrentTime);
        XSync(x, False);
        typed = test::TypeKeys(display, keys);
        return true;
    }
};

class GtkFileDialogSmoke : public test::PresetActionsFixture {
protected:
    void SetUp() override {
        ASSERT_NE(test::GtkDisplay(), nullptr) << "no display";
        mWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(mWindow), 600, 400);
        gtk_widget_show_all(mWindow);
        f.Host().CloseEditor();
        f.Host().OpenEditor({{mWindow, 0}, &mDialogs});
    }
    void TearDown() override {
        f.Host().CloseEditor();
        if (mWindow != nullptr) gtk_widget_destroy(mWindow);
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }

    // Runs savePatch while the driver types `keys` into the dialog; returns the reply.
    json SaveTyping(std::vector<std::string> keys, Driver& driver) {
        driver.owner = GTK_WINDOW(mWindow);
        driver.display = test::GtkDisplay()->Display();
        driver.keys = std::move(keys);
        const guint source = g_timeout_add(100, Driver::Tick, &driver);
        const json reply = Reply(R"({"operation":"savePatch","defaultName":"Init"})");
        if (!driver.done) g_source_remove(source); // the driver never found the dialog
        return reply;
    }

    GtkWidget* mWindow = nullptr;
    platform::GtkFileDialogs mDialogs;
};


TEST_F(GtkFileDialogSmoke, ATypedNameAndReturnWriteThePatch) {
    Driver driver;
    const json reply = SaveTyping({"s", "m", "o", "k", "e", "Return"}, driver);
    EXPECT_TRUE(driver.typed);
    EXPECT_TRUE(driver.transient) << "modal over the editor's window";
    EXPECT_EQ(reply, json::parse(R"({"fileRef":{"name":"smoke","path":"smoke.hvp"},"operation":"savePatch","status":"ok"})"));
    ASSERT_TRUE(fs::exists(Root() / "smoke.hvp"));
    EXPECT_TRUE(HasPatchFormatAndKind(json::parse(test::ReadText(Root() / "smoke.hvp"), nullptr, false)));
}

TEST_F(GtkFileDialogSmoke, EscapeCancels) {
    Driver driver;
    const json reply = SaveTyping({"Escape"}, driver);
    EXPECT_TRUE(driver.typed);
    EXPECT_EQ(reply, json({{"operation", "savePatch"}, {"status", "cancelled"}}));
    EXPECT_TRUE(fs::is_empty(Root()));
}

// The page asks from inside WebKit's message handler: the dialog's nested main loop runs there,
// and the reply reaches the page once it closes.
TEST_F(GtkFileDialogSmoke, ASaveThePageAsksForOpensOverTheEditorAndIsAnswered) {
    constexpr const char* kPage = R"(<!doctype html><html><body><script>
      window.replies = [];
      function SAMFD(tag, n, b64) { if (tag === 203) window.replies.push(atob(b64)); }
      function SPVFD() {} function SCVFD() {} function SMMFD() {}
      window.webkit.messageHandlers.callback.postMessage(
        {msg: 'SAMFUI', msgTag: 202, ctrlTag: -1, data: btoa('{"operation":"savePatch","defaultName":"Web"}')});
    </script></body></html>)";
    f.Host().CloseEditor();
    platform::WebKitWebViewBackend web;
    gtk_container_add(GTK_CONTAINER(mWindow), web.Widget());
    gtk_widget_show_all(mWindow);
    f.Plugin().AttachWebView(&web, {{mWindow, 0}, &mDialogs});
    web.LoadHtml(kPage);
    Driver driver;
    driver.owner = GTK_WINDOW(mWindow);
    driver.display = test::GtkDisplay()->Display();
    driver.keys = {"Return"};
    const guint source = g_timeout_add(100, Driver::Tick, &driver);
    std::optional<std::string> replies;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline && (!replies || *replies == "[]")) {
        bool answered = false;
        web.EvaluateScriptWithResult("JSON.stringify(window.replies || [])", [&](const std::optional<std::string>& r) {
            replies = r;
            answered = true;
        });
        while (!answered && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, TRUE);
    }
    if (!driver.done) g_source_remove(source);
    f.Plugin().DetachWebView();
    EXPECT_TRUE(driver.transient);
    ASSERT_TRUE(replies.has_value());
    const json page = json::parse(*replies, nullptr, false);
    ASSERT_TRUE(page.is_array() && page.size() == 1) << *replies;
    EXPECT_EQ(json::parse(page[0].get<std::string>(), nullptr, false)["fileRef"],
              json({{"name", "Web"}, {"path", "Web.hvp"}}));
    EXPECT_TRUE(fs::exists(Root() / "Web.hvp"));
}

TEST_F(GtkFileDialogSmoke, TheBusyCursorCoversTheWindowWhileTheLibraryIsListed) {
    mDialogs.SetBusyCursor({mWindow, 0}, true);
    EXPECT_NE(gdk_window_get_cursor(gtk_widget_get_window(mWindow)), nullptr);
    mDialogs.SetBusyCursor({mWindow, 0}, false);
    EXPECT_EQ(gdk_window_get_cursor(gtk_widget_get_window(mWindow)), nullptr);
}

} // namespace
} // namespace hlv
