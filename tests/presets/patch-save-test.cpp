/*
 * Tests saving patch documents: the layout of the written text, and tags carried over from the
 * file being replaced. It also covers the error text when the target can't be written, and that a
 * save killed midway leaves the old or the new document whole. The kill test forks children that
 * save in an endless loop and kills each after a random delay scaled to one measured save. The tag
 * tests check how TagsFromJson filters lists and how SetDocumentTags edits the meta object.
 */
#include "presets/patch-apply.h"
#include "presets/patch-document.h"
#include "presets/patch-tags.h"
#include "tests/presets/param-stand-in.h"
#include "tests/support/temp-dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace hlv {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& p) {
    // Binary mode keeps the bytes exactly as written, so line-ending checks see what the save
    // produced.
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteText(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

TEST(PatchSave, WritesAReadableIndentedDocumentThatAppliesBack) {
    test::TempDir dir;
    test::ParamStandIn source;
    source.At(29).SetNormalized(0.3125); // Upper VCF cutoff
    source.At(117).Set(10.0);            // Reverb in slot 1
    // The Sub folder does not exist yet, so the save has to create the parent directory.
    const fs::path file = dir / "Sub" / "Pad.hvp";
    std::string error;
    ASSERT_TRUE(SavePatchDocument(file, BuildPatchDocument(source), error)) << error;
    const std::string text = ReadText(file);
    // rfind from position 0 is a prefix check: keys are written sorted, so createdWith comes
    // first, with two-space indent.
    EXPECT_EQ(text.rfind("{\n  \"createdWith\"", 0), 0u); // sorted keys, two-blank indent
    EXPECT_EQ(text.back(), '\n');

    const PatchReadResult r = ReadPatchDocumentFile(file);
    ASSERT_TRUE(r.ok) << r.error;
    test::ParamStandIn target;
    nlohmann::json applied = nlohmann::json::object();
    ApplyPatchDocument(target, r.document["patch"], applied);
    EXPECT_DOUBLE_EQ(target.At(29).GetNormalized(), 0.3125);
    EXPECT_EQ(target.At(117).Value(), 10.0);
}

TEST(PatchSave, KeepsTheTagsOfTheFileItReplacesUnlessItHasItsOwn) {
    test::TempDir dir;
    test::ParamStandIn source;
    const fs::path file = dir / "Bass.hvp";
    // The old tags include a duplicate, an empty string and a number, which the carry-over filters
    // out.
    const std::string tagged =
        R"({"format":"com.halvora.patch","kind":"patch","meta":{"tags":["Bass","Bass","",7,"Dark"]}})";
    struct Case {
        const char* name;
        std::string existing;
        nlohmann::json ownMeta; // null: the document has no "meta"
        nlohmann::json expectedTags;
    };
    // Without its own meta, the document keeps the old file's filtered tags. Its own tags list
    // wins, even when empty. An old file that isn't a patch, doesn't parse or has no meta adds no
    // meta.
    const Case cases[] = {
        {"carried over", tagged, nullptr, {"Bass", "Dark"}},
        {"own empty list wins", tagged, {{"tags", nlohmann::json::array()}}, nlohmann::json::array()},
        {"own list wins", tagged, {{"tags", {"Lead"}}}, {"Lead"}},
        {"existing is no patch", R"({"format":"com.halvora.midi-map","meta":{"tags":["X"]}})", nullptr,
         nullptr},
        {"existing is broken", R"({"meta":{"tags":["X"])", nullptr, nullptr},
        {"existing has no meta", R"({"format":"com.halvora.patch"})", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(file, c.existing);
        nlohmann::json doc = BuildPatchDocument(source);
        if (!c.ownMeta.is_null()) doc["meta"] = c.ownMeta;
        std::string error;
        ASSERT_TRUE(SavePatchDocument(file, doc, error)) << error;
        const auto saved = nlohmann::json::parse(ReadText(file));
        if (c.expectedTags.is_null()) {
            EXPECT_FALSE(saved.contains("meta"));
        } else {
            EXPECT_EQ(saved["meta"]["tags"], c.expectedTags);
        }
    }
}

TEST(PatchSave, ReportsTheWritersError) {
    test::TempDir dir;
    // A directory at the target path makes the write fail, and the error includes the reason.
    fs::create_directories(dir / "Taken.hvp");
    test::ParamStandIn source;
    std::string error;
    EXPECT_FALSE(SavePatchDocument(dir / "Taken.hvp", BuildPatchDocument(source), error));
    EXPECT_EQ(error, "Failed to write file: " + (dir / "Taken.hvp").string() + " (is a directory)");
}

TEST(PatchSave, AWriterKilledAtAnyMomentLeavesTheOldOrTheNewDocumentWhole) {
    test::TempDir dir;
    const fs::path file = dir / "Pad.hvp";
    test::ParamStandIn upper, lower;
    lower.At(29).SetNormalized(0.75);
    // Documents of several hundred kilobytes take long enough to write that many kills land
    // mid-write.
    nlohmann::json documents[2] = {BuildPatchDocument(upper), BuildPatchDocument(lower)};
    // The two comments differ in size and letter, so the documents differ and a save takes
    // measurable time.
    documents[0]["metadata"] = {{"comment", std::string(768 << 10, 'a')}};
    documents[1]["metadata"] = {{"comment", std::string(512 << 10, 'b')}};
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(SavePatchDocument(file, documents[0], error)) << error;
    const auto oneSave =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();

    // Kills spread over about three saves: some land mid-write, some after a save completed.
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    // The delay runs from 0 to three measured saves plus 1 ms.
    std::uniform_int_distribution<long long> delayUs(0, 3 * oneSave + 1000);
    int changes = 0;
    nlohmann::json previous = documents[0];
    for (int round = 0; round < 20; ++round) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child alternates the documents, starting with documents[1], and saves until
            // SIGKILL ends it.
            for (int i = 1;; ++i) {
                std::string ignored;
                SavePatchDocument(file, documents[i % 2], ignored);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
        kill(pid, SIGKILL);
        // The child is reaped before reading, so no writer is still running.
        waitpid(pid, nullptr, 0);
        const PatchReadResult r = ReadPatchDocumentFile(file);
        ASSERT_TRUE(r.ok) << "round " << round << ": " << r.error;
        // The file must parse and equal one of the two documents, never a mix or a truncated one.
        ASSERT_TRUE(r.document == documents[0] || r.document == documents[1]) << "round " << round;
        changes += r.document != previous;
        // Counting changes between rounds shows that the children did complete saves, not only
        // start them.
        previous = r.document;
    }
    EXPECT_GT(changes, 0); // the writers did get through now and then
}

TEST(PatchTags, ListsAreDistinctBoundedAndInOrder) {
    // Tags compare by exact case, so Bass and bass both stay. Repeats, empty strings, non-strings
    // and the 65-character string are dropped, while 64 characters is still accepted.
    const nlohmann::json mixed = {"Bass", "bass", "Bass", "", 7, std::string(65, 'x'), std::string(64, 'y')};
    EXPECT_EQ(TagsFromJson(mixed), (TagList{"Bass", "bass", std::string(64, 'y')}));
    nlohmann::json many = nlohmann::json::array();
    for (int i = 0; i < 40; ++i)
        many.push_back("t" + std::to_string(i));
    const TagList kept = TagsFromJson(many);
    // Only the first kMaxTags tags are kept in order, and the last kept being t31 shows the limit
    // is 32.
    ASSERT_EQ(kept.size(), kMaxTags);
    EXPECT_EQ(kept.back(), "t31");
    // A value that isn't an array gives an empty list.
    EXPECT_TRUE(TagsFromJson("Bass").empty());

    nlohmann::json doc = {{"meta", {{"tags", {"A"}}, {"author", "me"}}}};
    // nullopt removes tags and leaves other meta keys in place. Meta left empty is removed
    // entirely.
    ASSERT_TRUE(SetDocumentTags(doc, std::nullopt));
    EXPECT_EQ(doc["meta"], nlohmann::json({{"author", "me"}}));
    nlohmann::json onlyTags = {{"meta", {{"tags", {"A"}}}}};
    ASSERT_TRUE(SetDocumentTags(onlyTags, std::nullopt));
    EXPECT_FALSE(onlyTags.contains("meta"));
    nlohmann::json stringMeta = {{"meta", "x"}};
    // A meta that isn't an object is replaced by one holding the tags.
    ASSERT_TRUE(SetDocumentTags(stringMeta, TagList{"B"}));
    EXPECT_EQ(stringMeta["meta"]["tags"], nlohmann::json({"B"}));
    nlohmann::json notObject = nlohmann::json::array();
    // A document that isn't an object can't take tags, and the call returns false.
    EXPECT_FALSE(SetDocumentTags(notObject, TagList{}));
}

} // namespace
} // namespace hlv
