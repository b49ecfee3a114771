// File dialogs that answer when the user closes them, later than the request that showed them
// (as the editor helper's do): the flows go on from the answer (save with its replace question,
// dump files then a destination folder, MIDI maps), everything else runs meanwhile, a second
// dialog is refused with a reply, and an instance gone before the answer hears nothing.
#include "presets/patch-document.h"
#include "tests/plugin/preset-actions-fixture.h"
#include "tests/presets/library-fixture.h"

#include <gtest/gtest.h>

namespace hlv {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kRefused = "The file dialog could not be opened: another file dialog is open";

struct FileDialogFlows : test::PresetActionsFixture {
    FileDialogFlows() { dialogs.Hold(); }

    // The page's MIDI-map request and its tag-220 replies.
    std::vector<test::PageMessage> MapOp(const std::string& op) {
        view.ClearScripts();
        f.Tagged(kUiMidiLearnRequest, R"({"op":")" + op + "\"}");
        return test::PageMessages(view, kUiMidiLearnActionResult);
    }
    // The user closes the open dialog (or question); what the page was sent then.
    std::vector<test::PageMessage> Close() {
        view.ClearScripts();
        EXPECT_TRUE(dialogs.AnswerHeld()) << "no dialog was open";
        return test::PageMessages(view);
    }
};

TEST_F(FileDialogFlows, ASaveAnsweredLaterWritesTheSoundOfThatMomentAndTheRestRunsMeanwhile) {
    WritePatch("Alpha.hvp", {{29, 0.75}});
    EXPECT_TRUE(Act(R"({"operation":"savePatch","defaultName":"Later"})").empty())
        << "answered before the user";
    EXPECT_TRUE(dialogs.Holding());

    // While the dialog is open: a load runs and answers at once; every other dialog is refused
    // with a reply of its own kind.
    EXPECT_EQ(Reply(R"({"operation":"loadPatch","path":"Alpha.hvp"})")["status"], "ok");
    EXPECT_EQ(f.Plugin().GetParam(29)->GetNormalized(), 0.75);
    for (const char* request : {R"({"operation":"savePatch"})", R"({"operation":"importMksDump"})",
                                R"({"operation":"exportCurrentAsMid","data":"TVRoZA=="})"}) {
        const json reply = Reply(request);
        EXPECT_EQ(reply["status"], "error") << request;
        EXPECT_EQ(reply["message"], kRefused) << request;
    }
    const auto map = MapOp("load");
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map[0].Json(), (json{{"message", kRefused}, {"op", "load"}, {"status", "error"}}));
    EXPECT_EQ(dialogs.Calls().size(), 1u) << "a refused dialog was shown";

    // The user names the file: the sound of that moment is written, then the reply and the
    // library follow.
    f.Plugin().SetParamNormalized(29, 0.25);
    const json expected = BuildPatchDocument(f.Plugin());
    dialogs.Choose(Root() / "Later");
    const auto messages = Close();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].Json(), json::parse(R"({"fileRef":{"name":"Later","path":"Later.hvp"},
                                                   "operation":"savePatch","status":"ok"})"));
    EXPECT_EQ(messages[1].tag, kUiPresetLibrary);
    EXPECT_EQ(json::parse(test::ReadText(Root() / "Later.hvp")), expected);
    EXPECT_EQ(f.Plugin().CurrentPatchPath(), "Later.hvp");
    EXPECT_FALSE(dialogs.Holding());
}

TEST_F(FileDialogFlows, TheReplaceQuestionOfASaveIsAnsweredLaterToo) {
    const fs::path old = WriteText("Notes.hvp", R"({"format":"com.halvora.patch","kind":"patch"})");
    struct Case {
        bool replace;
        const char* status;
    };
    for (const Case c : {Case{false, "cancelled"}, Case{true, "ok"}}) {
        const std::string before = test::ReadText(old);
        EXPECT_TRUE(Act(R"({"operation":"savePatch"})").empty());
        dialogs.Choose(Root() / "Notes.txt"); // the rule makes it Notes.hvp, which exists
        dialogs.ReplyToReplace(c.replace);
        EXPECT_TRUE(Close().empty()) << "the question is still open";
        EXPECT_TRUE(dialogs.Holding());
        // A second dialog is refused while the question is open.
        EXPECT_EQ(Reply(R"({"operation":"exportCurrentAsMid","data":"TVRoZA=="})")["message"], kRefused);
        const auto messages = Close();
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages[0].Json()["status"], c.status) << c.replace;
        EXPECT_EQ(test::ReadText(old) != before, c.replace) << c.replace;
    }
    EXPECT_EQ(dialogs.ReplaceQuestions(), (std::vector<fs::path>{old, old}));
}

TEST_F(FileDialogFlows, AnImportAsksForFilesThenForAFolderAndAnswersWhenBothClosed) {
    const fs::path dump = WriteText("dumps/Bank.mid", "MThd-bytes");
    const fs::path out = Root() / "Out";
    fs::create_directories(out);
    struct Case {
        const char* name;
        bool chooseFiles, chooseFolder;
        const char* status;
        std::size_t dialogsShown;
    };
    const Case cases[] = {
        {"files cancelled", false, false, "cancelled", 1},
        {"folder cancelled", true, false, "cancelled", 2},
        {"both chosen", true, true, "ok", 2},
    };
    for (const auto& c : cases) {
        const std::size_t before = dialogs.Calls().size();
        EXPECT_TRUE(Act(R"({"operation":"importMksDump"})").empty()) << c.name;
        c.chooseFiles ? dialogs.ChooseMany({dump}) : dialogs.Cancel();
        auto messages = Close();
        if (c.chooseFiles) {
            // The files are read; the folder dialog is open now and nothing was answered yet.
            EXPECT_TRUE(messages.empty()) << c.name;
            ASSERT_TRUE(dialogs.Holding()) << c.name;
            EXPECT_EQ(dialogs.Calls().back().which, platform::ScriptedFileDialogs::Which::kFolder) << c.name;
            EXPECT_EQ(dialogs.Calls().back().title, "Choose destination folder for Patches (.hvp)") << c.name;
            c.chooseFolder ? dialogs.Choose(out) : dialogs.Cancel();
            messages = Close();
        }
        EXPECT_EQ(dialogs.Calls().size() - before, c.dialogsShown) << c.name;
        ASSERT_EQ(messages.size(), 1u) << c.name;
        const json reply = messages[0].Json();
        EXPECT_EQ(reply["operation"], "importMksDump") << c.name;
        EXPECT_EQ(reply["status"], c.status) << c.name;
        if (c.chooseFolder) {
            EXPECT_EQ(reply["patchFolderPath"], PathToUtf8(out));
            const std::string bytes = test::ReadText(dump);
            EXPECT_EQ(reply["data"],
                      Base64Encode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
            // The folder handed out takes the page's patches.
            EXPECT_EQ(Reply(R"({"operation":"bulkImportComplete","patchFolderPath":")" + PathToUtf8(out) +
                            R"(","patches":[{"name":"P","document":{}}]})")["status"],
                      "ok");
        }
        EXPECT_FALSE(dialogs.Holding()) << c.name;
    }
}

TEST_F(FileDialogFlows, AMidiMapDialogAnsweredLaterSavesAndLoadsThen) {
    f.Tagged(kUiMidiLearnRequest, R"({"op":"assign","paramIdx":1,"cc":10})");
    EXPECT_TRUE(MapOp("save").empty());
    EXPECT_EQ(Reply(R"({"operation":"savePatch"})")["message"], kRefused);
    dialogs.Choose(Root() / "Live");
    auto replies = Only(Close(), kUiMidiLearnActionResult);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].Json()["status"], "ok");
    ASSERT_TRUE(fs::exists(Root() / "Live.hvm"));

    f.Tagged(kUiMidiLearnRequest, R"({"op":"clearAll"})");
    EXPECT_TRUE(MapOp("load").empty());
    EXPECT_EQ(f.Plugin().ParamCc(1), -1) << "nothing loaded before the user chose";
    dialogs.Choose(Root() / "Live.hvm");
    replies = Only(Close(), kUiMidiLearnActionResult);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].Json()["status"], "ok");
    EXPECT_EQ(f.Plugin().ParamCc(1), 10);

    EXPECT_TRUE(MapOp("load").empty());
    dialogs.Cancel();
    replies = Only(Close(), kUiMidiLearnActionResult);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].Json(), (json{{"op", "load"}, {"status", "cancel"}}));
}

TEST_F(FileDialogFlows, AnInstanceGoneBeforeItsDialogAnswersHearsNothingOfIt) {
    // The host ends the instance with a dialog open; the user closes it after that.
    struct Case {
        const char* name;
        int tag;
        const char* request;
        const char* written; // what the flow would write
    };
    const Case cases[] = {
        {"MIDI map", kUiMidiLearnRequest, R"({"op":"save"})", "Late.hvm"},
        {"patch", kUiPresetAction, R"({"operation":"savePatch"})", "Late.hvp"},
    };
    for (const auto& c : cases) {
        f.Host().OpenEditor({{}, &dialogs});
        f.Tagged(c.tag, c.request);
        ASSERT_TRUE(dialogs.Holding()) << c.name;
        f.Restart();
        dialogs.Choose(Root() / "Late");
        ASSERT_TRUE(dialogs.AnswerHeld()) << c.name;
        EXPECT_FALSE(fs::exists(Root() / c.written)) << c.name;
        EXPECT_FALSE(dialogs.DialogOpen()) << c.name;
    }
}

} // namespace
} // namespace hlv
