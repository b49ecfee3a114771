// The factory installer over a four-row table (one tagged patch, one MIDI map): what a pass
// copies, keeps, tags and records, and where it stops.
#include "presets/factory-install.h"
#include "core/files.h"
#include "platform/file-lock.h"
#include "tests/presets/library-fixture.h"
#include "tests/support/fifo.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace hlv {
namespace {

namespace fs = std::filesystem;

// The only row whose document carries "meta"."tags"; its "Lead" list is what the installer is
// expected to merge into a user copy at the same path that has no tags at all.
constexpr const char* kTaggedText = R"({"format": "com.halvora.patch", "kind": "patch", "meta": {"tags": ["Lead"]},
 "patch": {}}
)";
// Four rows: a map file that is not a patch and three patches, two of them with the same text. The
// counts below follow from this: an empty library gets 4 copies, and a library holding the three
// patch paths gets only the map copied.
const FactoryPresetFile kRows[] = {
    {"- Someone/Map.hvm", "{\"map\": 1}\n"},
    {"Bass/Low.hvp", "{\"format\": \"com.halvora.patch\", \"kind\": \"patch\", \"patch\": {}}\n"},
    {"Bass/Lower.hvp", "{\"format\": \"com.halvora.patch\", \"kind\": \"patch\", \"patch\": {}}\n"},
    {"Lead/Tagged.hvp", kTaggedText},
};
// The version recorded for the root in the manifest. A manifest naming any other version makes a
// fresh process run a full pass.
constexpr const char* kTestVersion = "1.0.28";

// Reads in binary so that comparisons see every byte, including NULs and the trailing newline.
std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each fixture owns its own temporary folder. Neither the root nor the "settings" folder exists
// until a pass creates them.
struct Fixture {
    test::TempDir dir;
    fs::path root = dir / "Library";
    fs::path manifest = dir / "settings" / "factory-presets.json";
    FactoryInstallResult Run(bool force) { return InstallFactoryPresets(root, manifest, kTestVersion, kRows, force); }
    // The manifest keys roots by canonical path in UTF-8. fs::canonical throws if the root does
    // not exist, so this is only called after the root has been created.
    std::string Key() const { return PathToUtf8(fs::canonical(root)); }
    nlohmann::json Manifest() const { return nlohmann::json::parse(Read(manifest)); }
};

TEST(FactoryInstall, FirstPassCopiesEverythingAndLaterPassesSkip) {
    Fixture f;
    const FactoryInstallResult first = f.Run(false);
    EXPECT_TRUE(first.attempted);
    // Nothing is there yet, so all four rows are copied and none is kept, tagged or failed.
    EXPECT_EQ(first.copied, 4u);
    EXPECT_EQ(first.kept + first.failed + first.tagged, 0u);
    EXPECT_EQ(first.error, "");
    for (const auto& row : kRows) EXPECT_EQ(Read(f.root / row.path), row.text) << row.path;
    // The whole manifest is compared: a "roots" object mapping each canonical root to its version,
    // and the schema number 2.
    EXPECT_EQ(f.Manifest(), (nlohmann::json{{"roots", {{f.Key(), kTestVersion}}}, {"schemaVersion", 2}}));
    const std::string manifestText = Read(f.manifest);
    EXPECT_EQ(manifestText.back(), '\n');
    // The line break followed by two spaces before "roots" shows that the manifest is written
    // indented rather than on one line.
    EXPECT_NE(manifestText.find("\n  \"roots\""), std::string::npos) << manifestText;
    // The lock file next to the manifest is left in place after the pass.
    EXPECT_TRUE(fs::exists(fs::path(f.manifest) += ".lock"));

    // In this process the root was handled: nothing, not even a manifest read.
    fs::remove(f.root / "Bass/Low.hvp");
    EXPECT_FALSE(f.Run(false).attempted);
    // The removed file staying absent shows that the skipped pass wrote nothing.
    EXPECT_FALSE(fs::exists(f.root / "Bass/Low.hvp"));

    // Forced: the missing file comes back, the others are kept.
    fs::remove(f.root / "Bass/Lower.hvp");
    const FactoryInstallResult forced = f.Run(true);
    EXPECT_TRUE(forced.attempted);
    // Low.hvp and Lower.hvp were removed and come back (2). Tagged.hvp and the map are kept (2),
    // which adds up to the four rows.
    EXPECT_EQ(forced.copied, 2u);
    EXPECT_EQ(forced.kept, 2u);
    EXPECT_EQ(forced.failed, 0u);
    EXPECT_EQ(f.Manifest()["roots"][f.Key()], kTestVersion);
}

TEST(FactoryInstall, ManifestDecidesForAProcessThatHasNotSeenTheRoot) {
    struct Case {
        const char* name;
        nlohmann::json manifest; // with "KEY" standing for the root's key
        bool attempted;
    };
    // Only the recorded version with schema 2 (the integer or 2.0) lets a process skip. A
    // different version, a different schema, or "roots" not being an object each lead to a full
    // pass.
    const Case cases[] = {
        {"up to date", {{"roots", {{"KEY", kTestVersion}}}, {"schemaVersion", 2}}, false},
        {"schema 2.0 counts as 2", {{"roots", {{"KEY", kTestVersion}}}, {"schemaVersion", 2.0}}, false},
        {"another version", {{"roots", {{"KEY", "1.0.27"}}}, {"schemaVersion", 2}}, true},
        {"another schema", {{"roots", {{"KEY", kTestVersion}}}, {"schemaVersion", 3}}, true},
        {"roots not an object", {{"roots", nlohmann::json::array()}, {"schemaVersion", 2}}, true},
    };
    for (const Case& c : cases) {
        Fixture f;
        fs::create_directories(f.root);
        fs::create_directories(f.manifest.parent_path());
        // The placeholder is replaced in the dumped text because the canonical key only exists
        // once the root folder was made at the start of the loop. The array case has no "KEY", so
        // find returns npos and the text stays as it is.
        std::string text = c.manifest.dump();
        const auto at = text.find("KEY");
        if (at != std::string::npos) text.replace(at, 3, f.Key());
        test::WriteText(f.manifest, text);
        const FactoryInstallResult result = f.Run(false);
        EXPECT_EQ(result.attempted, c.attempted) << c.name;
        // A skipped pass copies nothing. An attempted one copies all four, since the root starts
        // empty.
        EXPECT_EQ(result.copied, c.attempted ? 4u : 0u) << c.name;
        if (c.attempted) {
            EXPECT_EQ(f.Manifest()["roots"][f.Key()], kTestVersion) << c.name;
        }
    }
}

TEST(FactoryInstall, UserCopiesKeptAndOnlyUntaggedOnesGetTheFactoryTags) {
    const std::string untagged = R"({"format": "com.halvora.patch", "kind": "patch", "patch": {"x": 1}})";
    const std::string emptyTags =
        R"({"format": "com.halvora.patch", "kind": "patch", "meta": {"tags": []}, "patch": {}})";
    for (const bool withEmptyList : {false, true}) {
        SCOPED_TRACE(withEmptyList ? "an empty tag list" : "no tags");
        Fixture f;
        // Only the tagged row's path gets a user copy with either no "meta" at all or an empty tag
        // list. This decides whether tags are merged.
        test::WriteText(f.root / "Lead/Tagged.hvp", withEmptyList ? emptyTags : untagged);
        test::WriteText(f.root / "Bass/Low.hvp", untagged); // its row has no tags to give
        // A dangling link in a row's place must count as the user's file: it is kept and its
        // target is never created.
        fs::create_symlink(f.dir / "elsewhere.hvp", f.root / "Bass/Lower.hvp");

        const FactoryInstallResult result = f.Run(false);
        EXPECT_EQ(result.copied, 1u); // the map
        // The two patch files and the link make three kept entries.
        EXPECT_EQ(result.kept, 3u);
        // Tags are added only when the user's file has none. An empty list is left exactly as
        // written, so it is checked byte for byte below.
        EXPECT_EQ(result.tagged, withEmptyList ? 0u : 1u);
        EXPECT_EQ(result.failed, 0u);
        EXPECT_EQ(Read(f.root / "Bass/Low.hvp"), untagged);
        EXPECT_TRUE(fs::is_symlink(f.root / "Bass/Lower.hvp"));
        EXPECT_FALSE(fs::exists(f.dir / "elsewhere.hvp")) << "a link is never followed";
        const std::string text = Read(f.root / "Lead/Tagged.hvp");
        if (withEmptyList) {
            EXPECT_EQ(text, emptyTags);
            continue;
        }
        const auto document = nlohmann::json::parse(text);
        // The merge takes the row's tags, keeps the user's own "patch" contents, and writes the
        // document back out with two-space indentation.
        EXPECT_EQ(document["meta"]["tags"], nlohmann::json::array({"Lead"}));
        EXPECT_EQ(document["patch"]["x"], 1);
        EXPECT_NE(text.find("\n  \"format\""), std::string::npos) << "two-blank indentation";
    }
}

// What a power cut during an unsynced pass can leave: no manifest entry, and copies that are
// empty or zero bytes of their length. The next pass writes those again; a short file with
// anything else in it is someone's and kept.
TEST(FactoryInstall, CopiesACrashCutShortAreWrittenAgain) {
    Fixture f;
    const std::string low = kRows[1].text;
    // An empty file and, on the next line, a file of NULs as long as the row's text: the two
    // traces of an unsynced write that count as not written.
    test::WriteText(f.root / "Bass/Low.hvp", "");
    test::WriteText(f.root / "Bass/Lower.hvp", std::string(low.size(), '\0'));
    // Four NULs followed by "x" is not all zeros, so it counts as someone's file and is kept
    // unchanged.
    test::WriteText(f.root / "Lead/Tagged.hvp", std::string(4, '\0') + "x");
    const FactoryInstallResult result = f.Run(false);
    // The map plus the two cut-short patches make 3 copies. The NUL-and-"x" file is the one kept.
    EXPECT_EQ(result.copied, 3u);
    EXPECT_EQ(result.kept, 1u);
    EXPECT_EQ(result.failed, 0u);
    EXPECT_EQ(Read(f.root / "Bass/Low.hvp"), low);
    // Lower.hvp is rewritten with its own row text, which is the same string as Low.hvp's.
    EXPECT_EQ(Read(f.root / "Bass/Lower.hvp"), kRows[2].text);
    EXPECT_EQ(Read(f.root / "Lead/Tagged.hvp"), std::string(4, '\0') + "x");
    EXPECT_EQ(f.Manifest()["roots"][f.Key()], kTestVersion);
}

// A FIFO where a factory patch should be is someone's and kept: never opened (that would wait
// for a writer for ever), never replaced, and the pass completes.
TEST(FactoryInstall, AFifoInAFactoryFilesPlaceIsKeptWithoutWaiting) {
    Fixture f;
    test::Fifo tagged(f.root / "Lead/Tagged.hvp");
    test::Fifo plain(f.root / "Bass/Low.hvp");
    // Assert rather than expect, because every later step needs both FIFOs in place.
    ASSERT_TRUE(tagged.Made() && plain.Made());
    FactoryInstallResult result;
    // The pass runs under a check that it returns rather than blocking on the tagged FIFO.
    EXPECT_TRUE(test::ReturnsWithoutWaiting(tagged, [&] { result = f.Run(false); }));
    // The map and Lower.hvp are copied. The two FIFOs are kept.
    EXPECT_EQ(result.copied, 2u);
    EXPECT_EQ(result.kept, 2u);
    // Although the tagged row has tags to give and the FIFO holds no document, no tag merge is
    // counted, whether tagged or failed.
    EXPECT_EQ(result.failed + result.tagged + result.tagFailed, 0u);
    EXPECT_TRUE(fs::is_fifo(f.root / "Lead/Tagged.hvp"));
    EXPECT_TRUE(fs::is_fifo(f.root / "Bass/Low.hvp"));
    EXPECT_EQ(f.Manifest()["roots"][f.Key()], kTestVersion);
    // Merging tags into one, as a file turned into a FIFO after its type was looked at would be.
    int merged = -2;
    EXPECT_TRUE(test::ReturnsWithoutWaiting(tagged, [&] { merged = MergeFactoryTags(tagged.Path(), kRows[3]); }));
    EXPECT_EQ(merged, 0);
}

TEST(FactoryInstall, AFolderInAFilesPlaceFailsAndLeavesTheManifestAlone) {
    Fixture f;
    fs::create_directories(f.root / "Bass/Low.hvp");
    const FactoryInstallResult result = f.Run(false);
    // The folder at Low.hvp's path is one failure, and the other three rows are still copied. The
    // error names the canonical full path.
    EXPECT_EQ(result.failed, 1u);
    EXPECT_EQ(result.copied, 3u);
    EXPECT_EQ(result.error, PathToUtf8(fs::canonical(f.root) / "Bass/Low.hvp") + ": is a directory");
    // With any row failed, no manifest is written, so nothing records this root as done.
    EXPECT_FALSE(fs::exists(f.manifest));
}

TEST(FactoryInstall, ALockHeldElsewhereEndsThePassWithOneFailure) {
    Fixture f;
    fs::create_directories(f.manifest.parent_path());
    fs::path lockPath = f.manifest;
    lockPath += ".lock";
    // Another descriptor of this very process: an open-file-description lock excludes it too.
    platform::FileLock other;
    std::error_code error;
    // Holding the lock first is what the rest of this test depends on, so a failure here stops it.
    ASSERT_TRUE(other.TryLock(lockPath, error)) << error.message();
    FactoryInstallResult result = f.Run(false);
    EXPECT_TRUE(result.attempted);
    // Not getting the lock counts as one failure. Nothing is copied and no folder is created under
    // the root, and the error starts with the manifest path.
    EXPECT_EQ(result.failed, 1u);
    EXPECT_EQ(result.copied, 0u);
    EXPECT_EQ(result.error.rfind(PathToUtf8(f.manifest) + ": ", 0), 0u) << result.error;
    EXPECT_FALSE(fs::exists(f.root / "Bass"));
    other.Close();

    // A child process holding it.
    int ready[2];
    // The child writes one byte through this pipe once it has tried to take the lock, so the
    // parent only runs a pass while the lock is held.
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        platform::FileLock held;
        std::error_code childError;
        // The result is reported back, so a child that failed to get the lock shows up as '0'
        // rather than as a pass that wrongly succeeds.
        const char ok = held.TryLock(lockPath, childError) ? '1' : '0';
        (void)!write(ready[1], &ok, 1);
        // Holds the lock far longer than the parent needs; the parent kills the child once it has
        // checked.
        sleep(30);
        // _exit leaves the child without running the test framework's exit handlers, which belong
        // to the parent.
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    EXPECT_EQ(ok, '1');
    // Even a forced pass gives up while another process holds the lock.
    result = f.Run(true);
    EXPECT_EQ(result.failed, 1u);
    EXPECT_EQ(result.copied, 0u);
    // The child's death closes its descriptors and so frees the lock. waitpid then reaps it.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(ready[0]);
    close(ready[1]);

    // With the lock free, the forced pass copies all four rows, since the blocked passes copied
    // none.
    result = f.Run(true);
    EXPECT_EQ(result.failed, 0u);
    EXPECT_EQ(result.copied, 4u);
}

TEST(FactoryInstall, SettingsFolderBlockedByAFile) {
    Fixture f;
    // A regular file named "settings" stands where the manifest's folder must be made.
    test::WriteText(f.dir / "settings", "x");
    const FactoryInstallResult result = f.Run(false);
    EXPECT_TRUE(result.attempted);
    // The blocked manifest counts as one failure, and the error starts with the manifest path.
    // Nothing is copied, matching the lock case.
    EXPECT_EQ(result.failed, 1u);
    EXPECT_EQ(result.copied, 0u);
    EXPECT_EQ(result.error.rfind(PathToUtf8(f.manifest) + ": ", 0), 0u) << result.error;
}

TEST(FactoryInstall, ARootWhoseNameIsNotUtf8IsInstalledButCannotBeRecorded) {
    Fixture f;
    // A single 0xFF byte is never valid UTF-8, so the root's key cannot be written to the JSON
    // manifest.
    f.root = f.dir / "Lib\xff";
    const FactoryInstallResult result = f.Run(false);
    // The files themselves still go in (4). Only recording the root fails (1), and so no manifest
    // file exists.
    EXPECT_EQ(result.copied, 4u);
    EXPECT_EQ(result.failed, 1u);
    EXPECT_EQ(result.error.rfind(PathToUtf8(f.manifest) + ": ", 0), 0u) << result.error;
    EXPECT_FALSE(fs::exists(f.manifest));
}

TEST(FactoryInstall, RowsThatLeaveTheRootAreRefused) {
    Fixture f;
    // A parent-relative path, an absolute one and an empty one each must fail without writing.
    // "Ok/In.hvp" is still copied.
    const FactoryPresetFile rows[] = {{"../out.hvp", "x"}, {"/abs.hvp", "x"}, {"", "x"}, {"Ok/In.hvp", "x"}};
    const FactoryInstallResult result = InstallFactoryPresets(f.root, f.manifest, kTestVersion, rows, false);
    EXPECT_EQ(result.failed, 3u);
    EXPECT_EQ(result.copied, 1u);
    // Three rows fail but a single error text is kept, and here it names the first of them.
    EXPECT_EQ(result.error, "../out.hvp: invalid argument");
    EXPECT_FALSE(fs::exists(f.dir / "out.hvp"));
}

TEST(FactoryInstall, PatchFileNames) {
    // The test expects the ".hvp" extension to be matched whatever its case, with the folder part
    // ignored. ".hlvp" and ".hvm" are not patch names here.
    EXPECT_TRUE(IsPatchFileName("a/B.hvp"));
    EXPECT_TRUE(IsPatchFileName("B.HVP"));
    EXPECT_FALSE(IsPatchFileName("B.hlvp"));
    EXPECT_FALSE(IsPatchFileName("B.hvm"));
}

} // namespace
} // namespace hlv
