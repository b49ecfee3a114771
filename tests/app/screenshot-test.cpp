// Screenshot files: the Screenshot window command's names (temporary folder, caption, local time,
// a count for later pictures of the same second, never one file over another), targets that
// are not regular files, refused without waiting on them, and targets tried before the program
// starts.
#include "app/screenshot.h"

#include "tests/support/fifo.h"
#include "tests/support/temp-dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include <sys/wait.h>
#include <unistd.h>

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
    int next = 1; // the count the next picture tries first
    for (int i = 0; i < 20; ++i) {
        const std::vector<unsigned char> png(16, static_cast<unsigned char>(i));
        fs::path path;
        std::string error;
        ASSERT_TRUE(WriteScreenshotCommandPng(dir.Path(), "Halvora", t, png, next, path, error)) << error;
        EXPECT_EQ(ScreenshotTestRead(path), std::string(png.begin(), png.end()));
        written.insert(path);
    }
    std::set<fs::path> expected;
    for (int copy = 2; copy <= 21; ++copy)
        expected.insert(ScreenshotCommandPath(dir.Path(), "Halvora", t, copy));
    EXPECT_EQ(written, expected);
    EXPECT_EQ(ScreenshotTestRead(ScreenshotCommandPath(dir.Path(), "Halvora", t)), "older");
    // Counting starts again from the plain name: each picture still passes over every file
    // there, and takes the first free name.
    next = 1;
    fs::path path;
    std::string error;
    ASSERT_TRUE(WriteScreenshotCommandPng(dir.Path(), "Halvora", t, {1}, next, path, error)) << error;
    EXPECT_EQ(path, ScreenshotCommandPath(dir.Path(), "Halvora", t, 22));
    EXPECT_EQ(next, 23);
}

// A thousand Screenshot commands and more answered by one frame, all within one second: every
// one of them gets a file (the count once stopped at a thousand names a second).
TEST(ScreenshotCommand, OverAThousandPicturesOfOneSecondAllGetFiles) {
    test::TempDir dir;
    const std::tm t = ScreenshotTestTime();
    constexpr int kPictures = 1005;
    const std::vector<unsigned char> png(8, 1);
    int next = 1;
    std::set<fs::path> written;
    for (int i = 0; i < kPictures; ++i) {
        fs::path path;
        std::string error;
        ASSERT_TRUE(WriteScreenshotCommandPng(dir.Path(), "Halvora", t, png, next, path, error))
            << i << ": " << error;
        written.insert(path);
    }
    EXPECT_EQ(written.size(), static_cast<std::size_t>(kPictures));
    EXPECT_TRUE(written.count(ScreenshotCommandPath(dir.Path(), "Halvora", t, kPictures)));
}

TEST(ScreenshotFile, TargetsThatAreNotRegularFilesAreRefusedWithoutWaiting) {
    test::TempDir dir;
    test::Fifo fifo(dir / "pipe.png");
    ASSERT_TRUE(fifo.Made());
    const std::vector<unsigned char> png(16, 7);
    struct Row {
        fs::path path;
        const char* error; // null when the file is written
    };
    const Row rows[] = {
        {fifo.Path(), "not a regular file"},
        {"/dev/full", "not a regular file"},
        {"/dev/null", "not a regular file"},
        {dir.Path(), "not a regular file"},
        {dir / "missing" / "shot.png", "cannot create the file: No such file or directory"},
        {dir / "shot.png", nullptr},
        {dir / "shot.png", nullptr}, // replaced
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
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

// Screenshot mode tries its file before it starts, as the picture will be written, so that a
// target it cannot write fails at once and not after the page's first render; the try leaves
// the folder and an existing file as they were.
TEST(ScreenshotFile, TargetsAreTriedBeforeTheProgramStarts) {
    test::TempDir dir;
    test::Fifo fifo(dir / "pipe.png");
    ASSERT_TRUE(fifo.Made());
    std::ofstream(dir / "picture.png") << "older";
    std::ofstream(dir / "file") << "a file, not a folder";
    const std::string longName(300, 'x');
    fs::path longPath = dir.Path();
    while (longPath.native().size() < 4300)
        longPath /= "deeper";
    struct Row {
        fs::path path;
        const char* error; // null when the target can be written
    };
    const Row rows[] = {
        {fifo.Path(), "not a regular file"},
        {"/dev/full", "not a regular file"},
        {dir.Path(), "not a regular file"},
        {dir / "missing" / "shot.png", "cannot create the file: No such file or directory"},
        {dir / "file" / "shot.png", "cannot create the file: Not a directory"},
        {longPath / "shot.png", "cannot create the file: File name too long"},
        {dir / (longName + ".png"), "cannot create the file: File name too long"},
        {dir / "shot.png", nullptr},
        {dir / "picture.png", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path.native().substr(0, 200));
        std::string error;
        bool usable = false;
        EXPECT_TRUE(
            test::ReturnsWithoutWaiting(fifo, [&] { usable = CheckScreenshotTarget(row.path, error); }));
        EXPECT_EQ(usable, row.error == nullptr) << error;
        EXPECT_EQ(error, row.error == nullptr ? "" : row.error);
    }
    EXPECT_FALSE(fs::exists(dir / "shot.png")) << "the file made to try is removed";
    EXPECT_EQ(ScreenshotTestRead(dir / "picture.png"), "older") << "an existing picture is not emptied";
    EXPECT_TRUE(fs::is_fifo(fifo.Path()));
}

// CheckScreenshotTarget as a user without root's right to write anywhere: the error text, empty
// when the target can be written.
std::string CheckedAsUser(const fs::path& path) {
    int out[2];
    if (::pipe(out) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        std::string error;
        const bool dropped = ::geteuid() != 0 || (::setgid(65534) == 0 && ::setuid(65534) == 0);
        if (!dropped)
            error = "could not become an ordinary user";
        else
            CheckScreenshotTarget(path, error);
        (void)!::write(out[1], error.data(), error.size());
        ::_exit(0);
    }
    ::close(out[1]);
    std::string error;
    char buf[256];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
        error.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    ::waitpid(child, nullptr, 0);
    return error;
}

// A read-only folder or file stops an ordinary user (root writes there all the same, and so
// would its picture): refused at once, as the picture would be.
TEST(ScreenshotFile, ReadOnlyFoldersAndFilesAreRefusedBeforeTheProgramStarts) {
    test::TempDir dir;
    fs::create_directories(dir / "open");
    fs::create_directories(dir / "read-only");
    std::ofstream(dir / "open" / "read-only.png") << "older";
    fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::others_exec);
    fs::permissions(dir / "open", fs::perms::all);
    fs::permissions(dir / "read-only",
                    fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(dir / "open" / "read-only.png", fs::perms::owner_read | fs::perms::others_read);
    EXPECT_EQ(CheckedAsUser(dir / "read-only" / "shot.png"), "cannot create the file: Permission denied");
    EXPECT_EQ(CheckedAsUser(dir / "open" / "read-only.png"), "cannot write the file: Permission denied");
    EXPECT_EQ(CheckedAsUser(dir / "open" / "shot.png"), "");
    EXPECT_FALSE(fs::exists(dir / "open" / "shot.png"));
    EXPECT_EQ(ScreenshotTestRead(dir / "open" / "read-only.png"), "older");
}

} // namespace
} // namespace hlv
