// Preset actions through the page's message: the exact reply of every operation and error,
// loads that must change nothing, what a tone load sets, the five frames of each load, and
// where the library folder is made.
#include "tests/support/log-capture.h"
#include "tests/plugin/preset-actions-fixture.h"

#include "core/files.h"
#include "presets/factory-presets.h"
#include "presets/library-folder.h"
#include "presets/patch-document.h"
#include "presets/patch-keys.h"
#include "tests/presets/library-fixture.h"

#include <span>

namespace hlv {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Drives the plugin's preset-action handler with JSON requests and checks every message it posts
// back, using the fixture's helpers. WritePatch and WriteText place files under Root(). Act sends
// one request and returns everything the plugin posted in answer, which Only filters by tag; Reply
// yields the JSON answer. Each TEST_F gets a fresh fixture. Within a test, requests act on one
// plugin in order, so earlier requests set up later ones: a restore point, a tagged file, the
// library folder.
struct PresetActions : test::PresetActionsFixture {};

// Builds the plain status reply. The "message" key is added only when the text is non-empty, so
// Status("restoreSnapshot", "ok") compares against an object with exactly two keys.
json Status(const std::string& op, const std::string& status, const std::string& message = "") {
    json j = {{"operation", op}, {"status", status}};
    if (!message.empty()) j["message"] = message;
    return j;
}

// Runs the table in order on one plugin, so state carries between rows. The first restoreSnapshot
// has no restore point. After captureSnapshot, two restores in a row both answer ok, so restoring
// keeps the restore point.
TEST_F(PresetActions, EveryOperationAndErrorAnswersExactlyAsTabled) {
    // The fake records what the folder opener was given. Its arguments are checked after the loop.
    test::FakeOpener opener; // openLibraryFolder starts the desktop's file browser
    WritePatch("My Pad.hvp");
    // Invalid JSON, a file of kind "tone", and a patch-kind file in a subfolder. The table uses
    // them for the parse-failure, wrong-kind and setTags rows.
    WriteText("Broken.hvp", "{");
    WriteText("Tone.hvt", R"({"format":"com.halvora.patch","kind":"tone"})");
    WriteText("Sub/Tagged.hvp", R"({"format":"com.halvora.patch","kind":"patch"})");
    const std::string root = Root().string();
    const json initRef = {{"isBuiltin", true}, {"name", "Init"}, {"path", "builtin:init"}};
    const json initTone = {{"isEmbedded", true}, {"name", "Init"}, {"path", "embedded:builtin:init#upper"}};
    const json padRef = {{"name", "My Pad"}, {"path", "My Pad.hvp"}};
    const auto initDoc = ReadEmbeddedInitPatch().document;
    struct Case {
        std::string request;
        // A null reply means the request must post no result message at all.
        json reply;          // null: no tag-203 message
        bool values = false; // the reply carries a non-empty "values" (compared without it)
        // Set when the request must also post exactly one library message under kUiPresetLibrary.
        // Only refreshLibrary and addMissingFactoryPresets set it.
        bool snapshot = false;
    };
    // The checkFactoryPresets answer is computed here, before any request runs. The
    // addMissingFactoryPresets row expects every factory preset copied and none failed, so the
    // library starts with none of them. Other rows show the rules: operation names are
    // case-sensitive. readPatchDocuments drops non-string paths and gives null for bad, missing or
    // unparsable ones. A non-array "paths" gives an empty list. A non-string loadTone slot is
    // answered as "upper".
    const std::vector<Case> cases = {
        {"[1]", Status("unknown", "error", "Failed to parse preset action JSON")},
        {"no json", Status("unknown", "error", "Failed to parse preset action JSON")},
        {R"({"operation":"loadPatch"/* c */})", Status("unknown", "error", "Failed to parse preset action JSON")},
        {"{}", Status("unknown", "error", "Unsupported preset action: unknown")},
        {R"({"operation":7})", Status("unknown", "error", "Unsupported preset action: unknown")},
        {R"({"operation":"loadpatch"})", Status("loadpatch", "error", "Unsupported preset action: loadpatch")},
        {R"({"operation":"setNavScope","paths":["A.hvp",3]})", nullptr},
        {R"({"operation":"setBrowserState","state":{"view":"grid"}})", nullptr},
        {R"({"operation":"discardSnapshot"})", nullptr},
        {R"({"operation":"restoreSnapshot"})", Status("restoreSnapshot", "error", "No restore point")},
        {R"({"operation":"captureSnapshot"})", nullptr},
        {R"({"operation":"restoreSnapshot"})", Status("restoreSnapshot", "ok"), true},
        {R"({"operation":"restoreSnapshot"})", Status("restoreSnapshot", "ok"), true},
        {R"({"operation":"openLibraryFolder"})", nullptr},
        {R"({"operation":"checkFactoryPresets"})",
         {{"factoryPresetsMissing", FindMissingFactoryPresets(LibraryFolderPath(), kFactoryPresets)},
          {"operation", "checkFactoryPresets"},
          {"status", "ok"}}},
        {R"({"operation":"refreshLibrary"})", nullptr, false, true},
        {R"({"operation":"setTags","path":"builtin:init","tags":["A"]})",
         {{"message", "This patch cannot be tagged"}, {"operation", "setTags"}, {"path", "builtin:init"}, {"status", "error"}}},
        {R"({"operation":"setTags","path":"Sub/Tagged.hvp","tags":["Warm"]})",
         {{"operation", "setTags"}, {"path", "Sub/Tagged.hvp"}, {"status", "ok"}, {"tags", {"Warm"}}}},
        {R"({"operation":"addMissingFactoryPresets"})",
         {{"copied", kFactoryPresets.size()}, {"failed", 0}, {"operation", "addMissingFactoryPresets"}, {"status", "ok"}},
         false,
         true},
        {R"({"operation":"loadPatch","path":"builtin:init"})",
         {{"fileRef", initRef},
          {"lowerTone", {{"isEmbedded", true}, {"name", "Init"}, {"path", "embedded:builtin:init#lower"}}},
          {"operation", "loadPatch"},
          {"status", "ok"},
          {"upperTone", initTone}},
         true},
        {R"({"operation":"loadPatch","path":"My Pad.hvp"})",
         {{"fileRef", padRef},
          {"lowerTone", {{"isEmbedded", true}, {"name", "My Pad"}, {"path", "embedded:My Pad.hvp#lower"}}},
          {"operation", "loadPatch"},
          {"status", "ok"},
          {"upperTone", {{"isEmbedded", true}, {"name", "My Pad"}, {"path", "embedded:My Pad.hvp#upper"}}}},
         true},
        {R"({"operation":"loadPatch"})", Status("loadPatch", "error", "Invalid patch path")},
        {R"({"operation":"loadPatch","path":"../x.hvp"})", Status("loadPatch", "error", "Invalid patch path")},
        {R"({"operation":"loadPatch","path":"/etc/x.hvp"})", Status("loadPatch", "error", "Invalid patch path")},
        {R"({"operation":"loadPatch","path":"Missing.hvp"})",
         Status("loadPatch", "error", "Failed to open file: " + root + "/Missing.hvp")},
        {R"({"operation":"loadPatch","path":"Broken.hvp"})",
         Status("loadPatch", "error", "Failed to parse JSON: " + root + "/Broken.hvp")},
        {R"({"operation":"loadPatch","path":"Tone.hvt"})", Status("loadPatch", "error", "Not a Halvora patch file")},
        {R"({"operation":"readPatchDocuments","paths":[7,"builtin:init","Nope.hvp","../x.hvp","Broken.hvp"]})",
         {{"documents",
           {{{"document", initDoc}, {"path", "builtin:init"}},
            {{"document", nullptr}, {"path", "Nope.hvp"}},
            {{"document", nullptr}, {"path", "../x.hvp"}},
            {{"document", nullptr}, {"path", "Broken.hvp"}}}},
          {"operation", "readPatchDocuments"},
          {"status", "ok"}}},
        {R"({"operation":"readPatchDocuments","paths":"x"})",
         {{"documents", json::array()}, {"operation", "readPatchDocuments"}, {"status", "ok"}}},
        // No dialog answers are scripted here and no dump was received.
        {R"({"operation":"importMksDump"})",
         Status("importMksDump", "error", "The file dialog could not be opened: no scripted answer")},
        {R"({"operation":"bulkImportComplete"})", Status("bulkImportComplete", "error", "patchFolderPath is empty")},
        {R"({"operation":"exportCurrentAsMid"})", Status("exportCurrentAsMid", "error", "data is empty")},
        {R"({"operation":"dumpCurrentToMidi"})", {{"operation", "dumpCurrentToMidi"}, {"status", "ok"}, {"sysexMessages", 5}}},
        {R"({"operation":"requestMksBulkDump"})", nullptr},
        {R"({"operation":"loadMksMidForDump"})",
         Status("loadMksMidForDump", "error", "The file dialog could not be opened: no scripted answer")},
        {R"({"operation":"dumpMidFileStart"})", Status("dumpMidFileStart", "error", "Empty payload")},
        {R"({"operation":"dumpMidFileCancel"})",
         {{"datMessages", 0}, {"operation", "dumpMidFileStart"}, {"status", "cancelled"}}},
        {R"({"operation":"mksBulkDumpFormatChoice","choice":"mid"})", Status("mksBulkDumpFormatChoice", "cancelled")},
        {R"({"operation":"loadTone","slot":"lower","path":"builtin:init"})",
         {{"fileRef", initTone}, {"operation", "loadTone"}, {"slot", "lower"}, {"status", "ok"}}, true},
        {R"({"operation":"loadTone","slot":5,"source":"lower","path":"My Pad.hvp"})",
         {{"fileRef", {{"isEmbedded", true}, {"name", "My Pad"}, {"path", "embedded:My Pad.hvp#lower"}}},
          {"operation", "loadTone"},
          {"slot", "upper"},
          {"status", "ok"}},
         true},
        {R"({"operation":"loadTone","path":"../x.hvp"})", Status("loadTone", "error", "Invalid patch path")},
        {R"({"operation":"loadTone","path":"Tone.hvt"})", Status("loadTone", "error", "Not a Halvora patch file")},
        {R"({"operation":"loadTone","path":"Missing.hvp"})",
         Status("loadTone", "error", "Failed to open file: " + root + "/Missing.hvp")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        // Act returns every message the request caused, of any tag. That lets the next two checks
        // prove that nothing beyond the reply and the optional library message was sent.
        const auto messages = Act(c.request);
        const auto replies = Only(messages, kUiPresetActionResult);
        EXPECT_EQ(Only(messages, kUiPresetLibrary).size(), c.snapshot ? 1u : 0u);
        EXPECT_EQ(messages.size(), replies.size() + (c.snapshot ? 1u : 0u)) << "nothing else is sent";
        // Rows with a null reply expect silence from the result channel and skip the content
        // comparison.
        if (c.reply.is_null()) {
            EXPECT_TRUE(replies.empty());
            continue;
        }
        ASSERT_EQ(replies.size(), 1u);
        json reply = replies[0].Json();
        // The "values" object depends on the loaded patch. Only its presence and non-emptiness are
        // checked before it is removed from the comparison.
        if (c.values) {
            ASSERT_TRUE(reply["values"].is_object());
            EXPECT_FALSE(reply["values"].empty());
            reply.erase("values");
        }
        EXPECT_EQ(reply, c.reply);
        // nlohmann's dump() is compact and writes object keys in sorted order. The raw payload
        // must equal a re-dump of its own parse, so the plugin must send exactly that form.
        EXPECT_EQ(replies[0].payload, replies[0].Json().dump()) << "compact, keys in byte order";
    }
    // setNavScope kept only the string entry of ["A.hvp", 3]. setBrowserState stored its object as
    // given. The opener was called once with the library root.
    EXPECT_EQ(f.Plugin().Presets().NavScope(), std::vector<std::string>{"A.hvp"});
    EXPECT_EQ(f.Plugin().Presets().BrowserState(), json({{"view", "grid"}}));
    EXPECT_EQ(opener.Args(1), (std::vector<std::string>{root, "end"}));
}

// An empty payload gets its own message, distinct from the JSON parse failure, so it is answered
// before parsing or dispatch.
TEST_F(PresetActions, AnEmptyPayloadIsAnsweredBeforeDispatch) {
    const auto replies = Only(Act(""), kUiPresetActionResult);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].Json(), Status("unknown", "error", "Preset action payload is empty"));
}

// The library folder is made lazily. The factory check, setNavScope, restoreSnapshot and an
// unparsable "[]" leave it absent. An unsupported operation creates it and logs the operation's
// name.
TEST_F(PresetActions, AnUnknownOperationCreatesTheLibraryFolderButTheFactoryCheckDoesNot) {
    ASSERT_FALSE(fs::exists(Root()));
    for (const char* request : {R"({"operation":"checkFactoryPresets"})", R"({"operation":"setNavScope"})",
                                R"({"operation":"restoreSnapshot"})", "[]"}) {
        Act(request);
        EXPECT_FALSE(fs::exists(Root())) << request;
    }
    // The capture must exist before the request, or the log line is missed.
    test::LogCapture log;
    Act(R"({"operation":"frobnicate"})");
    EXPECT_TRUE(fs::is_directory(Root()));
    EXPECT_TRUE(log.Has("HandlePresetAction: unsupported operation 'frobnicate'"));
}

TEST_F(PresetActions, LoadsThatFailChangeNoParameterAndSendNothingToTheUnit) {
    // Valid JSON but the wrong kind, a wrong format, and a directory named like a patch. Each must
    // be refused after the path passes the path check.
    WriteText("Tone.hvp", R"({"format":"com.halvora.patch","kind":"tone","patch":{"params":{"master":1}}})");
    WriteText("Foreign.hvp", R"({"format":"other","kind":"patch","patch":{"params":{"master":1}}})");
    fs::create_directories(Root() / "Folder.hvp");
    // Gives every parameter a known value from the repeating pattern 0, 1/7 … 6/7. Any parameter
    // touched by a failed load would then show up against `before`.
    for (int i = 0; i < kNumParams; ++i) f.Plugin().SetParamNormalized(i, (i % 7) / 7.0);
    const auto before = Normalized();
    // Clears the recorded SysEx so the final check sees only what these failed loads sent.
    f.Host().ClearReports();
    for (const char* op : {"loadPatch", "loadTone"}) {
        for (const char* path : {"../x.hvp", "/etc/x.hvp", "Sub/../../x.hvp", "Missing.hvp", "Tone.hvp",
                                 "Foreign.hvp", "Folder.hvp"}) {
            // "slot" is always present, so loadTone fails on the path and not on a missing slot.
            // "Sub/../../x.hvp" leaves the root only after its ".." steps are resolved.
            const json reply = Reply(json({{"operation", op}, {"path", path}, {"slot", "lower"}}).dump());
            EXPECT_EQ(reply["status"], "error") << op << " " << path;
            EXPECT_EQ(Normalized(), before) << op << " " << path;
        }
    }
    EXPECT_TRUE(f.Host().SysExOut().empty());
    // Both operations report an unusable path with the same message.
    EXPECT_EQ(Reply(R"({"operation":"loadPatch","path":"../x.hvp"})")["message"], "Invalid patch path");
    EXPECT_EQ(Reply(R"({"operation":"loadTone","path":"/etc/x.hvp"})")["message"], "Invalid patch path");
}

TEST_F(PresetActions, ALowerToneLoadedFromTheUpperToneSetsOnlyTheLowerTone) {
    std::vector<std::pair<int, double>> upper;
    // Upper tone parameters 17…65 get 0.01·(i−10), so 17 → 0.07 and 65 → 0.55. The six listed
    // indices get 1.0. Distinct values make a wrong mapping visible.
    for (int i = 17; i <= 65; ++i) upper.emplace_back(i, 0.01 * (i - 10));
    for (int i : {181, 182, 189, 190, 191, 192}) upper.emplace_back(i, 1.0);
    WritePatch("Source.hvp", upper);
    const auto before = Normalized();
    const json reply = Reply(R"({"operation":"loadTone","slot":"lower","source":"upper","path":"Source.hvp"})");
    ASSERT_EQ(reply["status"], "ok");
    std::vector<int> indices;
    for (const auto& [key, value] : reply["values"].items()) indices.push_back(std::stoi(key));
    std::sort(indices.begin(), indices.end());
    std::vector<int> expected;
    // The Lower counterparts are 49 above the Upper ones, 17 → 66 and 65 → 114, plus the six
    // paired indices. The reply's "values" must name exactly these.
    for (int i = 66; i <= 114; ++i) expected.push_back(i);
    for (int i : {183, 184, 193, 194, 195, 196}) expected.push_back(i);
    EXPECT_EQ(indices, expected);
    const auto after = Normalized();
    for (int i = 0; i < kNumParams; ++i) {
        // Indices the load set are skipped; every other parameter must be unchanged.
        if (std::find(expected.begin(), expected.end(), i) != expected.end()) continue;
        EXPECT_EQ(after[static_cast<std::size_t>(i)], before[static_cast<std::size_t>(i)]) << i;
    }
    // Each Lower parameter now holds what the file's Upper tone held under the same key.
    const json tone = json::parse(test::ReadText(Root() / "Source.hvp"))["patch"]["toneA"]["params"];
    // For each key table, the Lower index is the table index plus that table's Lower offset. Both
    // the plugin's value there and the reply's value under its decimal index must equal the file's
    // toneA value for the key.
    const auto check = [&](std::span<const ParamKeyEntry> table, int lowerOffset) {
        for (const auto& e : table) {
            const int lower = e.index + lowerOffset;
            EXPECT_DOUBLE_EQ(after[static_cast<std::size_t>(lower)], tone[e.key].get<double>()) << e.key;
            EXPECT_DOUBLE_EQ(reply["values"][std::to_string(lower)].get<double>(), tone[e.key].get<double>()) << e.key;
        }
    };
    check(kToneParamKeys, kLowerToneKeyOffset);
    check(kToneLfoSyncKeys, kLowerLfoSyncKeyOffset);
    check(kToneRangeKeys, kLowerRangeKeyOffset);
    EXPECT_EQ(f.Plugin().CurrentPatchPath(), "") << "a tone load names no current patch";
}

// Reduces recorded frames to their byte counts for comparison.
std::vector<int> FrameSizes(const std::vector<kit::SysExFrame>& frames) {
    std::vector<int> sizes;
    for (const auto& frame : frames) sizes.push_back(frame.size);
    return sizes;
}

TEST_F(PresetActions, EachLoadHandsTheRouteFiveFrames) {
    WritePatch("A.hvp");
    // Gives the later restoreSnapshot request a restore point, so it loads like the others.
    Act(R"({"operation":"captureSnapshot"})");
    // Every load hands over five frames of these byte counts, whether it comes from a file, the
    // built-in Init, a single tone or a restore.
    const std::vector<int> five = {10, 23, 23, 56, 56};
    for (const char* request : {R"({"operation":"loadPatch","path":"A.hvp"})", R"({"operation":"loadPatch","path":"builtin:init"})",
                                R"({"operation":"loadTone","slot":"lower","path":"A.hvp"})",
                                R"({"operation":"restoreSnapshot"})"}) {
        f.Host().ClearReports();
        EXPECT_EQ(Reply(request)["status"], "ok") << request;
        EXPECT_EQ(FrameSizes(f.Host().SysExOut()), five) << request;
        const auto& first = f.Host().SysExOut().front();
        // Each batch starts with a SysEx start byte, and the program message comes first.
        EXPECT_EQ(first.data[0], 0xF0);
        EXPECT_EQ(first.data[2], 0x34) << "the program message first";
    }
    // Sending the current patch directly returns the number of frames, the same five.
    EXPECT_EQ(f.Plugin().SendCurrentToMks80(), 5);
}

// A plugin build differs from the default fixture: frames go to the host only from the audio
// thread.
struct PluginPresetActions : test::PresetActionsFixture {
    PluginPresetActions() : PresetActionsFixture(PluginVariant::kInstrument, kit::KitApi::kVst3) {}
};

TEST_F(PluginPresetActions, APluginHandsAllFiveFramesToTheHostAtTheNextBlock) {
    // Prepare is needed so that Process runs and delivers the queued frames.
    f.Host().Prepare(48000.0, 64);
    f.Host().ClearReports();
    EXPECT_EQ(Reply(R"({"operation":"loadPatch","path":"builtin:init"})")["status"], "ok");
    EXPECT_TRUE(f.Host().SysExOut().empty()) << "not from the UI thread";
    f.Host().Process(64);
    EXPECT_EQ(FrameSizes(f.Host().SysExOut()), (std::vector<int>{10, 23, 23, 56, 56}));
    // A frame 600 bytes long with proper start and end bytes is still refused as oversized and
    // logged. A null pointer is refused too.
    std::vector<std::uint8_t> huge(600, 0);
    huge.front() = 0xF0;
    huge.back() = 0xF7;
    test::LogCapture log;
    EXPECT_FALSE(f.Plugin().SendMks80Sysex(huge.data(), static_cast<int>(huge.size())));
    EXPECT_TRUE(log.Has("SendMks80Sysex: host fallback dropped oversized frame (600 bytes)"));
    EXPECT_FALSE(f.Plugin().SendMks80Sysex(nullptr, 10));
}

TEST_F(PresetActions, LoadingAPatchNamesItInTheBankStateAndAsTheCurrentPatch) {
    WritePatch("Bass/Deep.hvp");
    // The current patch path comes from the bank state the UI sends.
    f.Tagged(kUiBankState, R"({"patch":{"path":"Old.hvp"},"slots":[1]})");
    EXPECT_EQ(f.Plugin().CurrentPatchPath(), "Old.hvp");
    ASSERT_EQ(Reply(R"({"operation":"loadPatch","path":"Bass/Deep.hvp"})")["status"], "ok");
    EXPECT_EQ(f.Plugin().CurrentPatchPath(), "Bass/Deep.hvp");
    const json bank = json::parse(f.Plugin().BankStateJson());
    // The bank's patch entry takes its name from the file's stem without folder or extension. The
    // tone paths follow the embedded form. The UI's "slots" are kept untouched by the load.
    EXPECT_EQ(bank["patch"], json({{"name", "Deep"}, {"path", "Bass/Deep.hvp"}}));
    EXPECT_EQ(bank["upperTone"]["path"], "embedded:Bass/Deep.hvp#upper");
    EXPECT_EQ(bank["slots"], json({1}));
    // A restore point names the patch current at its capture.
    Act(R"({"operation":"captureSnapshot"})");
    Act(R"({"operation":"loadPatch","path":"builtin:init"})");
    Act(R"({"operation":"restoreSnapshot"})");
    EXPECT_EQ(f.Plugin().CurrentPatchPath(), "Bass/Deep.hvp");
}

} // namespace
} // namespace hlv
