// The editor's size inside a host's window: first attach at a scale, re-opens, pre-attach
// sizes, page requests, size constraints, the screen's bounds and room, and the window state,
// over a fake host window.
#include "editor/host-window-sizing.h"

#include "tests/support/log-capture.h"
#include "tests/support/temp-dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace hlv {
namespace {

// A host window whose size the test sets; it records resize requests and web-view bounds.
class FakeWindow : public kit::HostWindow {
public:
    kit::WindowSize client;
    double scale = 1.0;
    kit::ScreenRoom screen; // unknown unless a test sets it
    std::vector<std::pair<int, int>> requests;
    std::vector<std::pair<int, int>> bounds;
    bool followRequests = false; // a host that applies every request at once

    kit::WindowSize ClientSize() const override { return client; }
    double Scale() const override { return scale; }
    kit::ScreenRoom Screen() const override { return screen; }
    void RequestResize(int w, int h) override {
        requests.emplace_back(w, h);
        if (followRequests) client = {w, h};
    }
    void SetWebViewBounds(int w, int h) override { bounds.emplace_back(w, h); }
    platform::WebViewBackend* WebView() override { return nullptr; }
    const void* NativeHandle() const override { return this; }
};

constexpr EditorSizeLimits kLimits{910, 100000, 650, 100000};

int Near(double x) {
    return static_cast<int>(std::floor(x + 0.5));
}
constexpr EditorSizeLimits kExpanded{910, 100000, 1000, 100000};

class Sizing : public ::testing::Test {
protected:
    Sizing() : mKeeper(mDir / "window-state.json", [this] { return mNow; }) {}
    HostWindowSizing Make(bool effect = false) {
        return HostWindowSizing(effect ? HostSizingProfile::Effect() : HostSizingProfile::Instrument(),
                                effect ? nullptr : &mKeeper, [this] { return mNow; });
    }
    // Opens in the window at its scale and lets the first poll run.
    void OpenAt(HostWindowSizing& s, int w, int h, double scale) {
        mWindow.client = {w, h};
        mWindow.scale = scale;
        s.Open(&mWindow);
        s.PollHostWindow();
    }

    test::TempDir mDir;
    std::int64_t mNow = 1000;
    WindowStateKeeper mKeeper;
    FakeWindow mWindow;
};

TEST_F(Sizing, FirstAttachAtOneAndAHalfCorrectsEveryUnscaledOffer) {
    struct Case {
        kit::WindowSize offer;
        bool corrected;
    };
    const Case cases[] = {
        {{1180, 760}, true},   // the default taken as physical
        {{1183, 757}, true},   // within 4 pixels
        {{1365, 975}, true},   // the minimum x 1.5
        {{1200, 900}, true},   // 800 x 600 logical: below the minimum
        {{1770, 1140}, false}, // the host scaled the default itself
        {{1500, 1050}, false}, // a size of its own, above the minimum
    };
    for (const auto& c : cases) {
        auto s = Make();
        mWindow = FakeWindow{};
        OpenAt(s, c.offer.width, c.offer.height, 1.5);
        if (c.corrected) {
            ASSERT_EQ(mWindow.requests.size(), 1u) << c.offer.width;
            EXPECT_EQ(mWindow.requests[0], std::make_pair(1770, 1140));
            EXPECT_EQ(s.EditorSize(), (kit::WindowSize{1770, 1140}));
        } else {
            EXPECT_TRUE(mWindow.requests.empty()) << c.offer.width;
            EXPECT_EQ(s.StoredLogicalSize(), Size(c.offer.width * 2 / 3, c.offer.height * 2 / 3));
            EXPECT_EQ(mWindow.bounds.back(), std::make_pair(c.offer.width * 2 / 3, c.offer.height * 2 / 3));
        }
    }
}

TEST_F(Sizing, TheCorrectedSizeSettlesAsTheDefaultLogicalSize) {
    auto s = Make();
    mWindow.followRequests = true;
    OpenAt(s, 1180, 760, 1.5);
    s.PollHostWindow(); // the host applied 1770 x 1140
    EXPECT_EQ(mWindow.requests.size(), 1u);
    EXPECT_EQ(s.StoredLogicalSize(), Size(1180, 760));
    EXPECT_EQ(s.EditorSize(), (kit::WindowSize{1770, 1140}));
    EXPECT_EQ(mWindow.bounds.back(), std::make_pair(1180, 760));
    s.PollHostWindow(); // nothing changed: nothing handled
    EXPECT_EQ(mWindow.bounds.size(), 1u);
}

TEST_F(Sizing, ReopenAfterAPageChoiceAsksForItAgainAndOnceMoreAfterLoading) {
    auto s = Make();
    OpenAt(s, 1300, 800, 1.25);
    s.ResizeEditor(1300, 800, kLimits);
    s.Close();
    mWindow.requests.clear();
    OpenAt(s, 1300, 800, 1.25);
    ASSERT_EQ(mWindow.requests.size(), 1u);
    EXPECT_EQ(mWindow.requests[0], std::make_pair(1625, 1000));
    EXPECT_TRUE(s.DeferredResizePending());
    s.RunDeferredResize();
    ASSERT_EQ(mWindow.requests.size(), 2u);
    EXPECT_EQ(mWindow.requests[1], std::make_pair(1625, 1000));
    EXPECT_FALSE(s.DeferredResizePending());
}

TEST_F(Sizing, PreAttachDefaultAtOneAndAHalfOnAScaleOneWindowReturnsToTheStoredSize) {
    auto s = Make();
    s.OnStateRestored();
    s.OnParentWindowResize(1772, 1138); // no window yet: only noted
    EXPECT_TRUE(mWindow.requests.empty());
    OpenAt(s, 1772, 1138, 1.0);
    ASSERT_EQ(mWindow.requests.size(), 1u);
    EXPECT_EQ(mWindow.requests[0], std::make_pair(1180, 760));
}

TEST_F(Sizing, AtScaleOneAClientNearTheScaledDefaultIsCorrected) {
    const std::pair<kit::WindowSize, bool> cases[] = {
        {{1790, 1160}, true}, {{1794, 1164}, true}, {{1795, 1140}, false}, {{1180, 760}, false}};
    for (const auto& [client, corrected] : cases) {
        auto s = Make();
        mWindow = FakeWindow{};
        OpenAt(s, client.width, client.height, 1.0);
        EXPECT_EQ(mWindow.requests.size(), corrected ? 1u : 0u) << client.width;
    }
}

TEST_F(Sizing, PageRequestsAreClampedAndSentInPhysicalPixels) {
    struct Case {
        Size ask;
        double scale;
        EditorSizeLimits limits;
        Size logical;
        std::pair<int, int> toHost;
    };
    const Case cases[] = {
        {{1000, 700}, 1.5, kLimits, {1000, 700}, {1500, 1050}},
        {{2000, 600}, 1.0, kExpanded, {2000, 1000}, {2000, 1000}},
        {{100, 100}, 1.25, kLimits, {910, 650}, {1138, 813}},
    };
    for (const auto& c : cases) {
        auto s = Make();
        mWindow = FakeWindow{};
        OpenAt(s, 1500, 1000, c.scale);
        mWindow.requests.clear();
        s.ResizeEditor(c.ask.first, c.ask.second, c.limits);
        EXPECT_EQ(s.StoredLogicalSize(), c.logical);
        EXPECT_TRUE(s.UserResized());
        ASSERT_EQ(mWindow.requests.size(), 1u);
        EXPECT_EQ(mWindow.requests[0], c.toHost);
    }
}

TEST_F(Sizing, ARequestForTheCurrentSizeAsksNothing) {
    auto s = Make();
    OpenAt(s, 1770, 1140, 1.5);
    mWindow.requests.clear();
    s.ResizeEditor(1180, 760, kLimits);
    EXPECT_TRUE(mWindow.requests.empty());
}

TEST_F(Sizing, ConstraintsArePhysicalAtAScaleAndLogicalOtherwise) {
    auto s = Make();
    int w = 100, h = 100;
    EXPECT_FALSE(s.Constrain(w, h, kLimits));
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(910, 650));
    OpenAt(s, 1770, 1140, 1.5);
    w = 100, h = 100;
    EXPECT_FALSE(s.Constrain(w, h, kExpanded));
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(1365, 1500));
    w = 1770, h = 1140;
    EXPECT_TRUE(s.Constrain(w, h, kLimits));
}

// A screen of 1920 x 1080 physical pixels.
constexpr kit::ScreenRoom kFullHd{{1920, 1080}, {1920, 1026}};

TEST_F(Sizing, AHostWindowTheScreenCannotHoldIsDrawnAtTheScreensSizeAndNeitherItNorOneBelowTheMinimumIsKept) {
    struct Case {
        kit::WindowSize client; // physical
        double scale;
        std::pair<int, int> drawn; // logical
        kit::WindowSize editor;    // what the host is told of the view: physical
        Size kept;                 // logical
    };
    const Case cases[] = {
        {{30000, 30000}, 1.0, {1920, 1080}, {1920, 1080}, {1920, 1080}},
        {{30000, 30000}, 1.5, {1280, 720}, {1920, 1080}, {1280, 720}},
        {{2400, 900}, 1.0, {1920, 900}, {1920, 900}, {1920, 900}},
        {{1, 1}, 1.0, {1, 1}, {1, 1}, {910, 650}},
        {{600, 400}, 1.5, {400, 266}, {600, 400}, {910, 650}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.client.width) + "x" + std::to_string(c.client.height) + " at " +
                     std::to_string(c.scale));
        std::filesystem::remove(mDir / "window-state.json");
        WindowStateKeeper keeper(mDir / "window-state.json", [this] { return mNow; });
        HostWindowSizing s(HostSizingProfile::Instrument(), &keeper);
        mWindow = FakeWindow{};
        mWindow.screen = kFullHd;
        OpenAt(s, Near(1180 * c.scale), Near(760 * c.scale), c.scale);
        mWindow.client = c.client;
        s.PollHostWindow();
        EXPECT_EQ(mWindow.bounds.back(), c.drawn);
        EXPECT_EQ(s.EditorSize(), c.editor);
        EXPECT_EQ(s.StoredLogicalSize(), c.kept);
        s.Close();
        EXPECT_EQ(s.EditorSize(), (kit::WindowSize{c.kept.first, c.kept.second})); // the next editor's size
        WindowStateKeeper next(mDir / "window-state.json");
        ASSERT_TRUE(next.Load());
        EXPECT_EQ(next.EditorSize(), c.kept);
    }
}

TEST_F(Sizing, RequestsConstraintsAndRestoredSizesStayWithinTheScreen) {
    mWindow.screen = kFullHd;
    // The default at 1.5 (1770 x 1140) is taller than this screen: the first attach's correction
    // asks for no more than it holds.
    {
        auto s = Make();
        OpenAt(s, 1180, 760, 1.5);
        ASSERT_EQ(mWindow.requests.size(), 1u);
        EXPECT_EQ(mWindow.requests[0], std::make_pair(1770, 1080));
        mWindow.requests.clear();
    }
    // The host asks what it may give, in physical pixels.
    for (const double scale : {1.0, 1.5}) {
        auto s = Make();
        OpenAt(s, Near(1180 * scale), Near(760 * scale), scale);
        int w = 30000, h = 30000;
        EXPECT_FALSE(s.Constrain(w, h, kLimits));
        EXPECT_EQ(std::make_pair(w, h), std::make_pair(1920, 1080)) << scale;
        w = 1, h = 1;
        s.Constrain(w, h, kLimits);
        EXPECT_EQ(std::make_pair(w, h), std::make_pair(Near(910 * scale), Near(650 * scale))) << scale;
    }
    // The page asks for more than the screen holds: at 1.5 the screen is 1280 x 720 logical.
    {
        auto s = Make();
        OpenAt(s, 1770, 1140, 1.5);
        mWindow.requests.clear();
        s.ResizeEditor(3000, 2000, kLimits);
        EXPECT_EQ(s.StoredLogicalSize(), Size(1280, 720));
        ASSERT_EQ(mWindow.requests.size(), 1u);
        EXPECT_EQ(mWindow.requests[0], std::make_pair(1920, 1080));
    }
    // A size kept on a larger screen is read within the desktop's screen, which bounds what the
    // host is offered before it has a window; then it opens within the window's screen.
    std::ofstream(mDir / "window-state.json") << R"({"editorWidth": 30000, "editorHeight": 30000})";
    {
        auto s = Make();
        s.LoadWindowState({2560, 1440});
        EXPECT_EQ(s.StoredLogicalSize(), Size(2560, 1440));
        EXPECT_EQ(s.EditorSize(), (kit::WindowSize{2560, 1440}));
        int w = 30000, h = 1;
        EXPECT_FALSE(s.Constrain(w, h, kLimits));
        EXPECT_EQ(std::make_pair(w, h), std::make_pair(2560, 650));
    }
    test::LogCapture log;
    auto s = Make();
    s.LoadWindowState();
    mWindow.requests.clear();
    OpenAt(s, 1920, 1080, 1.0);
    EXPECT_EQ(s.StoredLogicalSize(), Size(1920, 1080));
    EXPECT_TRUE(mWindow.requests.empty());
    EXPECT_TRUE(log.Has("OpenWindow: the editor size 30000x30000 is brought within the screen (1920x1080 phys): "
                        "1920x1080"));
}

// A screen below the editor's minimum brings every size down to what it holds; nobody chose
// that size: the size kept stays, and the next instance on a large screen opens at it.
TEST_F(Sizing, ASizeOnlyTheScreenForcedIsNotKept) {
    constexpr kit::ScreenRoom kTiny{{320, 200}, {320, 180}};
    struct Case {
        const char* file; // the window state before; null: none
        double scale;
        Size next; // the next instance's size on a large screen
    };
    const Case cases[] = {
        {nullptr, 1.0, {1180, 760}},
        {nullptr, 1.5, {1180, 760}},
        {R"({"editorWidth": 1300, "editorHeight": 900})", 1.0, {1300, 900}},
        {R"({"editorWidth": 1300, "editorHeight": 900})", 1.5, {1300, 900}},
    };
    const auto file = mDir / "window-state.json";
    const auto text = [&] {
        std::ifstream in(file);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file != nullptr ? c.file : "no file") + " at " + std::to_string(c.scale));
        std::filesystem::remove(file);
        if (c.file != nullptr) std::ofstream(file) << c.file;
        const std::string before = text();
        {
            WindowStateKeeper keeper(file, [this] { return mNow; });
            HostWindowSizing s(HostSizingProfile::Instrument(), &keeper, [this] { return mNow; });
            s.LoadWindowState(kTiny.screen);
            const kit::WindowSize offered = s.EditorSize();
            EXPECT_EQ(offered, (kit::WindowSize{910, 650}));
            mWindow = FakeWindow{};
            mWindow.screen = kTiny;
            mWindow.followRequests = true;
            // The host sizes its window as offered (at 1.5, as physical pixels first).
            OpenAt(s, offered.width, offered.height, c.scale);
            s.PollHostWindow();
            for (int tick = 0; tick < 60; ++tick) {
                mNow += 20;
                s.PollHostWindow();
                s.PollEditorSize();
                s.SaveWindowState(false);
            }
            s.Close();
        }
        EXPECT_EQ(text(), before);
        WindowStateKeeper keeper(file);
        HostWindowSizing next(HostSizingProfile::Instrument(), &keeper);
        next.LoadWindowState({2560, 1440});
        EXPECT_EQ(next.EditorSize(), (kit::WindowSize{c.next.first, c.next.second}));
    }
}

// Expanded tones need an editor 1000 high. A restored or copied state that shows them opens its
// editor that tall where the screen has room for it (as the page decides whether to show them),
// asking a host that made its window shorter; that height is not kept as the user's size.
TEST_F(Sizing, ARestoredStateWithExpandedTonesOpensAsTallAsTheyNeed) {
    constexpr kit::ScreenRoom kTall{{3840, 2160}, {3840, 2100}};
    constexpr kit::ScreenRoom kShort{{1920, 960}, {1920, 906}};
    struct Case {
        kit::ScreenRoom screen;
        double scale;
        kit::WindowSize offered; // before a window: the desktop's screen stands for the room
        kit::WindowSize window;  // what the host makes
        std::vector<std::pair<int, int>> asked;
        std::pair<int, int> drawn; // logical
    };
    const Case cases[] = {
        {kFullHd, 1.0, {1180, 1000}, {1180, 1000}, {}, {1180, 1000}},
        {kFullHd, 1.0, {1180, 1000}, {1180, 760}, {{1180, 1000}}, {1180, 1000}}, // a host keeping its own size
        {kTall, 1.5, {1180, 1000}, {1180, 1000}, {{1770, 1500}}, {1180, 1000}},  // taken as physical
        {kTall, 1.5, {1180, 1000}, {1770, 1500}, {}, {1180, 1000}},
        {kShort, 1.0, {1180, 760}, {1180, 760}, {}, {1180, 760}}, // no room: the page collapses them
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.window.width) + "x" + std::to_string(c.window.height) + " at " +
                     std::to_string(c.scale) + " on a screen " + std::to_string(c.screen.screen.height) + " high");
        std::filesystem::remove(mDir / "window-state.json");
        WindowStateKeeper keeper(mDir / "window-state.json", [this] { return mNow; });
        HostWindowSizing s(HostSizingProfile::Instrument(), &keeper, [this] { return mNow; });
        s.LoadWindowState(c.screen.screen);
        s.OnStateRestored();
        s.SetContentMinimumHeight(1000);
        EXPECT_EQ(s.EditorSize(), c.offered);
        mWindow = FakeWindow{};
        mWindow.screen = c.screen;
        mWindow.followRequests = true;
        OpenAt(s, c.window.width, c.window.height, c.scale);
        for (int tick = 0; tick < 60; ++tick) {
            mNow += 20;
            s.PollHostWindow();
            s.PollEditorSize();
            s.SaveWindowState(false);
        }
        EXPECT_EQ(mWindow.requests, c.asked);
        ASSERT_FALSE(mWindow.bounds.empty());
        EXPECT_EQ(mWindow.bounds.back(), c.drawn);
        s.Close();
        EXPECT_FALSE(std::filesystem::exists(mDir / "window-state.json"));
        EXPECT_EQ(s.StoredLogicalSize(), Size(1180, 760));
    }
}

// The same state restored into an open editor (a preset, an undo): the window grows once the
// restore is through. One restored with the tones collapsed leaves the window as it is.
TEST_F(Sizing, AStateWithExpandedTonesRestoredIntoAnOpenEditorGrowsIt) {
    auto s = Make();
    mWindow.screen = kFullHd;
    mWindow.followRequests = true;
    OpenAt(s, 1180, 760, 1.0);
    s.OnStateRestored();
    s.SetContentMinimumHeight(1000);
    EXPECT_TRUE(mWindow.requests.empty());
    s.PollHostWindow();
    EXPECT_EQ(mWindow.requests, (std::vector<std::pair<int, int>>{{1180, 1000}}));
    s.PollHostWindow();
    EXPECT_EQ(mWindow.bounds.back(), std::make_pair(1180, 1000));
    s.OnStateRestored();
    s.SetContentMinimumHeight(650);
    s.PollHostWindow();
    EXPECT_EQ(mWindow.requests.size(), 1u);
    s.Close();
    EXPECT_FALSE(std::filesystem::exists(mDir / "window-state.json"));
}

TEST_F(Sizing, TheRoomIsTheTallestLogicalEditorTheScreenHolds) {
    auto s = Make();
    EXPECT_EQ(s.RoomHeight(), 0); // no window
    mWindow.screen = kFullHd;
    for (const auto& [scale, room] : {std::pair{1.0, 1026}, std::pair{1.5, 684}, std::pair{1.25, 820}}) {
        OpenAt(s, 1180, 760, scale);
        EXPECT_EQ(s.RoomHeight(), room) << scale;
        s.Close();
    }
    mWindow.screen = {};
    OpenAt(s, 1180, 760, 1.0);
    EXPECT_EQ(s.RoomHeight(), 0); // a screen the window cannot tell
}

TEST_F(Sizing, TheEffectKeepsItsFixedSizeAndNoWindowState) {
    auto s = Make(true);
    mWindow.followRequests = true;
    OpenAt(s, 900, 200, 1.5);
    ASSERT_EQ(mWindow.requests.size(), 1u);
    EXPECT_EQ(mWindow.requests[0], std::make_pair(1350, 300));
    s.PollHostWindow();
    s.ResizeEditor(1200, 800, {900, 900, 200, 200});
    EXPECT_EQ(s.StoredLogicalSize(), Size(900, 200));
    EXPECT_EQ(mWindow.requests.size(), 1u); // 1350 x 300 already
    int w = 2000, h = 2000;
    s.Constrain(w, h, {900, 900, 200, 200});
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(1350, 300));
    s.Close();
    EXPECT_FALSE(std::filesystem::exists(mDir / "window-state.json"));
}

// An X host applies a resize after the request returns: ticks that poll its window meanwhile see
// the old size, which is neither recorded nor kept for the next open, for either variant.
TEST_F(Sizing, PollsBeforeTheHostAppliedACorrectionRecordNothing) {
    struct Case {
        bool effect;
        kit::WindowSize offer, corrected;
        Size logical;
    };
    const Case cases[] = {
        {false, {1180, 760}, {1770, 1140}, {1180, 760}},
        {true, {900, 200}, {1350, 300}, {900, 200}},
    };
    for (const auto& c : cases) {
        auto s = Make(c.effect);
        mWindow = FakeWindow{};
        for (int open = 0; open < 3; ++open) {
            OpenAt(s, c.offer.width, c.offer.height, 1.5);
            ASSERT_FALSE(mWindow.requests.empty()) << "open " << open;
            EXPECT_EQ(mWindow.requests.back(), std::make_pair(c.corrected.width, c.corrected.height));
            s.PollHostWindow(); // the host has not applied it yet
            s.PollHostWindow();
            EXPECT_TRUE(mWindow.bounds.empty()) << "open " << open << ": the old size was handled";
            mWindow.client = c.corrected; // now it has
            s.PollHostWindow();
            EXPECT_EQ(s.StoredLogicalSize(), c.logical) << "open " << open;
            ASSERT_FALSE(mWindow.bounds.empty());
            EXPECT_EQ(mWindow.bounds.back(), std::make_pair(c.logical.first, c.logical.second));
            s.Close();
            mWindow.bounds.clear();
        }
    }
}

TEST_F(Sizing, AHostThatKeepsItsSizeHasItHandledOnceThePatienceIsOver) {
    auto s = Make();
    OpenAt(s, 1180, 760, 1.5);
    ASSERT_EQ(mWindow.requests.size(), 1u);
    mNow += HostWindowSizing::kHostResizePatienceMs - 1;
    s.PollHostWindow();
    EXPECT_TRUE(mWindow.bounds.empty());
    mNow += 1;
    s.PollHostWindow();
    ASSERT_EQ(mWindow.bounds.size(), 1u);
    EXPECT_EQ(mWindow.bounds.back(), std::make_pair(786, 506));
    s.PollHostWindow();
    EXPECT_EQ(mWindow.bounds.size(), 1u);
}

TEST_F(Sizing, AFixedSizeEditorKeepsItsSizeInAnyWindow) {
    auto s = Make(true);
    OpenAt(s, 1350, 300, 1.5);
    mWindow.client = {600, 133};
    s.PollHostWindow();
    EXPECT_EQ(s.StoredLogicalSize(), Size(900, 200));
    s.Close();
    EXPECT_EQ(s.EditorSize(), (kit::WindowSize{900, 200}));
}

TEST_F(Sizing, TheUsersSizeIsSavedOnCloseAndSeedsTheNextInstance) {
    {
        auto s = Make();
        mWindow.followRequests = true;
        OpenAt(s, 1770, 1140, 1.5);
        s.ResizeEditor(1300, 900, kLimits);
        s.PollHostWindow();
        s.Close();
    }
    std::ifstream in(mDir / "window-state.json");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "{\n  \"editorHeight\": 900,\n  \"editorWidth\": 1300\n}\n");
    auto next = Make();
    next.LoadWindowState();
    EXPECT_EQ(next.StoredLogicalSize(), Size(1300, 900));
    EXPECT_TRUE(next.UserResized());
    next.OnStateRestored();
    EXPECT_EQ(next.StoredLogicalSize(), Size(1180, 760));
    EXPECT_FALSE(next.UserResized());
}

TEST_F(Sizing, EmptyClientsAndPreAttachSizesAreIgnoredWithTheirLogLines) {
    test::LogCapture log;
    auto s = Make();
    s.OnParentWindowResize(0, 0);
    mWindow.client = {0, 0};
    s.Open(&mWindow);
    s.OnParentWindowResize(10, 10);
    EXPECT_TRUE(mWindow.bounds.empty());
    EXPECT_TRUE(log.Has("OnParentWindowResize[VST3]: ignoring pre-attach resize 0x0"));
    EXPECT_TRUE(log.Has("OnParentWindowResize: ignoring empty client=0x0"));
}

} // namespace
} // namespace hlv
