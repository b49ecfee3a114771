// Patch stepping: the neighbour in the browser's scope (wrapping, duplicates, unknown paths,
// fallbacks) and in the current patch's folder (name order, the built-in Init last).
#include "presets/patch-stepping.h"

#include <gtest/gtest.h>

namespace hlv {
namespace {

// File makes a user patch record with its display name; the third field is false here and true
// only in kInit, which the folder rule places after every named patch.
ListingRecord File(const std::string& path, const std::string& name) { return {path, name, false}; }
const ListingRecord kInit{"builtin:init", "Init", true};

TEST(PatchStepping, ScopeStepsWrapBothWaysAndSkipDuplicatesAndUnknownPaths) {
    const LibraryListing listing = {File("A.hvp", "A"), File("B.hvp", "B"), File("C.hvp", "C"), kInit};
    const std::vector<std::string> abc = {"A.hvp", "B.hvp", "C.hvp"};
    struct Case {
        const char* name;
        std::vector<std::string> scope;
        LibraryListing listing;
        std::string current;
        long long delta;
        std::string expected;
    };
    // With A, B and C at positions 0 to 2, 4 steps from A is 4 mod 3 = 1, so B. -7 steps lands on
    // position 2, so C. 3000000001 is one more than a multiple of 3, so B. Duplicates count once,
    // so in a scope of two, B steps forward to A. A scope that lacks the current path, or an empty
    // scope, falls back to the folder rule of the next test: A's next in the root folder is B, and
    // C's is Init.
    const Case cases[] = {
        {"last to first", abc, listing, "C.hvp", 1, "A.hvp"},
        {"first to last", abc, listing, "A.hvp", -1, "C.hvp"},
        {"more than the scope", abc, listing, "A.hvp", 4, "B.hvp"},
        {"far back", abc, listing, "A.hvp", -7, "C.hvp"},
        {"huge delta", abc, listing, "A.hvp", 3000000001LL, "B.hvp"},
        {"duplicates count once", {"A.hvp", "A.hvp", "B.hvp"}, listing, "B.hvp", 1, "A.hvp"},
        {"unknown scope paths skipped", {"A.hvp", "Gone.hvp", "B.hvp"}, listing, "A.hvp", 1, "B.hvp"},
        {"empty listing keeps every scope path", {"A.hvp", "Gone.hvp"}, {}, "A.hvp", 1, "Gone.hvp"},
        {"one entry: no step", {"A.hvp"}, listing, "A.hvp", 1, ""},
        {"scope without current: folder rule", {"B.hvp", "C.hvp"}, listing, "A.hvp", 1, "B.hvp"},
        {"empty scope: folder rule", {}, listing, "C.hvp", 1, "builtin:init"},
        {"no current patch", abc, listing, "", 1, ""},
        {"no step", abc, listing, "A.hvp", 0, ""},
        {"Init in the scope", {"A.hvp", "builtin:init"}, listing, "builtin:init", 1, "A.hvp"},
    };
    for (const auto& c : cases) {
        // The loop shares one assertion line, so each case puts its name in the failure message.
        EXPECT_EQ(FindNeighbourPatch(c.scope, c.listing, c.current, c.delta), c.expected) << c.name;
    }
}

TEST(PatchStepping, FolderOrderIsByNameIgnoringLetterCaseWithInitLast) {
    // The root holds Alpha, bass, Bass2 and Init; Sub and X are folders whose members never step
    // outside them.
    const LibraryListing listing = {
        File("Bass2.hvp", "Bass2"),   File("bass.hvp", "bass"),     File("Alpha.hvp", "Alpha"),
        kInit,                        File("Sub/Z.hvp", "Z"),       File("Sub/a.hvp", "a"),
        File("Sub\\b.hvp", "b"),      File("X/Same.hvp", "Same"),   File("X/same.hvp", "same"),
        File("X/SAME2.hvp", "SAME2"), File("X/[.hvp", "["), File("X/_.hvp", "_"),
    };
    // Each folder's order, walked forward from its first entry.
    const std::vector<std::vector<std::string>> orders = {
        {"Alpha.hvp", "bass.hvp", "Bass2.hvp", "builtin:init"},
        {"Sub/a.hvp", "Sub\\b.hvp", "Sub/Z.hvp"}, // both separators name the folder
        // Lower-casing only letters: '[' (0x5B) < '_' (0x5F) < 's'; equal names by path.
        {"X/[.hvp", "X/_.hvp", "X/Same.hvp", "X/same.hvp", "X/SAME2.hvp"},
    };
    // Walking each order checks both directions for every entry, including the wrap from last to
    // first.
    for (const auto& order : orders) {
        for (std::size_t i = 0; i < order.size(); ++i) {
            const std::string& next = order[(i + 1) % order.size()];
            // Adding the size before subtracting 1 keeps the unsigned index from underflowing:
            // with four entries, i = 0 gives (0 + 3) % 4 = 3, the last.
            const std::string& previous = order[(i + order.size() - 1) % order.size()];
            EXPECT_EQ(FindNeighbourInFolder(listing, order[i], 1), next) << order[i];
            EXPECT_EQ(FindNeighbourInFolder(listing, order[i], -1), previous) << order[i];
        }
    }
    // Init belongs to the root folder, not to Solo, so a lone patch has no neighbour and gets an
    // empty path.
    EXPECT_EQ(FindNeighbourInFolder({File("Solo/A.hvp", "A"), kInit}, "Solo/A.hvp", 1), "") << "alone";
    EXPECT_EQ(FindNeighbourInFolder(listing, "Missing.hvp", 1), "");
    EXPECT_EQ(FindNeighbourInFolder({}, "Alpha.hvp", 1), "");
}

// EntriesFromJson keeps only objects with a string path, in input order. A non-string name becomes
// empty, a non-boolean isBuiltin counts as false, other members are ignored, and a non-array gives
// nothing.
TEST(PatchStepping, ListingRecordsComeFromTheSnapshotsPatches) {
    const auto listing = nlohmann::json::parse(R"([
        {"name": "Deep", "path": "Bass/Deep.hvp", "isWhole": true},
        7, "text", null,
        {"name": "No path"},
        {"name": 5, "path": "Odd.hvp", "isBuiltin": "yes"},
        {"name": "Init", "path": "builtin:init", "isBuiltin": true}
    ])");
    EXPECT_EQ(EntriesFromJson(listing), (LibraryListing{File("Bass/Deep.hvp", "Deep"), File("Odd.hvp", ""),
                                                        {"builtin:init", "Init", true}}));
    EXPECT_TRUE(EntriesFromJson(nlohmann::json::object()).empty());
    // FolderOf cuts at the last slash or backslash; a path with neither has the empty folder, the
    // same folder as the root files.
    EXPECT_EQ(FolderOf("a/b\\c/d.hvp"), "a/b\\c");
    EXPECT_EQ(FolderOf("builtin:init"), "");
}

} // namespace
} // namespace hlv
