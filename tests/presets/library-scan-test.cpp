/*
 * Tests how the library scan finds patch files and how the listing built from them reads.
 * ScanPresetFolders walks folders breadth first through links, returns entries with relative
 * paths, and counts what it left out in a LibraryScanReport. BuildLibraryListing turns those
 * entries into sorted JSON entries with summaries, using a PresetSummaryCache backed by a file and
 * a set of factory paths, and records reads in LibraryScanStats. Each test builds its own tree in
 * temporary folders; some change permissions, times or capabilities in a child process.
 */
#include "presets/library-scan.h"

#include "core/files.h"
#include "core/logger.h"
#include "presets/patch-document.h"
#include "presets/patch-tags.h"
#include "tests/presets/library-fixture.h"
#include "tests/support/folder-chain.h"

#include <gtest/gtest.h>

#include <climits>
#include <ctime>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace hlv {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A listing over its own cache and cache file, so tests do not share records.
struct Listing {
    // Fields a test may set before Build: "factory" marks which relative paths count as factory
    // files.
    test::TempDir dir;
    PresetSummaryCache cache;
    FactoryPathSet factory;
    LibraryScanStats stats;

    // Stats are reset so that each call's counts stand alone. One thread is the default.
    json Build(const fs::path& root, int threadCap = 1) {
        stats = {};
        return BuildLibraryListing(root, {cache, dir / "cache" / "summaries.json", threadCap, factory}, &stats);
    }
};

std::vector<std::string> Paths(const json& listing) {
    std::vector<std::string> paths;
    for (const auto& entry : listing) paths.push_back(entry["path"]);
    return paths;
}

// Any case of ".hvp" or ".hlvp" is listed, including a file below a folder whose name ends in
// ".hvp". Other extensions, a name with nothing before the dot, and a name with no extension are
// not. Byte order puts upper case before lower, so "B.hvp" and "Z/c.hvp" come before "a.hvp".
TEST(LibraryScan, ListsPatchExtensionsInByteOrderOfTheirRelativePaths) {
    test::TempDir lib;
    for (const char* name : {"B.hvp", "a.hvp", "Z/c.hvp", "x.HVP", "y.Hlvp", "z.hvt", "w.hvpx", "v.hvp.bak",
                             ".hvp", "noext", "q.hvp/r.hvp"}) {
        test::WritePatch(lib / name);
    }
    Listing listing;
    const json result = listing.Build(lib.Path());
    EXPECT_EQ(Paths(result), (std::vector<std::string>{"B.hvp", "Z/c.hvp", "a.hvp", "q.hvp/r.hvp", "x.HVP",
                                                       "y.Hlvp"}));
    ASSERT_EQ(result.size(), 6u);
    // The name is the file name without its folder or extension.
    EXPECT_EQ(result[1]["name"], "c");
    EXPECT_EQ(result[4]["name"], "x");
}

TEST(LibraryScan, FollowsLinksOnceEachWithoutLoops) {
    test::TempDir lib, outside;
    test::WritePatch(lib / "a.hvp");
    test::WritePatch(lib / "sub" / "s.hvp");
    test::WritePatch(outside / "o.hvp");
    test::WritePatch(outside / "deep" / "d.hvp");
    test::WritePatch(outside / "file.hvp");
    fs::create_directory_symlink(lib.Path(), lib / "loop");            // back to the root
    fs::create_directory_symlink("..", lib / "sub" / "up");            // relative, back to the root
    fs::create_directory_symlink(outside.Path(), lib / "out");         // a folder outside
    fs::create_symlink(outside / "file.hvp", lib / "linked.hvp");      // a file outside
    fs::create_symlink(outside / "gone.hvp", lib / "broken.hvp");      // dangling
    fs::create_directory_symlink(outside / "gone", lib / "broken-dir"); // dangling
    Listing listing;
    const json result = listing.Build(lib.Path());
    // Links back to the root are not followed again. The outside folder is listed under the link's
    // name, the outside file under its link name, and both dangling links give nothing.
    EXPECT_EQ(Paths(result), (std::vector<std::string>{"a.hvp", "linked.hvp", "out/deep/d.hvp", "out/file.hvp",
                                                       "out/o.hvp", "sub/s.hvp"}));
}

TEST(LibraryScan, TakesOnlyTheFirst4096FoldersBreadthFirst) {
    // The root and 4095 folders below it are the first 4096 taken; a folder one level deeper
    // is the 4097th and is not listed, whatever order the file system lists names in.
    test::TempDir lib;
    test::WritePatch(lib / "root.hvp");
    // These 4095 folders plus the root are exactly the first 4096. "f0/deeper" comes after all of
    // them in breadth-first order.
    for (int i = 0; i < 4095; ++i) fs::create_directory(lib / ("f" + std::to_string(i)));
    test::WritePatch(lib / "f0" / "first.hvp");
    test::WritePatch(lib / "f4094" / "last.hvp");
    test::WritePatch(lib / "f0" / "deeper" / "lost.hvp");
    LibraryScanReport report;
    const auto relPaths = [&] {
        report = {};
        std::vector<std::string> paths;
        for (const auto& entry : ScanPresetFolders(lib.Path(), &report)) paths.push_back(entry.relPath);
        std::sort(paths.begin(), paths.end());
        return paths;
    };
    EXPECT_EQ(relPaths(), (std::vector<std::string>{"f0/first.hvp", "f4094/last.hvp", "root.hvp"}));
    EXPECT_EQ(report.foldersOverLimit, 1u) << "the folder past the limit is reported";
    EXPECT_TRUE(report.LeftSomethingOut());
    // One folder fewer and the deeper one is the 4096th.
    fs::remove(lib / "f17");
    EXPECT_EQ(relPaths(),
              (std::vector<std::string>{"f0/deeper/lost.hvp", "f0/first.hvp", "f4094/last.hvp", "root.hvp"}));
    EXPECT_FALSE(report.LeftSomethingOut());
}

TEST(LibraryScan, ADeepChainOfFoldersCostsOneLookupPerFolder) {
    test::TempDir lib;
    constexpr int kDepth = 2000;
    ASSERT_TRUE(test::MakeFolderChain(lib.Path(), kDepth, "p.hvp", test::PatchJson(0.0, 0.0).dump()));
    LibraryScanReport report;
    const auto entries = ScanPresetFolders(lib.Path(), &report);
    ASSERT_EQ(entries.size(), 1u);
    std::string rel;
    for (int i = 0; i < kDepth; ++i) rel += "d/";
    EXPECT_EQ(entries[0].relPath, rel + "p.hvp");
    EXPECT_TRUE(entries[0].statOk);
    // The root by its path, then every folder by its one name from the folder above: the scan
    // grows with the folders, not with their depth.
    const auto rootElements = static_cast<std::uint64_t>(std::distance(lib.Path().begin(), lib.Path().end()));
    // For a root "/tmp/x" the path elements are "/", "tmp" and "x", so 3 lookups for the root plus
    // one per folder: 3 + 2000.
    EXPECT_EQ(report.folderLookups, rootElements + kDepth);
    EXPECT_FALSE(report.LeftSomethingOut());
}

TEST(LibraryScan, FoldersTooDeepForTheirPathsToOpenAreLeftOutAndCounted) {
    test::TempDir lib;
    // For example, with PATH_MAX at 4096 this makes 2056 levels of "d/", which is 4112 bytes:
    // longer than any path the system accepts.
    const int depth = static_cast<int>(PATH_MAX / 2) + 8; // "d/" per level: past PATH_MAX
    ASSERT_TRUE(test::MakeFolderChain(lib.Path(), depth, "p.hvp", test::PatchJson(0.0, 0.0).dump()));
    LibraryScanReport report;
    const auto entries = ScanPresetFolders(lib.Path(), &report);
    // The chain is removed folder by folder here, before the checks, because the temporary folder
    // cannot delete paths this long.
    test::RemoveFolderChain(lib.Path(), depth, "p.hvp"); // too long for TempDir to remove by path
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(report.unusableNames, 1u) << "the first folder whose path is too long, and nothing below it";
    EXPECT_FALSE(fs::exists(lib / "d"));
}

TEST(LibraryScan, NamesThePageCannotCarryAreLeftOutAndCountedAndTheRestLoad) {
    test::TempDir lib;
    // Names with a colon inside, or a single letter and colon at the top of a file name, are kept.
    // The test expects two files and two folders to be left out for their names, along with a
    // top-level folder named by one letter and a colon; the same form deeper down is kept.
    for (const char* name : {"ok.hvp", "colon:name.hvp", "\xC3\x9Cn\xC3\xAF" "code.hvp", "Caf\xE9.hvp", "back\\slash.hvp",
                             "Bad\xFF/inside.hvp", "a\\b/x.hvp", "Good/\xC3\xA9t\xC3\xA9.hvp", "C:Pad.hvp",
                             "A:Folder/z.hvp", "B:/drive.hvp", "Sub/D:/deeper.hvp"}) {
        test::WritePatch(lib / name);
    }
    Listing listing;
    // Through the page's own form: a JSON text, parsed again.
    const json result = json::parse(listing.Build(lib.Path()).dump());
    EXPECT_EQ(Paths(result),
              (std::vector<std::string>{"A:Folder/z.hvp", "C:Pad.hvp", "Good/\xC3\xA9t\xC3\xA9.hvp", "Sub/D:/deeper.hvp",
                                        "colon:name.hvp", "ok.hvp", "\xC3\x9Cn\xC3\xAF" "code.hvp"}));
    // A name counted here is left out together with everything below it.
    EXPECT_EQ(listing.stats.scan.unusableNames, 5u) << "two files, two folders and the top folder \"B:\"";
    // Every entry listed loads and takes tags by the path the page got.
    for (const auto& entry : result) {
        const std::string path = entry["path"];
        fs::path file;
        ASSERT_TRUE(ResolvePatchPath(path, lib.Path(), file)) << path;
        EXPECT_TRUE(ReadPatchDocumentFile(file).ok) << path;
        // Tagging is done through the same string path the page would send, so a listed name must
        // resolve back to the file.
        const json tagged = SetTagsOperation({{"path", path}, {"tags", {"Mine"}}}, lib.Path());
        EXPECT_EQ(tagged["status"], "ok") << path << ": " << tagged.dump();
    }
}

// Runs `scan` in a child process that lacks the capabilities by which root reads any folder,
// so permissions hold for it as for any user; the counts it reports come back.
std::optional<std::pair<std::size_t, LibraryScanReport>> ScanWithoutOverride(const fs::path& root) {
    // The child's count and report travel back through this pipe.
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return std::nullopt;
    const pid_t pid = ::fork();
    if (pid == 0) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct caps[2]{};
        // Exit codes 2 and 3 separate capget from capset failing. Any non-zero exit gives nullopt
        // in the parent.
        if (::syscall(SYS_capget, &header, caps) != 0) ::_exit(2);
        // Each capability is one bit in a 32-bit word. CAP_DAC_OVERRIDE (1) and
        // CAP_DAC_READ_SEARCH (2) are both in caps[0], as bits 1 and 2.
        for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) caps[cap / 32].effective &= ~(1u << (cap % 32));
        if (::syscall(SYS_capset, &header, caps) != 0) ::_exit(3);
        LibraryScanReport report;
        // The child is a fork of this binary, so the report's raw bytes have the same layout when
        // the parent reads them.
        const std::size_t found = ScanPresetFolders(root, &report).size();
        (void)!::write(pipeFds[1], &found, sizeof found);
        (void)!::write(pipeFds[1], &report, sizeof report);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::pair<std::size_t, LibraryScanReport> got{};
    // The parent's write end was already closed, so if the child dies early these reads end
    // instead of waiting.
    const bool read = ::read(pipeFds[0], &got.first, sizeof got.first) == sizeof got.first &&
                      ::read(pipeFds[0], &got.second, sizeof got.second) == sizeof got.second;
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A short read or a failed child both give nullopt, so the test cannot mistake zeroed counts
    // for a result.
    if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return got;
}

TEST(LibraryScan, FoldersThatCannotBeListedOrSearchedAreCounted) {
    test::TempDir lib;
    test::WritePatch(lib / "open" / "a.hvp");
    test::WritePatch(lib / "locked" / "b.hvp");
    test::WritePatch(lib / "listOnly" / "c.hvp");
    fs::permissions(lib / "locked", fs::perms::none);
    // Read permission without search: the folder's names can be listed, but nothing in it can be
    // opened.
    fs::permissions(lib / "listOnly", fs::perms::owner_read); // its names, but no way to them
    const auto scanned = ScanWithoutOverride(lib.Path());
    // Permissions are restored before any assertion, so the temporary folder can still be removed
    // whichever check fails.
    fs::permissions(lib / "locked", fs::perms::owner_all);
    fs::permissions(lib / "listOnly", fs::perms::owner_all);
    ASSERT_TRUE(scanned.has_value()) << "a child without the file-access override could not run";
    EXPECT_EQ(scanned->first, 1u);
    // Both the folder with no permissions and the folder that can only be listed count as
    // unreadable, and only "open/a.hvp" is found.
    EXPECT_EQ(scanned->second.unreadableFolders, 2u);
    EXPECT_EQ(scanned->second.foldersOverLimit + scanned->second.unusableNames, 0u);
}

TEST(LibraryScan, ClearsWhatKilledWritesLeftInTheFoldersItListsOnceItIsStale) {
    test::TempDir lib;
    test::WritePatch(lib / "Sub" / "p.hvp");
    const fs::path stale = lib / "Sub" / ".hlv-install-123-4";
    const fs::path fresh = lib / "Sub" / ".hlv-install-123-5";
    for (const fs::path& folder : {stale, fresh}) test::WriteText(folder / "content", "{\"format\":");
    // An hour back, set on both the file and the folder, so the folder's age does not change when
    // its content is touched.
    const timespec then{std::time(nullptr) - 3600, 0};
    const timespec times[2] = {then, then};
    ASSERT_EQ(::utimensat(AT_FDCWD, (stale / "content").c_str(), times, 0), 0);
    ASSERT_EQ(::utimensat(AT_FDCWD, stale.c_str(), times, 0), 0);
    Listing listing;
    // The install folders are never listed. The old one is removed as the listing passes through
    // "Sub", and the new one may still be a save in progress.
    EXPECT_EQ(Paths(listing.Build(lib.Path())), std::vector<std::string>{"Sub/p.hvp"});
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(fresh / "content")) << "a save may still be running there";
    EXPECT_FALSE(listing.stats.scan.LeftSomethingOut());
}

TEST(LibraryScan, EntriesCarryWhatTheSummaryKnows) {
    test::TempDir lib;
    test::WritePatch(lib / "Whole.hvp", 0.0, 0.75, std::vector<std::string>{"Bass", "Warm"});
    test::WritePatch(lib / "Dual.hvp", 1.0, 0.1667);
    test::WritePatch(lib / "EmptyTags.hvp", 0.5, 0.5, std::vector<std::string>{});
    test::WriteText(lib / "StringMode.hvp",
                    R"({"format":"com.halvora.patch","patch":{"params":{"patch.keyMode":"0"}}})");
    test::WriteText(lib / "NotJson.hvp", "{not json");
    test::WriteText(lib / "Foreign.hvp", R"({"format":"com.halvora.midi-map","meta":{"tags":["x"]}})");
    test::WriteText(lib / "Empty.hvp", "");
    test::WritePatch(lib / "Bass" / "Deep.hvp");
    test::WritePatch(lib / "Mine" / "Deep.hvp"); // a factory file the user copied elsewhere
    Listing listing;
    listing.factory = {"Bass/Deep.hvp", "Lead/Gone.hvp"};
    const json result = listing.Build(lib.Path());
    // Only readable patch documents get key and assign modes. In these rows, normalized key modes
    // 0, 0.5 and 1 map to 0, 2 and 3, and "isWhole" is true exactly where the key mode is 0. A
    // string mode, bad JSON, a foreign format or an empty file gives name and path only. Tags
    // appear only when the file has a list, and "isFactory" only for paths in the factory set.
    const json expected = json::parse(R"([
        {"assignMode": 0, "isFactory": true, "isWhole": true, "keyMode": 0, "name": "Deep", "path": "Bass/Deep.hvp"},
        {"assignMode": 1, "isWhole": false, "keyMode": 3, "name": "Dual", "path": "Dual.hvp"},
        {"isWhole": false, "name": "Empty", "path": "Empty.hvp"},
        {"assignMode": 2, "isWhole": false, "keyMode": 2, "name": "EmptyTags", "path": "EmptyTags.hvp", "tags": []},
        {"isWhole": false, "name": "Foreign", "path": "Foreign.hvp"},
        {"assignMode": 0, "isWhole": true, "keyMode": 0, "name": "Deep", "path": "Mine/Deep.hvp"},
        {"isWhole": false, "name": "NotJson", "path": "NotJson.hvp"},
        {"isWhole": false, "name": "StringMode", "path": "StringMode.hvp"},
        {"assignMode": 3, "isWhole": true, "keyMode": 0, "name": "Whole", "path": "Whole.hvp", "tags": ["Bass", "Warm"]}
    ])");
    EXPECT_EQ(result, expected) << result.dump(1);
    // Of the two factory paths, only the one on disk is recorded as present. The user's copy under
    // "Mine" is not a factory file.
    EXPECT_EQ(listing.stats.presentFactoryPaths, (FactoryPathSet{"Bass/Deep.hvp"}));
    // All nine files are read, since this listing's cache starts empty.
    EXPECT_EQ(listing.stats.filesRead, 9u);
}

TEST(LibraryScan, AnUnreadableOrMissingRootListsNothing) {
    test::TempDir dir;
    test::WriteText(dir / "file", "x");
    fs::create_directory_symlink(dir / "gone", dir / "dangling");
    // A missing path, a file, a path below a file, and a dangling link all give an empty listing
    // without reading anything.
    for (const fs::path& root : {dir / "missing", dir / "file", dir / "file" / "below", dir / "dangling"}) {
        Listing listing;
        EXPECT_EQ(listing.Build(root), json::array()) << root;
        EXPECT_EQ(listing.stats.filesRead, 0u);
    }
}

TEST(LibraryScan, TheProcessListingKeepsItsCacheInTheLocalDataFolder) {
    test::FreshHome home;
    const fs::path root = home / "Documents" / "Halvora";
    test::WritePatch(root / "One.hvp", 1.0, 0.0);
    test::WritePatch(root / "Two" / "Two.hvp");
    LibraryScanStats first, second;
    const json a = ScanPresetLibrary(root, &first);
    const json b = ScanPresetLibrary(root, &second);
    EXPECT_EQ(first.filesRead, 2u);
    // The second call reads nothing, because the first stored every summary in the cache file
    // under the data folder.
    EXPECT_EQ(second.filesRead, 0u);
    EXPECT_EQ(a, b);
    const json cache = json::parse(test::ReadText(home / ".local" / "share" / "Halvora" / kSummaryCacheFileName));
    EXPECT_EQ(cache["entries"].size(), 2u);
}

TEST(LibraryScan, AFailedCacheWriteIsLoggedAndTheListingGoesOn) {
    test::TempDir lib;
    test::WritePatch(lib / "p.hvp");
    std::vector<std::string> lines;
    Logger::Instance().SetListener([&](const std::string& text) { lines.push_back(text); });
    Listing listing;
    // A file where the cache folder should be makes the cache write fail with "not a directory".
    test::WriteText(listing.dir / "cache", "a file where the cache folder should be");
    const json result = listing.Build(lib.Path());
    // The listener is removed before any assertion. An ASSERT returns early, and the listener
    // still holds a reference to "lines".
    Logger::Instance().SetListener({});
    // The failed write is logged once and the listing itself is still returned.
    EXPECT_EQ(result.size(), 1u);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "PresetLibrary summary cache write failed: not a directory (20) file=" +
                            PathToUtf8(listing.dir / "cache" / "summaries.json"));
}

} // namespace
} // namespace hlv
