/*
 * Exercises tag writing on patch files. SetTagsOperation takes a setTags request and a library
 * root, resolves the relative path inside that root, and either rewrites the file's meta.tags or
 * removes them. It replies with the operation, status, path, and either the written list or an
 * error message. SetPatchTags is the file-level step and reports read and write failures through
 * an error string, and CopyTagsIfAbsent gives a copy the factory tags. Each case builds its files
 * in a fresh temporary folder and checks both the reply and the bytes left on disk.
 */
#include "presets/library-scan.h"
#include "presets/patch-tags.h"

#include "core/files.h"
#include "tests/presets/library-fixture.h"

#include <gtest/gtest.h>

namespace hlv {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Copies the given members and sets operation last, so a request can never name another operation.
json Request(const json& members) {
    json r = members;
    r["operation"] = "setTags";
    return r;
}

TEST(SetTags, WritesTheListOrRemovesItAndRepliesWithWhatWasWritten) {
    struct Case {
        const char* name;
        json fileMeta;   // null: the file has no "meta"
        json request;    // "path" is added
        json replyTags;  // the written list, or null when removed
        json metaAfter;  // null: the file has no "meta" afterwards
    };
    // Cleaning keeps the first of duplicate strings and drops numbers, empty strings and the
    // 65-letter tag, so six items become Pad and Warm. A request without a tags array removes the
    // tags, and removes meta itself when nothing else is left in it.
    const Case cases[] = {
        {"an empty list", nullptr, {{"tags", json::array()}}, json::array(), {{"tags", json::array()}}},
        {"a list, cleaned", nullptr, {{"tags", {"Pad", "Pad", 3, "", std::string(65, 'x'), "Warm"}}},
         {"Pad", "Warm"}, {{"tags", {"Pad", "Warm"}}}},
        {"replacing tags", {{"tags", {"Old"}}, {"author", "me"}}, {{"tags", {"New"}}}, {"New"},
         {{"author", "me"}, {"tags", {"New"}}}},
        {"no tags: meta with only tags goes", {{"tags", {"Old"}}}, json::object(), nullptr, nullptr},
        {"no tags: other members stay", {{"tags", {"Old"}}, {"author", "me"}}, json::object(), nullptr,
         {{"author", "me"}}},
        {"tags not an array count as none", {{"tags", {"Old"}}}, {{"tags", "Pad"}}, nullptr, nullptr},
        {"a meta that is no object is replaced", "text", {{"tags", {"A"}}}, {"A"}, {{"tags", {"A"}}}},
    };
    for (const Case& c : cases) {
        test::TempDir root;
        json doc = test::PatchJson(0.0, 0.0);
        if (!c.fileMeta.is_null()) doc["meta"] = c.fileMeta;
        // The file starts out compact, so the indentation checked below can only come from the
        // rewrite.
        test::WriteText(root / "Bass" / "Deep.hvp", doc.dump());
        json request = Request(c.request);
        request["path"] = "Bass/Deep.hvp";
        const json reply = SetTagsOperation(request, root.Path());
        EXPECT_EQ(reply, (json{{"operation", "setTags"}, {"status", "ok"}, {"path", "Bass/Deep.hvp"},
                               {"tags", c.replyTags}}))
            << c.name << ": " << reply.dump();
        const std::string text = test::ReadText(root / "Bass" / "Deep.hvp");
        // rfind from position 0 is a prefix test: the file must open with a brace, a newline and
        // two spaces.
        EXPECT_EQ(text.rfind("{\n  \"", 0), 0u) << c.name << ": two-blank indentation";
        EXPECT_EQ(text.back(), '\n') << c.name;
        json expected = doc;
        // Parsed documents compare by value, so only meta may differ from the original; erase does
        // nothing when meta was never there.
        expected.erase("meta");
        if (!c.metaAfter.is_null()) expected["meta"] = c.metaAfter;
        EXPECT_EQ(json::parse(text), expected) << c.name;
    }
}

TEST(SetTags, AnEmptyListShowsAsEmptyTagsInTheListing) {
    test::TempDir root, cacheDir;
    test::WritePatch(root / "p.hvp");
    ASSERT_EQ(SetTagsOperation(Request({{"path", "p.hvp"}, {"tags", json::array()}}), root.Path())["status"], "ok");
    PresetSummaryCache cache;
    const FactoryPathSet none;
    const json listing = BuildLibraryListing(root.Path(), {cache, cacheDir / "c.json", 1, none});
    ASSERT_EQ(listing.size(), 1u);
    // An explicit empty list reaches the listing as [], not as a missing member.
    EXPECT_EQ(listing[0]["tags"], json::array());
}

TEST(SetTags, RefusesWhatCannotBeTaggedAndLeavesFilesAlone) {
    test::TempDir dir;
    const fs::path root = dir / "lib";
    test::WritePatch(root / "Tone.hvt");
    test::WritePatch(dir / "outside.hvp");
    test::WritePatch(root / "folder.hvp" / "inner.hvp");
    // The link target never exists; the check at the end shows that a refused tag edit does not
    // create it.
    fs::create_symlink(root / "gone.hvp", root / "dangling.hvp");
    const std::string before = test::ReadText(dir / "outside.hvp");
    struct Case {
        json path; // absent when null
        std::string replyPath;
    };
    // Empty, built-in, wrong-extension, missing, dangling, folder, escaping, absolute and
    // drive-letter paths are all refused with one message. The reply echoes a string path and
    // gives an empty one when path is absent or not a string.
    for (const Case& c : {Case{"", ""}, Case{"builtin:init", "builtin:init"}, Case{"Tone.hvt", "Tone.hvt"},
                          Case{"missing.hvp", "missing.hvp"}, Case{"dangling.hvp", "dangling.hvp"},
                          Case{"folder.hvp", "folder.hvp"}, Case{"../outside.hvp", "../outside.hvp"},
                          Case{(dir / "outside.hvp").string(), (dir / "outside.hvp").string()},
                          Case{"C:/outside.hvp", "C:/outside.hvp"}, Case{nullptr, ""}, Case{7, ""}}) {
        json request = Request({{"tags", {"A"}}});
        if (!c.path.is_null()) request["path"] = c.path;
        EXPECT_EQ(SetTagsOperation(request, root), (json{{"operation", "setTags"},
                                                         {"status", "error"},
                                                         {"message", "This patch cannot be tagged"},
                                                         {"path", c.replyPath}}))
            << c.path.dump();
    }
    EXPECT_EQ(test::ReadText(dir / "outside.hvp"), before);
    EXPECT_FALSE(fs::exists(root / "missing.hvp"));
    EXPECT_FALSE(fs::exists(root / "gone.hvp"));
}

// Cut-off JSON, another document format, empty text and a top-level array are each refused, and
// the file's bytes stay identical.
TEST(SetTags, ABrokenOrForeignDocumentIsNeverRewritten) {
    test::TempDir root;
    for (const char* text : {"{\"format\":\"com.halvora.patch\",", "{\"format\":\"com.halvora.midi-map\"}", "",
                             "[1,2]"}) {
        test::WriteText(root / "p.hvp", text);
        const json reply = SetTagsOperation(Request({{"path", "p.hvp"}, {"tags", {"A"}}}), root.Path());
        EXPECT_EQ(reply, (json{{"operation", "setTags"},
                               {"status", "error"},
                               {"message", "Not a Halvora patch file"},
                               {"path", "p.hvp"}}))
            << text;
        EXPECT_EQ(test::ReadText(root / "p.hvp"), text);
    }
}

TEST(SetTags, ALinkedPatchStaysALinkAndItsTargetCarriesTheTags) {
    test::TempDir root, outside;
    test::WritePatch(outside / "Real.hvp", 0.0, 0.0, std::vector<std::string>{"Old"});
    fs::create_symlink(outside / "Real.hvp", root / "Linked.hvp");
    fs::create_directory_symlink(outside.Path(), root / "Out");
    const json first = SetTagsOperation(Request({{"path", "Linked.hvp"}, {"tags", {"New"}}}), root.Path());
    EXPECT_EQ(first["status"], "ok") << first.dump();
    // The tags are written through the link into the target, and the link itself is not replaced
    // by a regular file.
    EXPECT_TRUE(fs::is_symlink(root / "Linked.hvp"));
    EXPECT_EQ(json::parse(test::ReadText(outside / "Real.hvp"))["meta"]["tags"], json({"New"}));
    // Through a linked folder the same file is replaced in place as well.
    const json second = SetTagsOperation(Request({{"path", "Out/Real.hvp"}, {"tags", {"Again"}}}), root.Path());
    EXPECT_EQ(second["status"], "ok") << second.dump();
    EXPECT_TRUE(fs::is_symlink(root / "Linked.hvp"));
    EXPECT_EQ(json::parse(test::ReadText(root / "Linked.hvp"))["meta"]["tags"], json({"Again"}));
}

TEST(SetPatchTags, ReportsReadAndWriteFailuresWithThePath) {
    test::TempDir dir;
    std::string error;
    fs::create_directory(dir / "folder.hvp");
    // A folder cannot be read as a file, so the failure is a read failure that names the path.
    EXPECT_FALSE(SetPatchTags(dir / "folder.hvp", TagList{"A"}, error));
    EXPECT_EQ(error, "Failed to read file: " + PathToUtf8(dir / "folder.hvp"));

    // A file whose folder path leaves no room for the temporary folder's longer name: it
    // reads, but the rewrite fails, and the file stays as it was.
    fs::path folder = dir.Path();
    // 4096 - 2 - 5 - 4 = 4085 characters are wanted for the folder, which makes the file path 4085
    // + 1 + 5 = 4091.
    const std::size_t wanted = 4096 - 2 - std::string("p.hvp").size() - 4;
    while (folder.string().size() + 211 < wanted) folder /= std::string(200, 'd');
    // The loop leaves between 10 and 210 characters to go, and this last component plus its
    // separator brings the folder to exactly wanted.
    folder /= std::string(wanted - folder.string().size() - 1, 'e');
    fs::create_directories(folder);
    const fs::path file = folder / "p.hvp";
    test::WritePatch(file);
    const std::string before = test::ReadText(file);
    EXPECT_FALSE(SetPatchTags(file, TagList{"A"}, error));
    EXPECT_EQ(error, "Failed to write file: " + PathToUtf8(file) + " (File name too long)");
    EXPECT_EQ(test::ReadText(file), before);
}

TEST(CopyTagsIfAbsent, GivesFactoryTagsOnlyToACopyWithoutTags) {
    // The factory list has a duplicate; the copy receives it once.
    const json factory = {{"meta", {{"tags", {"Bass", "Bass", "Warm"}}}}};
    struct Case {
        const char* name;
        json target;
        json factory;
        bool changed;
        json meta; // the target's "meta" afterwards (null: none)
    };
    const json patch = test::PatchJson(0.0, 0.0);
    const auto with = [&](const json& meta) {
        json t = patch;
        t["meta"] = meta;
        return t;
    };
    // Tags are added only when the target is a patch with no tags member, its meta is absent or an
    // object, and the factory has a tag array. An existing empty list already counts as the copy's
    // own tags.
    const Case cases[] = {
        {"no meta", patch, factory, true, {{"tags", {"Bass", "Warm"}}}},
        {"meta without tags", with({{"author", "me"}}), factory, true, {{"author", "me"}, {"tags", {"Bass", "Warm"}}}},
        {"own tags", with({{"tags", {"Mine"}}}), factory, false, {{"tags", {"Mine"}}}},
        {"own empty tags", with({{"tags", json::array()}}), factory, false, {{"tags", json::array()}}},
        {"meta a string", with("text"), factory, false, "text"},
        {"factory without tags", patch, {{"meta", json::object()}}, false, nullptr},
        {"factory tags not a list", patch, {{"meta", {{"tags", "Bass"}}}}, false, nullptr},
        {"factory not an object", patch, json::array(), false, nullptr},
        {"target not a patch", {{"format", "x"}}, factory, false, nullptr},
    };
    for (const Case& c : cases) {
        json target = c.target;
        EXPECT_EQ(CopyTagsIfAbsent(target, c.factory), c.changed) << c.name;
        // contains is checked first because operator[] on a non-const json would insert a null
        // meta.
        EXPECT_EQ(target.contains("meta") ? target["meta"] : json(nullptr), c.meta) << c.name;
    }
}

} // namespace
} // namespace hlv
