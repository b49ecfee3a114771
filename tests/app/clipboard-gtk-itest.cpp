// The GTK clipboard under a private X server, through tags 215-217 of the plug-in object:
// accented and Japanese texts make the round trip, an empty clipboard and one holding only a
// picture answer no bytes, a text over the limit answers no bytes, and every read is answered
// from the main loop, never inside the request.
#include "platform/clipboard-gtk.h"
#include "tests/app/app-test-helpers.h"
#include "tests/plugin/halvora-helpers.h"
#include "tests/plugin/page-messages.h"
#include "tests/support/log-capture.h"

#include "editor/web-protocol.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <optional>

namespace hlv {
namespace {

class GtkClipboardRoundTrip : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(test::GtkDisplay(), nullptr) << "no display";
        mView = &f.Host().OpenEditor({{}, nullptr, &mClipboard});
    }
    void TearDown() override {
        f.Host().CloseEditor();
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }

    // Asks for the clipboard's text and runs the main loop until the answer arrives (a minute at
    // most).
    std::optional<std::string> Read() {
        const auto answers = [this] { return test::PageMessages(*mView, kUiClipboardReadResult).size(); };
        const std::size_t before = answers();
        f.Tagged(kUiClipboardReadRequest, "");
        mAnsweredInsideRequest = answers() != before;
        test::RunMainLoopUntil([&] { return answers() != before; }, std::chrono::seconds(60));
        const auto all = test::PageMessages(*mView, kUiClipboardReadResult);
        if (all.size() == before) return std::nullopt;
        return all.back().payload;
    }

    GtkClipboard* Desktop() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

    test::HalvoraFixture f;
    platform::GtkTextClipboard mClipboard;
    platform::RecordingWebView* mView = nullptr;
    bool mAnsweredInsideRequest = false;
};

TEST_F(GtkClipboardRoundTrip, TextsComeBackAsTheyWereWritten) {
    const std::vector<std::string> texts = {"Caf\xC3\xA9 cr\xC3\xA8me br\xC3\xBBl\xC3\xA9\x65 \xE2\x80\x94 \xC3\x85ngstr\xC3\xB6m",
                                            "\xE9\x9F\xB3\xE8\x89\xB2\xE3\x81\xAE\xE8\xAA\xBF\xE6\x95\xB4 ENV-1",
                                            "{\n  \"format\": \"halvora-module\",\n  \"kind\": \"env\"\n}"};
    for (const std::string& text : texts) {
        EXPECT_TRUE(f.Tagged(kUiClipboardWrite, text));
        EXPECT_EQ(Read(), text);
        EXPECT_FALSE(mAnsweredInsideRequest);
        // Another program reading the desktop's clipboard sees the same text.
        gchar* seen = gtk_clipboard_wait_for_text(Desktop());
        ASSERT_NE(seen, nullptr);
        EXPECT_EQ(std::string(seen), text);
        g_free(seen);
    }
}

TEST_F(GtkClipboardRoundTrip, ClipboardsWithoutTextAnswerNoBytes) {
    f.Tagged(kUiClipboardWrite, "before");
    gtk_clipboard_clear(Desktop());
    EXPECT_EQ(Read(), "");
    GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4, 4);
    gdk_pixbuf_fill(picture, 0x336699ff);
    gtk_clipboard_set_image(Desktop(), picture);
    g_object_unref(picture);
    EXPECT_EQ(Read(), "");
    EXPECT_EQ(mView->Scripts().back(), "SAMFD(217, 0, '')");
}

TEST_F(GtkClipboardRoundTrip, ATextOverTheLimitAnswersNoBytesAndIsLogged) {
    const std::string big(platform::kClipboardTextLimit + 1, 'x');
    gtk_clipboard_set_text(Desktop(), big.data(), static_cast<gint>(big.size()));
    test::LogCapture log;
    EXPECT_EQ(Read(), "");
    EXPECT_TRUE(log.Has("OnMessage[ClipboardReadRequest]: answered empty (the clipboard holds 1048577 bytes, over "
                        "1048576)"));
}

TEST_F(GtkClipboardRoundTrip, TextThatIsNotUtf8IsNotWritten) {
    f.Tagged(kUiClipboardWrite, "kept");
    test::LogCapture log;
    f.Tagged(kUiClipboardWrite, std::string("\xC3(\xFF", 3));
    EXPECT_TRUE(log.Has("OnMessage[ClipboardWrite]: the clipboard refused 3 bytes"));
    EXPECT_EQ(Read(), "kept");
}

} // namespace
} // namespace hlv
