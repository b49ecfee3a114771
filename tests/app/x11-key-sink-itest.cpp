// The key sink under a private X server: a forwarded key reaches the top-level window above
// the editor's window as a press or release of its key, with its modifiers; when that top-level
// is transient for a shown main window (a host's plug-in window), the main window.
#include "platform/x11-key-sink.h"
#include "tests/app/app-test-helpers.h"

// gtest before X11: X.h defines None, which gtest uses as a name.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <chrono>
#include <optional>
#include <thread>

namespace hlv {
namespace {

// A top-level window with an editor-like child, on a connection of the test's own.
class TestWindow {
  public:
    TestWindow() {
        mX = XOpenDisplay(nullptr);
        if (mX == nullptr) return;
        mTop = XCreateSimpleWindow(mX, DefaultRootWindow(mX), 0, 0, 300, 200, 0, 0, 0);
        mChild = XCreateSimpleWindow(mX, mTop, 10, 10, 100, 100, 0, 0, 0);
        XSelectInput(mX, mTop, KeyPressMask | KeyReleaseMask);
        XMapWindow(mX, mChild);
        XMapWindow(mX, mTop);
        XSync(mX, False);
    }
    ~TestWindow() {
        if (mX != nullptr) XCloseDisplay(mX);
    }
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    Window Child() const { return mChild; }
    Window Top() const { return mTop; }
    Display* X() const { return mX; }

    // The next key event on the top-level window (or `on`), waiting up to 3 s.
    std::optional<XKeyEvent> NextKey(Window on = 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < deadline) {
            XEvent event;
            if (XCheckWindowEvent(mX, on != 0 ? on : mTop, KeyPressMask | KeyReleaseMask, &event))
                return event.xkey;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return std::nullopt;
    }

  private:
    Display* mX = nullptr;
    Window mTop = 0;
    Window mChild = 0;
};

TEST(X11KeySink, ForwardedKeysReachTheTopLevelWindow) {
    ASSERT_NE(test::GtkDisplay(), nullptr) << "no display";
    TestWindow window;
    ASSERT_NE(window.X(), nullptr);
    platform::X11KeySink sink(window.Child());
    struct Case {
        platform::ForwardedKey key;
        int type;
        KeySym keysym;
        unsigned state;
    };
    const std::vector<Case> cases = {
        {{"keydown", "KeyQ"}, KeyPress, XK_q, 0},
        {{"keydown", "Space", 32, false, true}, KeyPress, XK_space, ShiftMask},
        {{"keyup", "KeyS", 83, false, false, true}, KeyRelease, XK_s, ControlMask},
        {{"keydown", "AltRight", 18, false, false, false, true}, KeyPress, XK_Alt_R, Mod1Mask},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(sink.Send(c.key)) << c.key.code;
        auto event = window.NextKey();
        ASSERT_TRUE(event.has_value()) << c.key.code;
        EXPECT_EQ(event->type, c.type) << c.key.code;
        EXPECT_EQ(event->window, window.Top()) << c.key.code;
        EXPECT_EQ(XLookupKeysym(&*event, 0), c.keysym) << c.key.code;
        EXPECT_EQ(event->state, c.state) << c.key.code;
        EXPECT_TRUE(event->send_event) << c.key.code;
    }
    // Keys without a keysym and other event types send nothing.
    EXPECT_FALSE(sink.Send({"keydown", "F25"}));
    EXPECT_FALSE(sink.Send({"keypress", "KeyQ"}));
    EXPECT_FALSE(window.NextKey().has_value());
}

TEST(X11KeySink, ForwardedKeysReachTheShownMainWindowTheTopLevelIsTransientFor) {
    ASSERT_NE(test::GtkDisplay(), nullptr) << "no display";
    TestWindow window;
    ASSERT_NE(window.X(), nullptr);
    Display* x = window.X();
    const Window main = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 300, 200, 0, 0, 0);
    XSelectInput(x, main, KeyPressMask | KeyReleaseMask);
    XSetTransientForHint(x, window.Top(), main);
    XSync(x, False);
    platform::X11KeySink sink(window.Child());
    // A main window the user cannot see (withdrawn, iconified) is not where the shortcuts are.
    ASSERT_TRUE(sink.Send({"keydown", "Space"}));
    auto event = window.NextKey();
    ASSERT_TRUE(event.has_value()) << "the top-level did not get the key";
    EXPECT_EQ(event->window, window.Top());
    XMapWindow(x, main);
    XSync(x, False);
    ASSERT_TRUE(sink.Send({"keydown", "Space"}));
    event = window.NextKey(main);
    ASSERT_TRUE(event.has_value()) << "the main window did not get the key";
    EXPECT_EQ(event->window, main);
    EXPECT_EQ(XLookupKeysym(&*event, 0), static_cast<KeySym>(XK_space));
    EXPECT_TRUE(event->send_event);
}

TEST(X11KeySink, AWindowThatIsGoneIsNoFault) {
    ASSERT_NE(test::GtkDisplay(), nullptr) << "no display";
    Window gone = 0;
    {
        TestWindow window;
        ASSERT_NE(window.X(), nullptr);
        gone = window.Child();
    }
    platform::X11KeySink sink(gone);
    EXPECT_FALSE(sink.Send({"keydown", "KeyQ"}));
}

} // namespace
} // namespace hlv
