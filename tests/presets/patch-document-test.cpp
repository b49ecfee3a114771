/*
 * Tests the tables mapping document keys to parameter indices, the embedded Init patch, patch file
 * reading, and the naming, extension and path rules of the patch library. The table tests pin the
 * indices each table covers and their order. The load relies on the effect rows coming last and on
 * fixed offsets between the upper and lower tones. Reader tests compare exact error texts and
 * check that a failed read leaves a null document. Path tests work from a fixed root string or a
 * temporary directory and compare whole paths.
 */
#include "params/param-layout.h"
#include "presets/patch-apply.h"
#include "presets/patch-document.h"
#include "presets/patch-keys.h"
#include "tests/presets/param-stand-in.h"
#include "tests/support/temp-dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

namespace hlv {
namespace {

namespace fs = std::filesystem;

// The offset is added to each row's index, so a table can be checked against the lower engine's
// block.
std::set<int> Indices(std::span<const ParamKeyEntry> table, int offset = 0) {
    std::set<int> out;
    for (const auto& e : table)
        out.insert(e.index + offset);
    return out;
}

TEST(PatchKeys, PatchTableCoversThePatchSettingsAndNothingTheDocumentLeavesOut) {
    // The patch rows are 1..16, the effect rows 117..161, and 168..188 without the tone sync rows
    // 181..184. That gives 16 + 45 + 17 = 78.
    std::set<int> expected = test::IndexRange(1, 16);
    for (const int i : test::IndexRange(117, 161))
        expected.insert(i);
    for (const int i : test::IndexRange(168, 188))
        expected.insert(i);
    for (const int i : test::IndexRange(181, 184))
        expected.erase(i); // the tone LFO sync lives in the tones
    EXPECT_EQ(Indices(kPatchParamKeys), expected);
    std::set<std::string> keys;
    for (const auto& e : kPatchParamKeys)
        keys.insert(e.key);
    // Equal sizes mean no key appears twice in the table.
    EXPECT_EQ(keys.size(), kPatchParamKeys.size());
}

TEST(PatchKeys, EffectRowsComeLastSoTheChainLockCanStopBeforeThem) {
    // Rows from kPatchParamLockedRows on are exactly the 45 effect rows, so the boundary is 78 −
    // 45 = 33, and a locked load can stop at that row count.
    for (int r = 0; r < kPatchParamKeyCount; ++r) {
        const int index = kPatchParamKeys[static_cast<std::size_t>(r)].index;
        const bool effect = index >= 117 && index <= 161;
        EXPECT_EQ(effect, r >= kPatchParamLockedRows) << kPatchParamKeys[static_cast<std::size_t>(r)].key;
    }
    // Within a slot: the type first, then P0..P7.
    EXPECT_STREQ(kPatchParamKeys[33].key, "patch.fx1.type");
    EXPECT_EQ(kPatchParamKeys[33].index, 117);
    EXPECT_STREQ(kPatchParamKeys[41].key, "patch.fx1.p7");
    EXPECT_EQ(kPatchParamKeys[41].index, 125);
    EXPECT_STREQ(kPatchParamKeys[77].key, "patch.fx5.p7");
    EXPECT_EQ(kPatchParamKeys[77].index, 161);
}

TEST(PatchKeys, LfoTwoSyncKeysAreTheSameRowsAsInThePatchTable) {
    // The LFO2 sync table repeats the patch rows from 25 on, so both tables name the same keys and
    // indices.
    for (int r = 0; r < kLfo2SyncKeyCount; ++r) {
        EXPECT_STREQ(kLfo2SyncKeys[static_cast<std::size_t>(r)].key,
                     kPatchParamKeys[static_cast<std::size_t>(25 + r)].key);
        EXPECT_EQ(kLfo2SyncKeys[static_cast<std::size_t>(r)].index,
                  kPatchParamKeys[static_cast<std::size_t>(25 + r)].index);
    }
}

TEST(PatchKeys, ToneTablesLandInTheirEngineWithTheLowerOffsets) {
    EXPECT_EQ(Indices(kToneParamKeys), test::IndexRange(kUpperToneBase, kUpperToneBase + 48));
    EXPECT_EQ(Indices(kToneParamKeys, kLowerToneKeyOffset), test::IndexRange(kLowerToneBase, kLowerToneBase + 48));
    EXPECT_EQ(Indices(kToneLfoSyncKeys), (std::set<int>{181, 182}));
    EXPECT_EQ(Indices(kToneLfoSyncKeys, kLowerLfoSyncKeyOffset), (std::set<int>{183, 184}));
    EXPECT_EQ(Indices(kToneRangeKeys), test::IndexRange(189, 192));
    EXPECT_EQ(Indices(kToneRangeKeys, kLowerRangeKeyOffset), test::IndexRange(193, 196));
    // Row r sits at index 17 + r, so the tone table is contiguous from the upper base.
    for (int r = 0; r < kToneParamKeyCount; ++r)
        EXPECT_EQ(kToneParamKeys[static_cast<std::size_t>(r)].index, 17 + r);
    EXPECT_STREQ(kToneParamKeys[12].key, "vcf.cutoff");
    EXPECT_STREQ(kToneParamKeys[48].key, "eg.reset");
}

TEST(EmbeddedInit, IsACompletePatchDocumentWithEveryKey) {
    const PatchReadResult r = ReadEmbeddedInitPatch();
    ASSERT_TRUE(r.ok) << r.error;
    const auto& doc = r.document;
    EXPECT_EQ(doc["createdWith"]["version"], "0.0.1");
    EXPECT_EQ(doc["metadata"]["comment"], "Halvora default patch (= Init)");
    EXPECT_EQ(doc["patch"]["params"].size(), 78u);
    // Every patch key must be present, so loading Init leaves no patch row to a fallback.
    for (const auto& e : kPatchParamKeys)
        EXPECT_TRUE(doc["patch"]["params"].contains(e.key)) << e.key;
    for (const char* tone : {"toneA", "toneB"}) {
        const auto& t = doc["patch"][tone];
        EXPECT_EQ(t["modelRevision"], "rev4");
        EXPECT_EQ(t["metadata"]["name"], "Init");
        EXPECT_EQ(t["params"].size(), 55u);
        for (const auto& e : kToneParamKeys)
            EXPECT_TRUE(t["params"].contains(e.key)) << e.key;
        // Both tones carry the same cutoff, since the upper and lower tones of Init are alike.
        EXPECT_DOUBLE_EQ(t["params"]["vcf.cutoff"].get<double>(), 0.7215047647239513);
    }
}

TEST(EmbeddedInit, AppliesAsTheDefaultSplitAndDivisions) {
    test::ParamStandIn target;
    // applied starts as null instead of an empty object, and only the target's values are checked.
    nlohmann::json applied;
    ApplyPatchDocument(target, ReadEmbeddedInitPatch().document["patch"], applied);
    EXPECT_DOUBLE_EQ(target.At(4).Value(), 60.0); // split at middle C
    for (const int div : {182, 184, 186, 188}) {
        EXPECT_EQ(target.At(div).Value(), 8.0) << div; // "1/4", the division's default
    }
    EXPECT_EQ(target.At(7).Value(), 3.0);   // Poly-1
    EXPECT_EQ(target.At(117).Value(), 0.0); // every slot Off
}

TEST(PatchDocumentRead, RefusesWrongFormatOrKindAndAcceptsOtherVersions) {
    struct Case {
        const char* text;
        bool ok;
        const char* error;
    };
    // Only format and kind are checked, so an unknown formatVersion still reads. A wrong kind, a
    // wrong or missing format and a non-object share one message, while parse failures name the
    // given file.
    const Case cases[] = {
        {R"({"format":"com.halvora.patch","kind":"patch","formatVersion":7})", true, ""},
        {R"({"format":"com.halvora.patch","kind":"tone"})", false, "Not a Halvora patch file"},
        {R"({"format":"com.halvora.midi-map","kind":"patch"})", false, "Not a Halvora patch file"},
        {R"({"kind":"patch"})", false, "Not a Halvora patch file"},
        {R"([1,2])", false, "Not a Halvora patch file"},
        {R"({"format":"com.halvora.patch",)", false, "Failed to parse JSON: Bass.hvp"},
        {"", false, "Failed to parse JSON: Bass.hvp"},
    };
    for (const auto& c : cases) {
        const PatchReadResult r = ParsePatchDocument(c.text, "Bass.hvp");
        EXPECT_EQ(r.ok, c.ok) << c.text;
        EXPECT_EQ(r.error, c.error) << c.text;
        if (!c.ok) {
            // A failed read never hands back a partly parsed document.
            EXPECT_TRUE(r.document.is_null()) << c.text;
        }
    }
}

TEST(PatchDocumentRead, FileErrorsNameThePath) {
    test::TempDir dir;
    const fs::path missing = dir / "Missing.hvp";
    // Open failures include the full path, while a wrong kind read from a file gives the same
    // message as from text.
    EXPECT_EQ(ReadPatchDocumentFile(missing).error, "Failed to open file: " + missing.string());
    const fs::path tone = dir / "Tone.hvp";
    std::ofstream(tone) << R"({"format":"com.halvora.patch","kind":"tone"})";
    EXPECT_EQ(ReadPatchDocumentFile(tone).error, "Not a Halvora patch file");
}

TEST(PatchDisplayName, IsTheStemWithoutStreamsAndInitWhenEmpty) {
    // The name is the file name without its last extension, cut at the first ':'. An empty result
    // becomes Init, and a lone ".hvp" or a name without extension stays as it is.
    const std::pair<const char*, const char*> cases[] = {
        {"Bass/Deep.hvp", "Deep"},
        {"Brass.old.hvp", "Brass.old"},
        {".hvp", ".hvp"},
        {"Bass/", "Init"},
        {"", "Init"},
        {"Pad.hvp:stream", "Pad"},
        {":x.hvp", "Init"},
        {"NoExt", "NoExt"},
    };
    for (const auto& [path, name] : cases)
        EXPECT_EQ(PatchDisplayName(path), name) << path;
}

TEST(PatchExtensions, AcceptBothSpellingsAndEnsureTheWrittenOne) {
    // Extensions match regardless of case and the four-letter spelling also counts. A kind of 2
    // matches neither.
    EXPECT_TRUE(HasPatchExtension("a/B.HVP", kPatchFileKind));
    EXPECT_TRUE(HasPatchExtension("B.hlvp", kPatchFileKind));
    EXPECT_FALSE(HasPatchExtension("B.hvt", kPatchFileKind));
    EXPECT_TRUE(HasPatchExtension("B.Hlvt", kToneFileKind));
    EXPECT_FALSE(HasPatchExtension("B.hvp", 2));
    // An extension that already matches is kept as written. Any other last extension is replaced
    // by .hvp, so My.Bass becomes My.hvp.
    const std::pair<const char*, const char*> cases[] = {
        {"Bass", "Bass.hvp"},     {"Bass.txt", "Bass.hvp"}, {"Bass.hlvp", "Bass.hvp"},
        {"Bass.HVP", "Bass.HVP"}, {"My.Bass", "My.hvp"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(EnsurePatchExtension(in, kPatchFileKind), fs::path(out)) << in;
    EXPECT_EQ(EnsurePatchExtension("Lead", kToneFileKind), fs::path("Lead.hvt"));
}

TEST(RelativeLibraryPath, StaysInsideTheLibrary) {
    const fs::path root = "/lib/Halvora";
    const std::pair<const char*, const char*> accepted[] = {
        {"Bass/Deep.hvp", "/lib/Halvora/Bass/Deep.hvp"},
        {"./Bass//Deep.hvp", "/lib/Halvora/Bass/Deep.hvp"},
        {"Bass\\Deep.hvp", "/lib/Halvora/Bass/Deep.hvp"},
        // A letter and ':' without a separator is no drive: names the scan lists.
        {"C:Pad.hvp", "/lib/Halvora/C:Pad.hvp"},
        {"A:Folder/z.hvp", "/lib/Halvora/A:Folder/z.hvp"},
        {"Sub/D:/y.hvp", "/lib/Halvora/Sub/D:/y.hvp"},
    };
    for (const auto& [text, expected] : accepted) {
        fs::path file;
        EXPECT_TRUE(RelativeLibraryPath(text, root, file)) << text;
        EXPECT_EQ(file, fs::path(expected)) << text;
    }
    // Empty text, a ".." that leaves the root or returns to it, a drive letter followed by a
    // separator, both network-share forms and absolute paths are all refused.
    for (const char* refused :
         {"", "../x.hvp", "Bass/../../x.hvp", "a/..", "C:\\x.hvp", "c:/x.hvp", "z:\\",
          "\\\\server\\share\\x.hvp", "//server/share/x.hvp", "/etc/passwd"}) {
        // The sentinel shows that a refusal leaves the output path as it was.
        fs::path file = "unchanged";
        EXPECT_FALSE(ResolvePatchPath(refused, root, file)) << refused;
        EXPECT_EQ(file, fs::path("unchanged"));
    }
}

TEST(FileReferences, NameBuiltinFilesAndEmbeddedTones) {
    EXPECT_EQ(BuiltinInitEntry(),
              nlohmann::json::parse(R"({"name":"Init","path":"builtin:init","isBuiltin":true})"));
    test::TempDir dir;
    const fs::path root = dir / "lib";
    fs::create_directories(root / "Bass");
    // Inside the root, the entry holds the path relative to it with forward slashes, and the file
    // stem as name.
    EXPECT_EQ(PatchFileEntry(root / "Bass" / "Deep.hvp", root),
              nlohmann::json::parse(R"({"name":"Deep","path":"Bass/Deep.hvp"})"));
    const fs::path outside = dir / "elsewhere" / "Lead.hvp";
    // Outside the root, the entry holds the absolute path and is marked external.
    const auto external = PatchFileEntry(outside, root);
    EXPECT_EQ(external["path"], outside.string());
    EXPECT_EQ(external["isExternal"], true);
    fs::path file;
    EXPECT_FALSE(
        ResolvePatchPath(external["path"].get<std::string>(), root, file)); // absolute: not reloadable

    EXPECT_EQ(
        EmbeddedToneEntry("Init", BuiltinInitEntry(), "upper"),
        nlohmann::json::parse(R"({"name":"Init","path":"embedded:builtin:init#upper","isEmbedded":true})"));
    // An empty name falls back to the side. A source without a string path yields the scratch
    // reference.
    EXPECT_EQ(EmbeddedToneEntry("", BuiltinInitEntry(), "lower")["name"], "lower");
    EXPECT_EQ(EmbeddedToneEntry("X", nlohmann::json::object(), "lower")["path"], "embedded:scratch#lower");
    EXPECT_EQ(EmbeddedToneEntry("X", nlohmann::json{{"path", 7}}, "upper")["path"], "embedded:scratch#upper");
}

} // namespace
} // namespace hlv
