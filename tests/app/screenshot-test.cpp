// Screenshot files: the Screenshot window command's names (temporary folder, caption, local time,
// a count for later pictures of the same second, never one file over another), and targets that
// are not regular files, refused without waiting on them.
#include "app/screenshot.h"

#include "tests/support/fifo.h"
#include "tests/support/temp-dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace hlv {
namespace {

namespace fs = std::filesystem;

std::tm ScreenshotTestTime() {
    std::tm t{};
    t.tm_year = 2025 - 1900;
    t.tm_mon = 2; // March
    t.tm_mday = 7;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 3;
    return t;
}

std::string ScreenshotTestRead(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(ScreenshotCommand, FileNameIsCaptionAndLocalTimeInTheTemporaryFolder) {
    const std::tm t = ScreenshotTestTime();
    EXPECT_EQ(ScreenshotCommandPath("/tmp/x", "Halvora", t), "/tmp/x/Halvora_screenshot_20250307_090503.png");
    EXPECT_EQ(ScreenshotCommandPath("/run/user/0", "Halvora FX", t),
              "/run/user/0/Halvora FX_screenshot_20250307_090503.png");
    EXPECT_EQ(ScreenshotCommandPath("/tmp/x", "Halvora", t, 2),
              "/tmp/x/Halvora_screenshot_20250307_090503_2.png");
}

TEST(ScreenshotCommand, PicturesOfOneSecondEachGetAFileOfTheirOwn) {
    test::TempDir dir;
    const std::tm t = ScreenshotTestTime();
    // A picture already there under the plain name (an earlier run's) stays as it is.
    std::ofstream(ScreenshotCommandPath(dir.Path(), "Halvora", t)) << "older";
    std::set<fs::path> written;
    for (int i = 0; i < 20; ++i) {
        const std::vector<unsigned char> png(16, static_cast<unsigned char>(i));
        fs::path path;
        std::string error;
        ASSERT_TRUE(WriteScreenshotCommandPng(dir.Path(), "Halvora", t, png, path, error)) << error;
        EXPECT_EQ(ScreenshotTestRead(path), std::string(png.begin(), png.end()));
        written.insert(path);
    }
    std::set<fs::path> expected;
    for (int copy = 2; copy <= 21; ++copy)
        expected.insert(ScreenshotCommandPath(dir.Path(), "Halvora", t, copy));
    EXPECT_EQ(written, expected);
    EXPECT_EQ(ScreenshotTestRead(ScreenshotCommandPath(dir.Path(), "Halvora", t)), "older");
}

TEST(ScreenshotFile, TargetsThatAreNotRegularFilesAreRefusedWithoutWaiting) {
    test::TempDir dir;
    test::Fifo fifo(dir / "pipe.png");
    ASSERT_TRUE(fifo.Made());
    const std::vector<unsigned char> png(16, 7);
    struct Row {
        fs::path path;
        const char* error; // null when the file is written
        bool usable;       // taken by screenshot mode at start (a missing folder fails only later)
    };
    const Row rows[] = {
        {fifo.Path(), "not a regular file", false},
        {"/dev/full", "not a regular file", false},
        {"/dev/null", "not a regular file", false},
        {dir.Path(), "not a regular file", false},
        {dir / "missing" / "shot.png", "cannot create the file: No such file or directory", true},
        {dir / "shot.png", nullptr, true},
        {dir / "shot.png", nullptr, true}, // replaced
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        std::string usableError;
        EXPECT_EQ(ScreenshotTargetUsable(row.path, usableError), row.usable) << usableError;
        std::string error;
        bool written = false;
        EXPECT_TRUE(
            test::ReturnsWithoutWaiting(fifo, [&] { written = WritePngFile(row.path, png, false, error); }));
        EXPECT_EQ(written, row.error == nullptr);
        EXPECT_EQ(error, row.error == nullptr ? "" : row.error);
    }
    EXPECT_TRUE(fs::is_fifo(fifo.Path()));
    EXPECT_EQ(ScreenshotTestRead(dir / "shot.png"), std::string(png.begin(), png.end()));
    std::string error;
    EXPECT_FALSE(WritePngFile(dir / "shot.png", png, true, error));
    EXPECT_EQ(error, "the file exists");
}

} // namespace
} // namespace hlv
