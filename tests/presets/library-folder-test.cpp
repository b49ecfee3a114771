/*
 * Tests the library folder helpers against real folders, links and files in temporary directories.
 * ResolveLibraryFolder turns a path into a canonical existing folder and creates missing parts
 * only when asked. FindMissingFactoryPresets reports whether any factory path is absent, either
 * looking on disk or trusting a set of paths a listing already saw. LibraryFolderPath names the
 * library under the HOME set by FreshHome without creating it. Table cases each set up their own
 * state and report the case name on failure.
 */
#include "presets/library-folder.h"
#include "tests/presets/library-fixture.h"

#include <gtest/gtest.h>

namespace hlv {
namespace {

namespace fs = std::filesystem;

TEST(ResolveLibraryFolder, CreatesMissingFoldersOnlyWhenAskedAndFollowsLinks) {
    test::TempDir dir;
    fs::create_directories(dir / "real" / "inner");
    fs::create_symlink(dir / "real", dir / "link");
    test::WriteText(dir / "file", "x");
    fs::create_symlink(dir / "file", dir / "file-link");
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    // Expected results are canonical because the temporary folder itself may be reached through
    // links.
    const fs::path canonicalDir = fs::canonical(dir.Path());
    struct Case {
        const char* name;
        fs::path path;
        bool create;
        std::errc error; // std::errc{} for success
        fs::path resolved;
        // An entry that must not appear after the call, checked with symlink_status so that even a
        // dangling link would count as present.
        fs::path mustNotExist;
    };
    const Case cases[] = {
        {"two missing, create", dir / "a" / "b", true, std::errc{}, canonicalDir / "a" / "b", {}},
        {"two missing, no create", dir / "c" / "d", false, std::errc::no_such_file_or_directory, {}, dir / "c"},
        {"link in the middle", dir / "link" / "inner", false, std::errc{}, canonicalDir / "real" / "inner", {}},
        {"link in the middle, create below", dir / "link" / "new", true, std::errc{}, canonicalDir / "real" / "new",
         {}},
        {"trailing separator", dir / "real" / "", false, std::errc{}, canonicalDir / "real", {}},
        {"a file as an element", dir / "file" / "x", true, std::errc::not_a_directory, {}, {}},
        {"the last element a file", dir / "file", false, std::errc::not_a_directory, {}, {}},
        {"a link to a file", dir / "file-link", true, std::errc::not_a_directory, {}, {}},
        {"a dangling link, create", dir / "dangling" / "x", true, std::errc::no_such_file_or_directory, {},
         dir / "nowhere"},
    };
    for (const Case& c : cases) {
        std::error_code error;
        const fs::path resolved = ResolveLibraryFolder(c.path, c.create, error);
        if (c.error == std::errc{}) {
            EXPECT_FALSE(error) << c.name << ": " << error.message();
            EXPECT_EQ(resolved, c.resolved) << c.name;
            EXPECT_TRUE(fs::is_directory(resolved)) << c.name;
        } else {
            EXPECT_EQ(error, c.error) << c.name << ": " << error.message();
            // On any error the returned path is empty, so callers cannot use a half-resolved path.
            EXPECT_TRUE(resolved.empty()) << c.name;
        }
        if (!c.mustNotExist.empty()) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(c.mustNotExist))) << c.name;
        }
    }
}

TEST(ResolveLibraryFolder, FolderCreatedBySomeoneElseMeanwhileCounts) {
    // The same path resolved twice with create: the second finds it made and succeeds.
    test::TempDir dir;
    std::error_code first, second;
    // The second call finds "x/y" already made by the first and still succeeds with the same path,
    // just as it would if another process had made it.
    const fs::path a = ResolveLibraryFolder(dir / "x" / "y", true, first);
    const fs::path b = ResolveLibraryFolder(dir / "x" / "y", true, second);
    EXPECT_FALSE(first);
    EXPECT_FALSE(second);
    EXPECT_EQ(a, b);
}

// Two folders, a file at the top and a MIDI map, as the factory table has them.
constexpr FactoryPresetFile kFolderRows[] = {
    {"Bass/Deep.hvp", "{}"},
    {"Bass/Round.hvp", "{}"},
    {"Keys/Sub/EP.hvp", "{}"},
    {"Top.hvm", "{}"},
};

// Writes every row, so each case starts from a complete install.
void InstallRows(const fs::path& root) {
    for (const auto& row : kFolderRows) test::WriteText(root / row.path, row.text);
}

TEST(FindMissingFactoryPresets, AnswersForEveryWayAFileCanBeMissing) {
    struct Case {
        const char* name;
        void (*change)(const fs::path& root, const fs::path& outside);
        bool missing;
    };
    // A link to a regular file or to a folder counts as present. A deleted file, a folder or a
    // dangling link in a file's place, a file in a folder's place, and a missing root all count as
    // missing.
    const Case cases[] = {
        {"complete", [](const fs::path&, const fs::path&) {}, false},
        {"one file deleted", [](const fs::path& r, const fs::path&) { fs::remove(r / "Bass/Round.hvp"); }, true},
        {"a folder in place of a file",
         [](const fs::path& r, const fs::path&) {
             fs::remove(r / "Top.hvm");
             fs::create_directory(r / "Top.hvm");
         },
         true},
        {"a link to a regular file",
         [](const fs::path& r, const fs::path& o) {
             fs::rename(r / "Bass/Deep.hvp", o / "Deep.hvp");
             fs::create_symlink(o / "Deep.hvp", r / "Bass/Deep.hvp");
         },
         false},
        {"a dangling link",
         [](const fs::path& r, const fs::path& o) {
             fs::remove(r / "Bass/Deep.hvp");
             fs::create_symlink(o / "gone.hvp", r / "Bass/Deep.hvp");
         },
         true},
        {"a linked folder",
         [](const fs::path& r, const fs::path& o) {
             fs::rename(r / "Keys", o / "Keys");
             fs::create_directory_symlink(o / "Keys", r / "Keys");
         },
         false},
        {"a file in place of a folder",
         [](const fs::path& r, const fs::path&) {
             fs::remove_all(r / "Keys/Sub");
             test::WriteText(r / "Keys/Sub", "x");
         },
         true},
        {"the root missing", [](const fs::path& r, const fs::path&) { fs::remove_all(r); }, true},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        const fs::path root = dir / "Halvora";
        fs::create_directories(dir / "outside");
        InstallRows(root);
        c.change(root, dir / "outside");
        // Each case builds its own temporary folder, so one case's changes cannot reach the next.
        EXPECT_EQ(FindMissingFactoryPresets(root, kFolderRows), c.missing) << c.name;
    }
    test::TempDir dir;
    // An empty table has nothing to be missing, even under a root that does not exist.
    EXPECT_FALSE(FindMissingFactoryPresets(dir / "none", {})) << "an empty table";
}

TEST(FindMissingFactoryPresets, TrustsThePresentSetAndAsksTheDiskForTheRest) {
    test::TempDir dir;
    const fs::path root = dir / "Halvora";
    InstallRows(root);
    // What the listing saw needs no disk: even a root that is gone answers "complete".
    const FactoryPathSet all = {"Bass/Deep.hvp", "Bass/Round.hvp", "Keys/Sub/EP.hvp", "Top.hvm"};
    EXPECT_FALSE(FindMissingFactoryPresets(dir / "gone", kFolderRows, &all));
    // Patch files from the listing; the MIDI map is looked up on disk.
    const FactoryPathSet patches = {"Bass/Deep.hvp", "Bass/Round.hvp", "Keys/Sub/EP.hvp"};
    // The map is not in the set, so it alone is checked on disk. It exists, so nothing is missing.
    // Once removed on the next line, the same call reports missing.
    EXPECT_FALSE(FindMissingFactoryPresets(root, kFolderRows, &patches));
    fs::remove(root / "Top.hvm");
    EXPECT_TRUE(FindMissingFactoryPresets(root, kFolderRows, &patches));
    // Nothing was created on the way.
    EXPECT_FALSE(fs::exists(dir / "gone"));
}

TEST(LibraryFolderPath, NamesTheLibraryWithoutCreatingIt) {
    test::FreshHome home;
    EXPECT_EQ(LibraryFolderPath(), home / "Documents" / "Halvora");
    // Only the path is computed: not even the Documents folder is created.
    EXPECT_FALSE(fs::exists(home / "Documents"));
}

} // namespace
} // namespace hlv
