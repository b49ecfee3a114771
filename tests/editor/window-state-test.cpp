// The editor size across restarts: reading window-state.json, clamping, the 400 ms save delay,
// the one-second watch after a page request, retries after a failed write, and the DPI scale.
#include "editor/window-state.h"
#include "tests/support/temp-dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace hlv {
namespace {

class WindowStateTest : public ::testing::Test {
  protected:
    std::filesystem::path File() const { return mDir / "window-state.json"; }
    WindowStateKeeper Keeper() {
        return WindowStateKeeper(File(), [this] { return mNow; });
    }
    void WriteFile(const std::string& text) { std::ofstream(File()) << text; }
    std::string Saved() const {
        std::ifstream in(File(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    test::TempDir mDir;
    std::int64_t mNow = 1000;
};

TEST_F(WindowStateTest, MissingFileGivesTheDefaultSize) {
    auto k = Keeper();
    k.Load();
    EXPECT_EQ(k.EditorSize(), Size(1180, 760));
    EXPECT_EQ(k.SavedSize(), Size(1180, 760));
}

TEST_F(WindowStateTest, LoadedSizesAreClampedOrRefused) {
    struct Case {
        const char* text;
        Size editor;
    };
    const Case cases[] = {
        {R"({"editorWidth": 1400, "editorHeight": 900})", {1400, 900}},
        {R"({"editorWidth": 500, "editorHeight": 200000})", {910, 100000}},
        {R"({"editorWidth": 1180.5, "editorHeight": 900})", {1180, 760}},
        {R"({"editorWidth": 99999999999, "editorHeight": -99999999999})", {100000, 650}},
        // Huge means as large as the screen allows: past the signed and the unsigned 64 bits.
        {R"({"editorWidth": 1400, "editorHeight": 18446744073709551615})", {1400, 100000}},
        {R"({"editorWidth": 9223372036854775808, "editorHeight": 900})", {100000, 900}},
        {R"({"editorWidth": 1400, "editorHeight": 99999999999999999999999})", {1400, 100000}},
        {R"({"editorWidth": -99999999999999999999999, "editorHeight": 900})", {910, 900}},
        {R"({"editorWidth": "1400", "editorHeight": 900})", {1180, 760}},
        {R"({"editorHeight": 900})", {1180, 760}},
        {R"([1400, 900])", {1180, 760}},
        {"not json", {1180, 760}},
    };
    for (const auto& c : cases) {
        WriteFile(c.text);
        auto k = Keeper();
        k.Load();
        EXPECT_EQ(k.EditorSize(), c.editor) << c.text;
    }
}

TEST_F(WindowStateTest, ASavedSizeTheScreenCannotHoldIsReadWithinIt) {
    struct Case {
        const char* text;
        kit::WindowSize screen;
        Size editor;
    };
    const Case cases[] = {
        {R"({"editorWidth": 30000, "editorHeight": 30000})", {1920, 1080}, {1920, 1080}},
        {R"({"editorWidth": 1400, "editorHeight": 900})", {1920, 1080}, {1400, 900}},
        {R"({"editorWidth": 1400, "editorHeight": 900})", {1280, 720}, {1280, 720}},
        // A screen below the minimum: the minimum holds.
        {R"({"editorWidth": 1400, "editorHeight": 900})", {800, 600}, {910, 650}},
        {R"({"editorWidth": 30000, "editorHeight": 30000})", {}, {30000, 30000}}, // screen unknown
        {R"({"editorWidth": 1400, "editorHeight": 18446744073709551615})", {1920, 1080}, {1400, 1080}},
    };
    for (const auto& c : cases) {
        WriteFile(c.text);
        auto k = Keeper();
        k.Load(c.screen);
        EXPECT_EQ(k.EditorSize(), c.editor) << c.text << " on " << c.screen.width << "x" << c.screen.height;
    }
}

// A screen that brings the saved size down shows it smaller and leaves it saved: the window
// given the smaller size stands for the file's, and a larger screen shows it again.
TEST_F(WindowStateTest, AScreenThatBringsTheSavedSizeDownLeavesItSaved) {
    WriteFile(R"({"editorWidth": 1400, "editorHeight": 900})");
    auto k = Keeper();
    k.Load({1280, 720});
    EXPECT_EQ(k.EditorSize(), Size(1280, 720));
    EXPECT_EQ(k.SavedSize(), Size(1400, 900));
    EXPECT_EQ(k.WantedSize(), Size(1400, 900));
    // A size the page asks for is the one wanted.
    k.SetEditorSize({1200, 700});
    EXPECT_EQ(k.WantedSize(), Size(1200, 700));
}

TEST_F(WindowStateTest, ASizeBelowTheMinimumIsKeptAtTheMinimum) {
    auto k = Keeper();
    k.Load();
    k.RecordPendingEditorSize({1, 1});
    k.SaveWindowState(true);
    EXPECT_EQ(Saved(), "{\n  \"editorHeight\": 650,\n  \"editorWidth\": 910\n}\n");
}

TEST_F(WindowStateTest, ThreeResizesWithin400MsWriteOnceWithTheLastSize) {
    auto k = Keeper();
    k.Load();
    for (int w : {1200, 1250, 1300}) {
        k.RecordPendingEditorSize({w, 800});
        mNow += 100;
        k.SaveWindowState(false);
        EXPECT_FALSE(std::filesystem::exists(File()));
    }
    mNow += 300; // 400 ms after the last change
    k.SaveWindowState(false);
    EXPECT_EQ(Saved(), "{\n  \"editorHeight\": 800,\n  \"editorWidth\": 1300\n}\n");
    EXPECT_FALSE(k.Pending());
    EXPECT_EQ(k.SavedSize(), Size(1300, 800));
}

TEST_F(WindowStateTest, ResizingBackToTheSavedSizeWritesNothing) {
    auto k = Keeper();
    k.Load();
    k.RecordPendingEditorSize({1300, 800});
    k.RecordPendingEditorSize({1180, 760});
    mNow += 500;
    k.SaveWindowState(false);
    EXPECT_FALSE(std::filesystem::exists(File()));
    EXPECT_FALSE(k.Pending());
}

TEST_F(WindowStateTest, SizesOfZeroAreNeverRecorded) {
    auto k = Keeper();
    k.Load();
    k.RecordPendingEditorSize({0, 800});
    k.RecordPendingEditorSize({1200, -1});
    EXPECT_FALSE(k.Pending());
}

TEST_F(WindowStateTest, FailedWriteStaysPendingAndIsRetriedASecondLater) {
    const auto blocked = mDir / "blocked";
    std::ofstream(blocked) << "a file where the folder should be";
    WindowStateKeeper k(blocked / "window-state.json", [this] { return mNow; });
    k.Load();
    k.RecordPendingEditorSize({1300, 800});
    mNow += 400;
    k.SaveWindowState(false);
    EXPECT_TRUE(k.Pending());
    std::filesystem::remove(blocked);
    mNow += 999;
    k.SaveWindowState(false);
    EXPECT_TRUE(k.Pending()); // not yet: the retry waits a full second
    mNow += 1;
    k.SaveWindowState(false);
    EXPECT_FALSE(k.Pending());
    EXPECT_TRUE(std::filesystem::exists(blocked / "window-state.json"));
}

TEST_F(WindowStateTest, WatchRecordsTheWindowSizeForOneSecond) {
    auto k = Keeper();
    k.Load();
    Size client{1300, 800};
    k.StartEditorSizeWatch();
    mNow += 500;
    k.PollEditorSize([&] { return std::optional<Size>(client); });
    EXPECT_TRUE(k.Pending());
    mNow += 400;
    k.SaveWindowState(false);
    client = {1400, 900};
    mNow += 101; // past the second
    k.PollEditorSize([&] { return std::optional<Size>(client); });
    EXPECT_FALSE(k.Watching());
    EXPECT_FALSE(k.Pending());
    EXPECT_EQ(k.SavedSize(), Size(1300, 800));
}

TEST_F(WindowStateTest, ClosingWritesAtOnce) {
    auto k = Keeper();
    k.Load();
    k.RecordPendingEditorSize({1200, 800});
    k.OnEditorClose(Size{1250, 820});
    EXPECT_EQ(Saved(), "{\n  \"editorHeight\": 820,\n  \"editorWidth\": 1250\n}\n");
}

TEST(EditorSize, ScaleConvertsPhysicalToLogicalByTruncation) {
    EXPECT_EQ(LogicalFromPhysical({1501, 1051}, 1.5), Size(1000, 700));
    EXPECT_EQ(LogicalFromPhysical({1500, 1050}, 1.5), Size(1000, 700));
    EXPECT_EQ(LogicalFromPhysical({1180, 760}, 1.0), Size(1180, 760));
    EXPECT_FALSE(LogicalFromPhysical({1, 700}, 2.0));
}

TEST(EditorSize, ClampsToTheLimitsOfTheToneView) {
    EXPECT_EQ(ConstrainEditorSize({2000, 600}, true), Size(2000, 1000));
    EXPECT_EQ(ConstrainEditorSize({2000, 600}, false), Size(2000, 650));
    EXPECT_EQ(ConstrainEditorSize({100, 200000}, false), Size(910, 100000));
}

} // namespace
} // namespace hlv
