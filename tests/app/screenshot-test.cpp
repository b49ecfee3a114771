// Screenshot files: the Screenshot window command's names (temporary folder, caption, local
// time), and targets that are not regular files, refused without waiting on them.
#include "app/screenshot.h"

#include "tests/support/fifo.h"
#include "tests/support/temp-dir.h"

#include <gtest/gtest.h>

#include <fstream>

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
