// Two processes, one summary cache file: the second start reads no patch and leaves the
// cache file exactly as the first wrote it.
#include "tests/presets/library-fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>
#include <sys/wait.h>

namespace hlv {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Runs `hlv-library scan ROOT` in the current environment; its stdout as JSON.
json RunScan(const fs::path& root) {
    const std::string command = std::string("'") + HLV_LIBRARY_TOOL + "' scan '" + root.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return nullptr;
    std::string out;
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    const int status = ::pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return json::parse(out, nullptr, false);
}

TEST(LibraryTool, ASecondProcessReadsNoPatchAndLeavesTheCacheFileAlone) {
    test::FreshHome home;
    const fs::path root = home / "Documents" / "Halvora";
    test::WritePatch(root / "Bass" / "Deep.hvp", 0.0, 0.25, std::vector<std::string>{"Bass"});
    test::WritePatch(root / "Lead.hvp", 1.0, 0.5);
    test::WriteText(root / "Broken.hvp", "{");

    const json first = RunScan(root);
    ASSERT_TRUE(first.is_object()) << first.dump();
    EXPECT_EQ(first["filesRead"], 3);
    const fs::path cache = home / ".local" / "share" / "Halvora" / "preset-summary-cache.json";
    EXPECT_EQ(first["cache"], cache.string());
    const std::string bytes = test::ReadText(cache);
    struct stat before {};
    ASSERT_EQ(::stat(cache.c_str(), &before), 0);

    const json second = RunScan(root);
    ASSERT_TRUE(second.is_object()) << second.dump();
    EXPECT_EQ(second["filesRead"], 0);
    EXPECT_EQ(second["listing"], first["listing"]);
    EXPECT_EQ(second["listing"].size(), 3u);
    struct stat after {};
    ASSERT_EQ(::stat(cache.c_str(), &after), 0);
    EXPECT_EQ(test::ReadText(cache), bytes);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

    // A third start after one patch changed reads that one alone.
    test::WritePatch(root / "Lead.hvp", 0.0, 0.5);
    const json third = RunScan(root);
    EXPECT_EQ(third["filesRead"], 1);
}

} // namespace
} // namespace hlv
