// The library snapshot (tag 204) and patch stepping by MIDI, through the page's messages and
// the idle tick, on a library in a fresh HOME.
#include "tests/support/log-capture.h"
#include "tests/plugin/preset-actions-fixture.h"

#include "presets/factory-presets.h"
#include "presets/library-folder.h"
#include "tests/presets/library-fixture.h"

#include <regex>

namespace hlv {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The row the built-in Init patch takes in a snapshot; the tests below expect it even when the
// library folder is empty or cannot be read.
const json kInitEntry = {{"isBuiltin", true}, {"name", "Init"}, {"path", "builtin:init"}};

struct LibrarySnapshot : test::PresetActionsFixture {
    // The snapshots sent by one request.
    std::vector<json> Snapshots(const std::string& request) {
        std::vector<json> out;
        // Only() keeps the messages on the library tag from what Act returned, so replies on other
        // tags in the same request are ignored; each kept message is parsed as JSON.
        for (const auto& m : Only(Act(request), kUiPresetLibrary)) out.push_back(m.Json());
        return out;
    }
};

// A fresh root gives one snapshot whose patch list is Init alone, whose missing-factory flag
// matches FindMissingFactoryPresets on the same root, and whose presetRoot is the root as text.
TEST_F(LibrarySnapshot, AnEmptyLibraryListsTheBuiltInInitAlone) {
    test::LogCapture log;
    const auto snapshots = Snapshots(R"({"operation":"refreshLibrary"})");
    ASSERT_EQ(snapshots.size(), 1u);
    EXPECT_EQ(snapshots[0], json({{"factoryPresetsMissing", FindMissingFactoryPresets(Root(), kFactoryPresets)},
                                  {"patches", {kInitEntry}},
                                  {"presetRoot", Root().string()}}));
    // The timing line is matched by pattern because its byte count and millisecond figures change
    // from run to run; only the entry count of 1 and the zero files read are fixed.
    const std::regex line(R"(PresetLibrary snapshot: 1 entries, \d+ bytes json, \d+\.\d ms \(factorySync \d+\.\d / )"
                          R"(scan \d+\.\d, 0 files read / missingCheck \d+\.\d / send \d+\.\d\))");
    const auto lines = log.Lines();
    // Exactly one summary line for one refresh.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return std::regex_match(l, line); }), 1);
    // The stepping listing comes from the same scan, so it also holds only Init, marked built-in.
    EXPECT_EQ(f.Plugin().Presets().Listing(), (LibraryListing{{"builtin:init", "Init", true}}));
    EXPECT_FALSE(dialogs.Busy());
    // Two busy changes are the wait cursor going on and then off; Busy() being false confirms the
    // second change turned it off.
    EXPECT_EQ(dialogs.BusyChanges(), 2) << "a wait cursor while it was built";
}

// Counts log lines that begin with the factory install summary; rfind at position 0 is a prefix
// test.
int InstallLines(const test::LogCapture& log) {
    const auto lines = log.Lines();
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("FactoryPresets: copied=", 0) == 0;
    }));
}

TEST_F(LibrarySnapshot, AFirstSnapshotInstallsTheFactoryFilesAndAForcedPassAddsMissingOnes) {
    // With the manifest gone the settings look as if the factory files were never installed, so
    // the next refresh copies them.
    fs::remove(SettingsFolder() / kFactoryManifestName);
    test::LogCapture log;
    auto snapshots = Snapshots(R"({"operation":"refreshLibrary"})");
    ASSERT_EQ(snapshots.size(), 1u);
    // The snapshot lists the patches (and the one user file); the MIDI maps are installed beside them.
    std::size_t patchRows = 0;
    // Every factory row, .hvp or not, must now exist as a file under the root; only the .hvp rows
    // are counted as patches.
    for (const auto& row : kFactoryPresets) {
        const fs::path file = Root() / fs::u8path(row.path);
        if (file.extension() == ".hvp") ++patchRows;
        EXPECT_TRUE(fs::is_regular_file(file)) << row.path;
    }
    EXPECT_EQ(patchRows, 531u);
    // The snapshot has one row more than the .hvp count, as the lone Init row of an empty library
    // accounts for.
    EXPECT_EQ(snapshots[0]["patches"].size(), patchRows + 1);
    EXPECT_EQ(snapshots[0]["factoryPresetsMissing"], false);
    EXPECT_FALSE(snapshots[0].contains("factorySyncError"));
    // One install summary for the whole refresh.
    EXPECT_EQ(InstallLines(log), 1);

    // Another refresh in this process does not try again, even with files gone.
    fs::remove(Root() / fs::u8path(kFactoryPresets[0].path));
    // Row 0 is simply gone, while row 1 is replaced by a folder of the same name, which a copy
    // cannot overwrite.
    fs::remove(Root() / fs::u8path(kFactoryPresets[1].path));
    fs::create_directories(Root() / fs::u8path(kFactoryPresets[1].path));
    snapshots = Snapshots(R"({"operation":"refreshLibrary"})");
    EXPECT_EQ(snapshots[0]["factoryPresetsMissing"], true);
    // Still one install line: the automatic copy does not run again in this process, yet the
    // snapshot now reports files missing.
    EXPECT_EQ(InstallLines(log), 1);

    // Asked for: the missing file comes back; the folder in a file's place is the error.
    const auto messages = Act(R"({"operation":"addMissingFactoryPresets"})");
    const auto reply = Only(messages, kUiPresetActionResult);
    ASSERT_EQ(reply.size(), 1u);
    // The expected message uses the canonical root, so it matches however the root path was
    // spelled.
    const std::string blocked = PathToUtf8(fs::canonical(Root()) / fs::u8path(kFactoryPresets[1].path));
    // copied 1 is row 0 restored and failed 1 is row 1 blocked by its folder; with that one
    // failure the status is error although a copy succeeded.
    EXPECT_EQ(reply[0].Json(), json({{"copied", 1},
                                     {"failed", 1},
                                     {"message", blocked + ": is a directory"},
                                     {"operation", "addMissingFactoryPresets"},
                                     {"status", "error"}}));
    EXPECT_EQ(Only(messages, kUiPresetLibrary).size(), 1u) << "the snapshot goes out with the reply";
    EXPECT_TRUE(fs::exists(Root() / fs::u8path(kFactoryPresets[0].path)));
}

TEST_F(LibrarySnapshot, ALibraryThatIsAFileIsAnAccessErrorWithItsReason) {
    // The parent is created so the root itself can be written as a plain file.
    fs::create_directories(Root().parent_path());
    std::ofstream(Root()) << "not a folder";
    test::LogCapture log;
    const auto snapshots = Snapshots(R"({"operation":"refreshLibrary"})");
    ASSERT_EQ(snapshots.size(), 1u);
    EXPECT_EQ(snapshots[0]["accessError"], true);
    EXPECT_EQ(snapshots[0]["accessErrorDetail"], "not a directory");
    // Even with the root unusable the patch list still offers Init, and factoryPresetsMissing is
    // still sent as a boolean.
    EXPECT_EQ(snapshots[0]["patches"], json::array({kInitEntry}));
    EXPECT_TRUE(snapshots[0]["factoryPresetsMissing"].is_boolean());
    EXPECT_TRUE(log.Has("PresetLibrary access error: not a directory (20) root=" + Root().string()));
}

TEST_F(LibrarySnapshot, RefreshSendsOnlyTheSnapshotAndTheFactoryCheckOnlyItsReply) {
    // A refresh is answered with the library snapshot alone and no action result.
    const auto refresh = Act(R"({"operation":"refreshLibrary"})");
    ASSERT_EQ(refresh.size(), 1u);
    EXPECT_EQ(refresh[0].tag, kUiPresetLibrary);
    // The root is removed before the check to show that the check only looks and does not recreate
    // the folder.
    fs::remove_all(Root());
    const auto check = Act(R"({"operation":"checkFactoryPresets"})");
    ASSERT_EQ(check.size(), 1u);
    EXPECT_EQ(check[0].tag, kUiPresetActionResult);
    EXPECT_FALSE(fs::exists(Root())) << "the check creates nothing";
}

// A name that is not UTF-8, or holds a backslash, could be listed but never loaded: it is left
// out, and the snapshot says how many were.
TEST_F(LibrarySnapshot, EntriesCarryTheirSummariesAndNamesThatCannotBeLoadedAreCountedInstead) {
    test::LogCapture log;
    // Two valid patches, one in a subfolder with a tag, and two names the existing comment
    // describes as unusable.
    test::WritePatch(Root() / "Bass" / "Deep.hvp", 0.0, 0.5, std::vector<std::string>{"Dark"});
    test::WritePatch(Root() / "Lead.hvp", 1.0, 0.0);
    test::WritePatch(Root() / "Bad\xff.hvp");
    test::WritePatch(Root() / "Back\\slash.hvp");
    const auto snapshots = Snapshots(R"({"operation":"refreshLibrary"})");
    ASSERT_EQ(snapshots.size(), 1u);
    const json& patches = snapshots[0]["patches"];
    // Three rows: the two good patches and Init; the two unusable names are counted, not listed.
    ASSERT_EQ(patches.size(), 3u);
    // Bass/Deep.hvp sorts before Lead.hvp, and its row carries the summary read from the file,
    // including the tag passed to WritePatch.
    EXPECT_EQ(patches[0], json::parse(R"({"assignMode":2,"isWhole":true,"keyMode":0,"name":"Deep",
                                           "path":"Bass/Deep.hvp","tags":["Dark"]})"));
    EXPECT_EQ(patches[1]["path"], "Lead.hvp");
    // Init comes after the files.
    EXPECT_EQ(patches[2], kInitEntry);
    EXPECT_EQ(snapshots[0]["leftOut"], json({{"folderLimit", 0}, {"unreadableFolders", 0}, {"unusableNames", 2}}));
    EXPECT_TRUE(log.Has("PresetLibrary left out: 0 folders past the 4096-folder limit, 0 unreadable folders, 2 "
                        "unusable names"));
    // The stepping listing holds the same three rows as the browser.
    EXPECT_EQ(f.Plugin().Presets().Listing().size(), 3u) << "stepping follows the browser";
    for (const auto& entry : patches) {
        if (entry.contains("isBuiltin")) continue;
        // dump() quotes and escapes the path, so it is spliced in as a JSON string.
        const json reply = Reply(R"({"operation":"loadPatch","path":)" + entry["path"].dump() + "}");
        EXPECT_EQ(reply["status"], "ok") << entry["path"] << ": every listed patch loads";
    }
}

TEST_F(LibrarySnapshot, ALibraryPastTheFolderLimitSaysHowManyFoldersWereNotSearched) {
    // 4100 empty subfolders are enough to pass the limit; Top.hvp sits in the root, so it is found
    // whichever folders are skipped.
    for (int i = 0; i < 4100; ++i) fs::create_directories(Root() / ("f" + std::to_string(i)));
    test::WritePatch(Root() / "Top.hvp");
    const auto snapshots = Snapshots(R"({"operation":"refreshLibrary"})");
    ASSERT_EQ(snapshots.size(), 1u);
    // The root and 4095 folders below it are searched; five are not.
    EXPECT_EQ(snapshots[0]["leftOut"], json({{"folderLimit", 5}, {"unreadableFolders", 0}, {"unusableNames", 0}}));
    // Top.hvp and Init.
    EXPECT_EQ(snapshots[0]["patches"].size(), 2u);
}

TEST_F(LibrarySnapshot, AReloadIsServedTheStoredTextAndANewEditorAFreshOne) {
    // Finishing the page load sends the first snapshot with no request.
    view.FinishLoading();
    const auto first = test::PageMessages(view, kUiPresetLibrary);
    ASSERT_EQ(first.size(), 1u);
    // New.hvp is written after the first snapshot, so an unchanged reload payload shows that
    // stored text was sent rather than a new scan.
    test::WritePatch(Root() / "New.hvp");
    view.ClearScripts();
    f.Tagged(kUiRequestInit, "");
    const auto reload = test::PageMessages(view, kUiPresetLibrary);
    ASSERT_EQ(reload.size(), 1u);
    EXPECT_EQ(reload[0].payload, first[0].payload) << "no rescan for a reload";

    // Closing the editor drops the stored snapshot, so the next editor's init scans again and
    // finds New.hvp.
    f.Host().CloseEditor();
    EXPECT_TRUE(f.Plugin().Presets().CachedSnapshot().empty());
    auto& again = f.Host().OpenEditor({{}, &dialogs});
    again.ClearScripts();
    f.Tagged(kUiRequestInit, "");
    const auto fresh = test::PageMessages(again, kUiPresetLibrary);
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_NE(fresh[0].payload.find("New.hvp"), std::string::npos);
}

TEST_F(LibrarySnapshot, TheStoredBrowserStateComesBackWithTheInitialState) {
    // Only an object is stored and sent back as the browser state on the next page load.
    for (const auto& [request, expected] : std::vector<std::pair<std::string, json>>{
             {R"({"operation":"setBrowserState","state":{"view":"grid","sort":["name"]}})",
              json::parse(R"({"operation":"browserState","state":{"sort":["name"],"view":"grid"},"status":"ok"})")},
             {R"({"operation":"setBrowserState","state":["grid"]})", nullptr},
             {R"({"operation":"setBrowserState","state":"grid"})", nullptr},
         }) {
        Act(request);
        view.ClearScripts();
        view.FinishLoading();
        const auto replies = test::PageMessages(view, kUiPresetActionResult);
        // After an array or a string state the next load sends no browser state at all, so the
        // earlier grid state does not survive it either.
        if (expected.is_null()) {
            EXPECT_TRUE(replies.empty()) << request;
        } else {
            ASSERT_EQ(replies.size(), 1u) << request;
            EXPECT_EQ(replies[0].Json(), expected);
        }
    }
}

struct EffectVariantLibrary : test::PresetActionsFixture {
    EffectVariantLibrary() : PresetActionsFixture(PluginVariant::kEffect) {}
};

TEST_F(EffectVariantLibrary, TheEffectSendsNoSnapshotOrBrowserStateAndNeverSteps) {
    // Browser state and a load are requested first, so their absence after the page load is down
    // to the effect variant.
    Act(R"({"operation":"setBrowserState","state":{"view":"grid"}})");
    Act(R"({"operation":"loadPatch","path":"builtin:init"})");
    view.ClearScripts();
    view.FinishLoading();
    EXPECT_TRUE(test::PageMessages(view, kUiPresetLibrary).empty());
    EXPECT_TRUE(test::PageMessages(view, kUiPresetActionResult).empty());
    // A pushed step and an idle tick load nothing in the effect, since no load result reaches the
    // page.
    f.Plugin().PatchStepQueue().Push(1);
    f.Host().Idle(20);
    EXPECT_TRUE(test::PageMessages(view, kUiPresetActionResult).empty());
}

struct PatchSteps : test::PresetActionsFixture {
    // Pushes the steps, runs one idle tick and returns the path of the patch loaded, if any.
    std::string Step(std::initializer_list<int> steps) {
        for (int s : steps) f.Plugin().PatchStepQueue().Push(s);
        // Scripts are cleared after the pushes but before the tick, so only this tick's replies
        // are read; an empty string means the tick loaded nothing.
        view.ClearScripts();
        f.Host().Idle(20);
        const auto replies = test::PageMessages(view, kUiPresetActionResult);
        if (replies.empty()) return "";
        EXPECT_EQ(replies.size(), 1u);
        const json reply = replies[0].Json();
        EXPECT_EQ(reply["operation"], "loadPatch");
        EXPECT_EQ(reply["status"], "ok") << reply.dump();
        return reply["fileRef"]["path"];
    }
};

TEST_F(PatchSteps, StepsWalkTheFolderByNameThenTheScope) {
    // Sub/Other.hvp sits in another folder, so stepping from Alpha never reaches it.
    for (const char* name : {"Bass2.hvp", "bass.hvp", "Alpha.hvp", "Sub/Other.hvp"}) WritePatch(name);
    EXPECT_EQ(Step({1}), "") << "no patch loaded yet";
    ASSERT_EQ(Reply(R"({"operation":"loadPatch","path":"Alpha.hvp"})")["status"], "ok");
    // Names sort without regard to case, so bass comes before Bass2, then Init, then the walk
    // wraps to Alpha.
    EXPECT_EQ(Step({1}), "bass.hvp");
    EXPECT_EQ(Step({1}), "Bass2.hvp");
    EXPECT_EQ(Step({1}), "builtin:init");
    EXPECT_EQ(Step({1}), "Alpha.hvp");
    // The steps add up to +1 from Alpha.
    EXPECT_EQ(Step({1, 1, -1}), "bass.hvp") << "one tick sums its steps";
    EXPECT_EQ(Step({1, -1}), "") << "steps that cancel load nothing";
    // From bass, index 1 of [Alpha, bass, Bass2, Init], -2 gives -1, which wraps to index 3, Init.
    EXPECT_EQ(Step({-2}), "builtin:init");

    // Gone.hvp does not exist and is dropped, leaving [Sub/Other, Init, Alpha], with the current
    // patch Init at index 1.
    Act(R"({"operation":"setNavScope","paths":["Sub/Other.hvp","builtin:init","Gone.hvp","Alpha.hvp"]})");
    EXPECT_EQ(Step({1}), "Alpha.hvp");
    EXPECT_EQ(Step({1}), "Sub/Other.hvp") << "wraps";
    // In three entries, 0 + 3 wraps back to 0; if Gone had been kept it would land on Alpha.
    EXPECT_EQ(Step({3}), "Sub/Other.hvp");
}

TEST_F(PatchSteps, TheFirstStepListsTheLibraryOnceAndADeletedNeighbourAnswersAnError) {
    const auto a = WritePatch("A.hvp");
    WritePatch("B.hvp");
    // The page's bank state names A as the current patch without loading it.
    f.Tagged(kUiBankState, R"({"patch":{"path":"A.hvp"}})"); // a restored project names A
    // Nothing has been listed yet; the first step triggers the listing.
    EXPECT_TRUE(f.Plugin().Presets().Listing().empty());
    EXPECT_EQ(Step({1}), "B.hvp");
    // A, B and Init.
    EXPECT_EQ(f.Plugin().Presets().Listing().size(), 3u);
    fs::remove(a); // the cached listing still holds it
    f.Plugin().PatchStepQueue().Push(-1);
    view.ClearScripts();
    f.Host().Idle(20);
    const auto replies = test::PageMessages(view, kUiPresetActionResult);
    ASSERT_EQ(replies.size(), 1u);
    // The step still picks A from the cached listing, and opening the missing file gives the
    // error.
    EXPECT_EQ(replies[0].Json()["message"], "Failed to open file: " + a.string());
    EXPECT_EQ(f.Plugin().CurrentPatchPath(), "B.hvp") << "a failed load keeps the current patch";
}

TEST_F(PatchSteps, OpenLibraryFolderHandsTheDesktopTheRootAsOneArgument) {
    test::FakeOpener opener;
    fs::remove_all(Root());
    // The operation sends nothing to the page; the opener gets the root alone, followed by the
    // fake's end marker, and the removed root is recreated first.
    EXPECT_TRUE(Act(R"({"operation":"openLibraryFolder"})").empty());
    EXPECT_EQ(opener.Args(1), (std::vector<std::string>{Root().string(), "end"}));
    EXPECT_TRUE(fs::is_directory(Root()));
}

} // namespace
} // namespace hlv
