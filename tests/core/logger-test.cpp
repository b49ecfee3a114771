#include "core/logger.h"
#include "tests/support/temp-dir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace hlv {
namespace {

std::vector<std::string> ReadLines(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

const std::regex kStamp(R"(^\[\d\d:\d\d:\d\d\.\d\d\d\] )");

TEST(Logger, WritesStampedLinesAfterAnOpeningBanner) {
    test::TempDir dir;
    Logger log([&] { return dir.Path(); });
    log.Print("OnReset: sampleRate=%.1f", 48000.0);
    const auto lines = ReadLines(dir / kLogFileName);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(std::regex_search(lines[0], kStamp));
    EXPECT_NE(lines[0].find("] ===== Halvora logger opened (" + (dir / kLogFileName).string() + ") ====="),
              std::string::npos);
    EXPECT_TRUE(std::regex_search(lines[1], kStamp));
    EXPECT_EQ(lines[1].substr(15), "OnReset: sampleRate=48000.0");
}

// The module's logger outlives everything that may log at exit: here an exit handler that runs
// after the logger's own would have, as a host's idle thread or a late destructor does. Its line
// reached a closed file before (lost, and the stream's new buffer leaked, which the sanitizer
// build reports as a non-zero exit).
TEST(Logger, ALineLoggedAsTheProgramExitsStillReachesTheLog) {
    test::TempDir dir;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv("TMPDIR", dir.Path().c_str(), 1);
        std::atexit([] { HLV_LOG("as the program exits"); });
        HLV_LOG("while it runs"); // the logger comes into being after the exit handler
        std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const auto lines = ReadLines(dir / kLogFileName);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].substr(15), "while it runs");
    EXPECT_EQ(lines[2].substr(15), "as the program exits");
}

// Once closed (the module unloaded, the program ending), lines are still appended, each by a
// stream opened and closed for it, so no file stays open.
TEST(Logger, LinesAfterCloseAreAppendedWithNothingLeftOpen) {
    test::TempDir dir;
    Logger log([&] { return dir.Path(); });
    log.Print("before");
    log.Close();
    EXPECT_FALSE(log.IsOpen());
    log.Print("after %d", 1);
    log.Print("after %d", 2);
    EXPECT_FALSE(log.IsOpen());
    const auto lines = ReadLines(dir / kLogFileName);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1].substr(15), "before");
    EXPECT_EQ(lines[2].substr(15), "after 1");
    EXPECT_EQ(lines[3].substr(15), "after 2");
    EXPECT_TRUE(std::regex_search(lines[3], kStamp));
}

TEST(Logger, CutsLongMessagesAt1023Bytes) {
    struct Case {
        std::size_t length;
        std::size_t kept;
    };
    for (const Case c : {Case{10, 10}, Case{1023, 1023}, Case{1024, 1023}, Case{2000, 1023}}) {
        test::TempDir dir;
        Logger log([&] { return dir.Path(); });
        log.Print("%s", std::string(c.length, 'x').c_str());
        const auto lines = ReadLines(dir / kLogFileName);
        ASSERT_EQ(lines.size(), 2u) << c.length;
        EXPECT_EQ(lines[1].substr(15), std::string(c.kept, 'x')) << c.length;
    }
}

// A path is outside text: a newline in it must not start a line of its own (a line that could
// pass for another entry), so control characters show escaped and each entry stays one line.
// UTF-8 names (a Japanese file) stay as they are, and a listener sees what the file holds.
TEST(Logger, ControlCharactersInAMessageShowEscapedOnItsOneLine) {
    struct Case {
        const char* path;
        const char* shown;
    };
    const Case cases[] = {
        {"/tmp/a\n[12:00:00.000] OnReset: forged.hvp", "/tmp/a\\n[12:00:00.000] OnReset: forged.hvp"},
        {"/p/x\r\t\x1b[31m\x7f\x01y.hvp", "/p/x\\r\\t\\x1B[31m\\x7F\\x01y.hvp"},
        {"/p/\xE3\x83\x91\xE3\x83\x83\xE3\x83\x81.hvp", "/p/\xE3\x83\x91\xE3\x83\x83\xE3\x83\x81.hvp"}, // パッチ.hvp
        {"/p/\\n.hvp", "/p/\\n.hvp"},
        {"/p/end\n", "/p/end\\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        test::TempDir dir;
        Logger log([&] { return dir.Path(); });
        std::vector<std::string> heard;
        log.SetListener([&](const std::string& text) { heard.push_back(text); });
        log.Print("Save: wrote %s", c.path);
        log.Print("next");
        const auto lines = ReadLines(dir / kLogFileName);
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[1].substr(15), std::string("Save: wrote ") + c.shown);
        EXPECT_EQ(lines[2].substr(15), "next");
        ASSERT_EQ(heard.size(), 2u);
        EXPECT_EQ(heard[0], std::string("Save: wrote ") + c.shown);
    }
}

// The folder's own name is a path too: the opening banner stays one line.
TEST(Logger, TheOpeningBannerShowsAFolderNameEscaped) {
    test::TempDir dir;
    const std::filesystem::path folder = dir / "tmp\nx";
    std::filesystem::create_directories(folder);
    Logger log([&] { return folder; });
    log.Print("first");
    const auto lines = ReadLines(folder / kLogFileName);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("] ===== Halvora logger opened (" + (dir / "tmp\\nx" / kLogFileName).string() + ") ====="),
              std::string::npos)
        << lines[0];
    EXPECT_EQ(lines[1].substr(15), "first");
}

TEST(Logger, RotatesThePreviousRunsFile) {
    test::TempDir dir;
    {
        Logger first([&] { return dir.Path(); });
        first.Print("first run");
    }
    Logger second([&] { return dir.Path(); });
    second.Print("second run");
    const auto prev = ReadLines(dir / kPrevLogFileName);
    const auto cur = ReadLines(dir / kLogFileName);
    ASSERT_EQ(prev.size(), 2u);
    EXPECT_EQ(prev[1].substr(15), "first run");
    ASSERT_EQ(cur.size(), 2u);
    EXPECT_EQ(cur[1].substr(15), "second run");
}

TEST(Logger, DropsMessagesAndRetriesWhenTheFolderIsUnusable) {
    test::TempDir dir;
    std::filesystem::path folder = dir / "missing";
    Logger log([&] { return folder; });
    log.Print("lost");
    EXPECT_FALSE(log.IsOpen());
    std::filesystem::create_directories(folder);
    log.Print("kept");
    ASSERT_TRUE(log.IsOpen());
    const auto lines = ReadLines(folder / kLogFileName);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].substr(15), "kept");
}

TEST(Logger, LinesFromManyThreadsNeverInterleave) {
    test::TempDir dir;
    Logger log([&] { return dir.Path(); });
    constexpr int kThreads = 8;
    constexpr int kLines = 400;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&log, t] {
            const std::string body(100 + t * 10, static_cast<char>('a' + t));
            for (int i = 0; i < kLines; ++i) log.Print("T%d %04d %s", t, i, body.c_str());
        });
    }
    for (auto& th : threads) th.join();
    const auto lines = ReadLines(dir / kLogFileName);
    ASSERT_EQ(lines.size(), 1u + kThreads * kLines);
    const std::regex whole(R"(^\[\d\d:\d\d:\d\d\.\d\d\d\] T(\d) \d{4} ([a-h]+)$)");
    std::vector<int> perThread(kThreads, 0);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i], m, whole)) << lines[i];
        const int t = std::stoi(m[1]);
        EXPECT_EQ(m[2].str(), std::string(100 + t * 10, static_cast<char>('a' + t)));
        ++perThread[t];
    }
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(perThread[t], kLines);
}

} // namespace
} // namespace hlv
