// savePatch through scripted dialogs: names and references, the question the extension rule
// adds, dialogs that cannot open or were given up, a write that fails half-way, and what waits
// while a dialog is open (page requests and patch steps).
#include "tests/support/log-capture.h"
#include "tests/plugin/preset-actions-fixture.h"

#include "presets/patch-document.h"
#include "tests/presets/library-fixture.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace hlv {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// SavePatch adds nothing to PresetActionsFixture; every test drives savePatch through its scripted
// dialogs, its plugin f, its page view and the temporary library under Root().
struct SavePatch : test::PresetActionsFixture {};

TEST_F(SavePatch, TheProposedNameIsWrittenWithItsExtensionAndNamedBySlashes) {
    // Sub/Deep is created first so that the second save's chosen path lands in a folder that
    // already exists.
    fs::create_directories(Root() / "Sub" / "Deep");
    // The parameter is moved before the expected document is built, so the file on disk must match
    // this exact state and not the initial one.
    f.Plugin().SetParamNormalized(29, 0.3125);
    const auto expected = BuildPatchDocument(f.Plugin());
    dialogs.Choose(Root() / "My Pad");
    const auto messages = Act(R"({"operation":"savePatch","defaultName":"My Pad"})");
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    const auto& request = dialogs.Calls()[0].request;
    EXPECT_EQ(request.kind, platform::kDialogPatch);
    EXPECT_EQ(request.mode, platform::DialogMode::kSave);
    EXPECT_EQ(request.initialFolder, Root());
    EXPECT_EQ(platform::DefaultDialogFileName(request.kind, request.defaultName), "My Pad.hvp");
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].tag, kUiPresetActionResult);
    // The chosen path has no extension, yet the reply names "My Pad.hvp": the extension is added
    // before writing, and the reference path is relative to Root().
    EXPECT_EQ(messages[0].Json(), json::parse(R"({"fileRef":{"name":"My Pad","path":"My Pad.hvp"},
                                                   "operation":"savePatch","status":"ok"})"));
    EXPECT_EQ(messages[1].tag, kUiPresetLibrary) << "the browser lists the new file after the reply";
    EXPECT_NE(messages[1].payload.find(R"("path":"My Pad.hvp")"), std::string::npos);
    EXPECT_EQ(json::parse(test::ReadText(Root() / "My Pad.hvp")), expected);
    EXPECT_EQ(f.Plugin().CurrentPatchPath(), "My Pad.hvp");

    // An upper-case extension counts as the patch extension. The file keeps "Pad.HVP", the name
    // drops it, and the path joins folders with slashes.
    dialogs.Choose(Root() / "Sub" / "Deep" / "Pad.HVP");
    EXPECT_EQ(Reply(R"({"operation":"savePatch","defaultName":7})")["fileRef"],
              json::parse(R"({"name":"Pad","path":"Sub/Deep/Pad.HVP"})"));
    // defaultName 7 is not text, so the dialog is offered "Init".
    EXPECT_EQ(dialogs.Calls()[1].request.defaultName, "Init") << "a name that is no text";

    const test::TempDir elsewhere;
    dialogs.Choose(elsewhere / "Out.hvp");
    // A file outside Root() is referenced by its full path and flagged isExternal.
    EXPECT_EQ(Reply(R"({"operation":"savePatch"})")["fileRef"],
              json({{"isExternal", true}, {"name", "Out"}, {"path", (elsewhere / "Out.hvp").string()}}));
}

TEST_F(SavePatch, ANameTheExtensionRuleTurnsIntoAnExistingPatchIsAskedAbout) {
    const auto old = WriteText("Notes.hvp", R"({"format":"com.halvora.patch","kind":"patch"})");
    const std::string oldText = test::ReadText(old);
    // Notes.txt is saved under the patch extension, which makes it the existing Notes.hvp. That is
    // why the replace question names the old file and no Notes.txt ever appears.
    dialogs.Choose(Root() / "Notes.txt");
    dialogs.ReplyToReplace(false);
    const auto messages = Act(R"({"operation":"savePatch","defaultName":"Notes"})");
    EXPECT_EQ(dialogs.ReplaceQuestions(), std::vector<fs::path>{old});
    ASSERT_EQ(messages.size(), 1u) << "no snapshot after a cancel";
    EXPECT_EQ(messages[0].Json(), json({{"operation", "savePatch"}, {"status", "cancelled"}}));
    EXPECT_EQ(test::ReadText(old), oldText);
    EXPECT_FALSE(fs::exists(Root() / "Notes.txt"));

    dialogs.Choose(Root() / "Notes.txt");
    dialogs.ReplyToReplace(true);
    EXPECT_EQ(Reply(R"({"operation":"savePatch"})")["status"], "ok");
    // After a yes, the same file is rewritten and still carries the patch format and kind.
    EXPECT_TRUE(HasPatchFormatAndKind(json::parse(test::ReadText(old))));
    EXPECT_NE(test::ReadText(old), oldText);
}

TEST_F(SavePatch, ADialogThatCannotOpenIsAnErrorAndACancelWritesNothing) {
    test::LogCapture log;
    // A dialog that could not be shown, and one given up before it answered (the editor helper
    // fell silent with it open, and was told to close it): the page hears why nothing was saved.
    struct Case {
        platform::DialogOutcome outcome;
        const char* error;
        const char* message;
    };
    const Case cases[] = {
        {platform::DialogOutcome::kFailed, "no display is available for the dialog",
         "The file dialog could not be opened: no display is available for the dialog"},
        {platform::DialogOutcome::kUnanswered, "the editor did not answer within 5000 ms",
         "The file dialog stopped answering and was closed, so nothing was saved or opened: the editor did not "
         "answer within 5000 ms"},
    };
    // Fail and GiveUp script the two outcomes. Each gives status "error" with its own message
    // prefix, while the log line carries only the raw error text.
    for (const Case& c : cases) {
        if (c.outcome == platform::DialogOutcome::kFailed) {
            dialogs.Fail(c.error);
        } else {
            dialogs.GiveUp(c.error);
        }
        EXPECT_EQ(Reply(R"({"operation":"savePatch"})"),
                  json({{"operation", "savePatch"}, {"status", "error"}, {"message", c.message}}));
        EXPECT_TRUE(log.Has(std::string("HandlePresetAction[savePatch]: file dialog failed (") + c.error + ")"));
    }
    // A cancel writes nothing. Root() is still empty here because none of the failed dialogs wrote
    // either.
    dialogs.Cancel();
    EXPECT_EQ(Reply(R"({"operation":"savePatch"})"), json({{"operation", "savePatch"}, {"status", "cancelled"}}));
    EXPECT_TRUE(fs::is_empty(Root()));

    f.Host().CloseEditor(); // no editor: no window, no dialogs
    auto& bare = f.Host().OpenEditor();
    // The new page's load-time scripts are cleared, so at(0) reads the reply to this request
    // alone.
    bare.ClearScripts();
    f.Tagged(kUiPresetAction, R"({"operation":"savePatch"})");
    EXPECT_EQ(test::PageMessages(bare, kUiPresetActionResult).at(0).Json()["message"],
              "The file dialog could not be opened: no file dialogs are available here");
}

TEST_F(SavePatch, AWriteThatFailsLeavesTheOldPatchWhole) {
    // The old file is about 350 bytes, and the new document is over 1024. Under a 1024-byte size
    // limit, only the new write can hit the limit.
    const auto old = WriteText("Keep.hvp", std::string(300, ' ') + R"({"format":"com.halvora.patch","kind":"patch"})");
    const std::string oldText = test::ReadText(old);
    ASSERT_GT(BuildPatchDocument(f.Plugin()).dump(2).size(), 1024u);
    dialogs.Choose(old);
    // The limit is set in a forked child so it never binds the test process. The child reports
    // only through its exit code.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The file-size limit cuts the new patch short; the write must fail, not kill us.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1024, 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        const json reply = Reply(R"({"operation":"savePatch"})");
        const std::string message = reply.value("message", "");
        // rfind at position 0 is a prefix test: the message must start with "Failed to write file:
        // ", the old path and " (".
        const bool named = message.rfind("Failed to write file: " + old.string() + " (", 0) == 0;
        _exit(reply["status"] == "error" && named ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by SIGXFSZ would not exit normally, so this separates a reported failure from
    // a crash.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save reported its failure";
    EXPECT_EQ(test::ReadText(old), oldText);
    std::vector<std::string> left;
    // Listing Root() afterwards shows that anything written beside Keep.hvp during the failed save
    // was removed.
    for (const auto& e : fs::directory_iterator(Root())) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"Keep.hvp"}) << "no temporary folder stays behind";
}

TEST_F(SavePatch, SavingOverALinkReplacesTheFileItNamesAndKeepsTheLink) {
    const auto target = WriteText("Real/Pad.hvp", R"({"format":"com.halvora.patch","kind":"patch","meta":{"tags":["Warm"]}})");
    // The link's relative target resolves from Root(), so Pad.hvp names Real/Pad.hvp.
    fs::create_symlink("Real/Pad.hvp", Root() / "Pad.hvp");
    dialogs.Choose(Root() / "Pad.hvp");
    EXPECT_EQ(Reply(R"({"operation":"savePatch"})")["status"], "ok");
    EXPECT_TRUE(fs::is_symlink(Root() / "Pad.hvp"));
    const json saved = json::parse(test::ReadText(target));
    EXPECT_TRUE(saved.contains("patch"));
    // The link stays a link and its target receives the new patch, while the old file's meta tags
    // are copied into the saved document.
    EXPECT_EQ(saved["meta"]["tags"], json({"Warm"})) << "tags carried over";
}

TEST_F(SavePatch, RequestsAndPatchStepsMadeWhileTheDialogIsOpenRunAfterIt) {
    WritePatch("Alpha.hvp");
    WritePatch("Beta.hvp");
    // Alpha becomes the current patch before the save.
    ASSERT_EQ(Reply(R"({"operation":"loadPatch","path":"Alpha.hvp"})")["status"], "ok");
    dialogs.Choose(Root() / "Saved");
    int repliesWhileOpen = -1;
    // whileOpen runs while the scripted dialog is open. Anything it starts must wait, so
    // repliesWhileOpen has to stay 0.
    dialogs.whileOpen = [&] {
        // The dialog's main loop: the page sends a request, a controller steps, ticks run.
        f.Tagged(kUiPresetAction, R"({"operation":"loadPatch","path":"Beta.hvp"})");
        // Push(1) queues one step forward through the patches.
        f.Plugin().PatchStepQueue().Push(1);
        f.Host().Idle(100);
        repliesWhileOpen = static_cast<int>(test::PageMessages(view, kUiPresetActionResult).size());
    };
    const auto messages = Act(R"({"operation":"savePatch"})");
    EXPECT_EQ(repliesWhileOpen, 0) << "nothing ran inside the dialog";
    std::vector<std::string> order;
    for (const auto& m : messages) {
        if (m.tag == kUiPresetLibrary) order.push_back("snapshot");
        if (m.tag == kUiPresetActionResult)
            order.push_back(m.Json()["operation"].get<std::string>() + " " + m.Json()["status"].get<std::string>());
    }
    // The deferred load runs after the save's reply and its snapshot, so Beta ends up as the
    // current patch.
    EXPECT_EQ(order, (std::vector<std::string>{"savePatch ok", "snapshot", "loadPatch ok"}));
    EXPECT_EQ(f.Plugin().CurrentPatchPath(), "Beta.hvp");
    // Running the deferred request does not consume the patch step.
    EXPECT_EQ(f.Plugin().PatchStepQueue().Size(), 1u) << "the step still waits in its ring";

    // The next tick takes the step: from Beta in the top folder (Alpha, Beta, Saved, Init).
    view.ClearScripts();
    // With the hook cleared, the next idle tick takes the queued step. Saved was written as
    // Saved.hvp, so stepping from Beta in the order Alpha, Beta, Saved, Init reaches it.
    dialogs.whileOpen = nullptr;
    f.Host().Idle(20);
    const auto step = test::PageMessages(view, kUiPresetActionResult);
    ASSERT_EQ(step.size(), 1u);
    EXPECT_EQ(step[0].Json()["fileRef"]["path"], "Saved.hvp");
}

} // namespace
} // namespace hlv
