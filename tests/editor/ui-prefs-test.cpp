/*
 * Tests the preferences store: how MergeJsonPatch combines objects, how Load seeds or reads the
 * file, how Save merges a page payload into what is on disk and writes it, and what gets refused.
 * Each fixture test gets a fresh temporary folder, so the file under "settings" starts absent.
 * Save takes in keys another instance wrote to the file before merging. A file or payload that is
 * not a JSON object, or is nested too deep, leaves the in-memory copy as it was.
 */
#include "editor/ui-prefs.h"
#include "tests/support/temp-dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace hlv {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Reads the bytes back unchanged, so the exact indentation and trailing line feed that Save wrote
// can be compared.
std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(MergeJsonPatch, ReplacesWholeValuesAndNullRemoves) {
    struct Case {
        json target, patch, expected;
    };
    // Traced cases: an object under "scope" replaces the whole nested object and drops "zoom";
    // null deletes "scope"; null for an absent key changes nothing; an object patch onto an array
    // target yields the patch; an array patch leaves an object target as it was.
    for (const Case& c : {
             Case{{{"lang", "en"}, {"scope", {{"view", "wave"}, {"zoom", 2}}}},
                  {{"scope", {{"view", "env"}}}},
                  {{"lang", "en"}, {"scope", {{"view", "env"}}}}},
             Case{{{"lang", "en"}, {"scope", 1}}, {{"scope", nullptr}}, {{"lang", "en"}}},
             Case{{{"lang", "en"}}, {{"absent", nullptr}}, {{"lang", "en"}}},
             Case{json::array({1}), {{"a", 1}}, {{"a", 1}}},
             Case{{{"a", 1}}, json::array({1}), {{"a", 1}}},
         }) {
        EXPECT_EQ(MergeJsonPatch(c.target, c.patch), c.expected) << c.patch;
    }
}

struct PrefsFixture : ::testing::Test {
    test::TempDir dir;
    UiPreferences prefs{dir.Path() / "settings"};
};

// "ja_JP.UTF-8" and "JA" both give "ja", while "C" and the one-letter "j" fall back to "en";
// loading without a file writes none, which the last check confirms.
TEST_F(PrefsFixture, WithoutAFileLangIsSeededFromTheLocaleAndNothingIsWritten) {
    for (const auto& [lang, expected] : {std::pair{"ja_JP.UTF-8", "ja"}, {"JA", "ja"}, {"en_US.UTF-8", "en"},
                                         {"C", "en"}, {"j", "en"}}) {
        // The third argument overwrites LC_ALL on each pass, and it is unset after the loop so it
        // does not reach later tests.
        setenv("LC_ALL", lang, 1);
        prefs.Load();
        EXPECT_EQ(prefs.Json(), std::string(R"({"lang":")") + expected + "\"}") << lang;
    }
    unsetenv("LC_ALL");
    EXPECT_FALSE(fs::exists(prefs.Path()));
}

TEST_F(PrefsFixture, SaveMergesIntoTheFileAndWritesSortedIndentedJson) {
    // The second save's null removes "zeta", and its "scope" replaces the first one whole; the
    // file comes out with sorted keys, a two-space indent and a final line feed.
    prefs.Save(R"({"zeta":1,"knobMode":"pickup","scope":{"view":"wave","zoom":2}})");
    prefs.Save(R"({"scope":{"view":"env"},"zeta":null})");
    EXPECT_EQ(ReadText(prefs.Path()), "{\n  \"knobMode\": \"pickup\",\n  \"scope\": {\n    \"view\": \"env\"\n  }\n}\n");
    EXPECT_EQ(prefs.Json(), R"({"knobMode":"pickup","scope":{"view":"env"}})");
    // Another instance's keys written meanwhile survive this instance's next change.
    std::ofstream(prefs.Path()) << R"({"lang":"ja","knobMode":"jump"})";
    prefs.Save(R"({"fav":[1]})");
    EXPECT_EQ(prefs.Json(), R"({"fav":[1],"knobMode":"jump","lang":"ja"})");
    // After saving, nothing but "preferences.json" is left in the folder, so no temporary or side
    // file remains.
    for (const auto& e : fs::directory_iterator(prefs.Path().parent_path())) {
        EXPECT_EQ(e.path().filename(), "preferences.json");
    }
}

TEST_F(PrefsFixture, UnreadableFileMergesOntoTheInMemoryCopy) {
    prefs.Save(R"({"lang":"en"})");
    // An array is valid JSON but not an object, so Load keeps the in-memory copy and the next Save
    // merges onto that copy.
    std::ofstream(prefs.Path()) << "[1,2,3]";
    prefs.Load();
    EXPECT_EQ(prefs.Json(), R"({"lang":"en"})"); // kept
    prefs.Save(R"({"knobMode":"jump"})");
    EXPECT_EQ(json::parse(ReadText(prefs.Path())), json({{"lang", "en"}, {"knobMode", "jump"}}));
}

TEST_F(PrefsFixture, MalformedPayloadsAreIgnored) {
    prefs.Save(R"({"lang":"en"})");
    // Non-object JSON ("[1]", "null", a string) and broken JSON ("{") are all dropped without
    // touching the stored object.
    for (const char* payload : {"[1]", "null", "{", "\"text\""}) {
        prefs.Save(payload);
        EXPECT_EQ(prefs.Json(), R"({"lang":"en"})") << payload;
    }
}

TEST_F(PrefsFixture, DeepPayloadsAndFilesAreRefusedAndTheFileKept) {
    prefs.Save(R"({"lang":"en"})");
    // 5000 nested arrays: the payload is refused and the file is not rewritten; the same text
    // written as the file makes ReadJsonObjectFile give nullopt, and Load keeps what it had.
    const std::string deep = R"({"scope":)" + std::string(5000, '[') + std::string(5000, ']') + "}";
    prefs.Save(deep);
    EXPECT_EQ(prefs.Json(), R"({"lang":"en"})");
    EXPECT_EQ(json::parse(ReadText(prefs.Path())), json({{"lang", "en"}}));
    std::ofstream(prefs.Path()) << deep;
    EXPECT_EQ(ReadJsonObjectFile(prefs.Path()), std::nullopt);
    prefs.Load();
    EXPECT_EQ(prefs.Json(), R"({"lang":"en"})");
}

TEST_F(PrefsFixture, KnobModeIsReadStrictly) {
    struct Case {
        const char* prefs;
        KnobMode mode;
    };
    // Only the exact lowercase "jump" and "pickup" choose those modes; a wrong case, a number, an
    // absent key or an emptied copy all give scaling.
    for (const Case c : {Case{R"({"knobMode":"jump"})", kKnobJump}, Case{R"({"knobMode":"pickup"})", kKnobPickup},
                         Case{R"({"knobMode":"scaling"})", kKnobScaling}, Case{R"({"knobMode":"Jump"})", kKnobScaling},
                         Case{R"({"knobMode":1})", kKnobScaling}, Case{"{}", kKnobScaling}}) {
        // Cleared first so that no earlier case's value is in memory when this case's file is
        // loaded.
        prefs.ClearInMemory();
        // The folder may not exist yet, since this fixture has not saved anything.
        fs::create_directories(prefs.Path().parent_path());
        std::ofstream(prefs.Path()) << c.prefs;
        prefs.Load();
        EXPECT_EQ(prefs.ApplyKnobMode(), c.mode) << c.prefs;
    }
    prefs.ClearInMemory();
    EXPECT_EQ(prefs.ApplyKnobMode(), kKnobScaling);
}

TEST_F(PrefsFixture, UnwritableFolderFailsButKeepsTheMergeInMemory) {
    fs::create_directories(dir / "settings");
    // A directory where the file belongs makes the write fail; the merge still shows in memory and
    // the directory is left standing.
    fs::create_directories(prefs.Path()); // a folder where the file belongs
    prefs.Save(R"({"lang":"ja"})");
    EXPECT_EQ(prefs.Json(), R"({"lang":"ja"})");
    EXPECT_TRUE(fs::is_directory(prefs.Path()));
}

} // namespace
} // namespace hlv
