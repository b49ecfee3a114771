// The rules every file dialog shares, checked through the scripted back end: proposed names,
// filters, the default extension, the question the extension rule adds, sorting and folders;
// answers that come when a dialog closes, later than the call that showed it, and one dialog at
// a time.
#include "platform/file-dialogs-scripted.h"
#include "tests/support/temp-dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

namespace hlv::platform {
namespace {

namespace fs = std::filesystem;

// The answer of a dialog that answers before the call showing it returns (the fake, not held).
DialogResult Answer(const std::function<void(DialogDone)>& show) {
    std::optional<DialogResult> got;
    show([&](DialogResult r) { got = std::move(r); });
    EXPECT_TRUE(got.has_value()) << "no answer";
    return got.value_or(DialogResult{DialogOutcome::kFailed, {}, "no answer"});
}
DialogResult Save(FileDialogs& dialogs, const FileDialogRequest& request) {
    return Answer([&](DialogDone done) { dialogs.ShowFileDialog(request, std::move(done)); });
}
DialogResult Many(FileDialogs& dialogs, const fs::path& folder) {
    return Answer(
        [&](DialogDone done) { dialogs.ShowMultiFileDialog({}, kDialogMks80Dump, folder, std::move(done)); });
}
DialogResult Folder(FileDialogs& dialogs, const fs::path& folder, const std::string& title) {
    return Answer([&](DialogDone done) { dialogs.ShowFolderDialog({}, folder, title, std::move(done)); });
}

// Each case is traced through DefaultDialogFileName: the kind's extension is added only when the
// name does not already end in it in any letter case ("My Pad" becomes "My Pad.hvp", "MY PAD.HVP"
// stays), an empty name becomes "Init", and the kinds 7 and -1 get no extension. Slashes and NUL
// bytes are dropped, so "../../.bashrc" loses its two slashes and keeps five dots, and "//" ends
// up empty and becomes "Init.hvp".
TEST(FileDialogs, ProposedNamesGetTheKindsExtensionOnce) {
    struct Case {
        int kind;
        std::string name;
        std::string expected;
    };
    const Case cases[] = {
        {kDialogPatch, "My Pad", "My Pad.hvp"},
        {kDialogPatch, "MY PAD.HVP", "MY PAD.HVP"},
        {kDialogPatch, "", "Init.hvp"},
        {kDialogTone, "Solo", "Solo.hvt"},
        {kDialogMks80Dump, "dump.MID", "dump.MID"},
        {kDialogMks80Dump, "dump", "dump.mid"},
        {kDialogMidiMap, "Map", "Map.hvm"},
        {7, "Anything", "Anything"},
        {-1, "", "Init"},
        // A proposal never names another folder.
        {kDialogPatch, "../../.bashrc", ".....bashrc.hvp"},
        {kDialogPatch, std::string("a\0b", 3), "ab.hvp"},
        {kDialogPatch, "//", "Init.hvp"},
    };
    // The failure message names both kind and name, since several cases share a kind.
    for (const auto& c : cases) {
        EXPECT_EQ(DefaultDialogFileName(c.kind, c.name), c.expected) << c.kind << " " << c.name;
    }
}

// Each kind checked here gets its own filter first and "All Files (*.*)" second, while kind 4 gets
// only the catch-all. The dump kind's filter joins three globs with semicolons.
// CaseInsensitivePattern puts each letter into a bracket of both cases and leaves "*" and "." as
// they are, so "*.*" comes back unchanged.
TEST(FileDialogs, FiltersOfEachKindAndGlobsOfBothCases) {
    const auto patch = DialogFilters(kDialogPatch);
    ASSERT_EQ(patch.size(), 2u);
    EXPECT_EQ(patch[0].name, "Halvora Patch (*.hvp)");
    EXPECT_EQ(patch[0].pattern, "*.hvp");
    EXPECT_EQ(patch[1].name, "All Files (*.*)");
    EXPECT_EQ(DialogFilters(kDialogMks80Dump)[0].pattern, "*.mid;*.midi;*.syx");
    EXPECT_EQ(DialogFilters(kDialogMidiMap)[0].name, "Halvora MIDI Map (*.hvm)");
    ASSERT_EQ(DialogFilters(4).size(), 1u);
    EXPECT_EQ(DialogFilters(4)[0].pattern, "*.*");
    EXPECT_EQ(DialogDefaultExtension(kDialogTone), "hvt");
    EXPECT_EQ(DialogDefaultExtension(12), "");
    EXPECT_EQ(CaseInsensitivePattern("*.hvp"), "*.[hH][vV][pP]");
    EXPECT_EQ(CaseInsensitivePattern("*.mid"), "*.[mM][iI][dD]");
    EXPECT_EQ(CaseInsensitivePattern("*.*"), "*.*");
}

// Names that already have a file type keep it, even one the kind does not use ("Notes.txt" for a
// patch). "Pad v1.2", "Mr. Pad" and "x.toolongext" do not count as having one, so ".hvp" is
// appended. Kind 9 has no default extension, so nothing is added.
TEST(FileDialogs, TheDefaultExtensionFollowsANameWithoutAFileType) {
    struct Case {
        const char* chosen;
        int kind;
        const char* expected;
    };
    const Case cases[] = {
        {"/l/Pad", kDialogPatch, "/l/Pad.hvp"},
        {"/l/Pad v1.2", kDialogPatch, "/l/Pad v1.2.hvp"},
        {"/l/Mr. Pad", kDialogPatch, "/l/Mr. Pad.hvp"},
        {"/l/Notes.txt", kDialogPatch, "/l/Notes.txt"},
        {"/l/Pad.HVP", kDialogPatch, "/l/Pad.HVP"},
        {"/l/dump.syx", kDialogMks80Dump, "/l/dump.syx"},
        {"/l/x.toolongext", kDialogPatch, "/l/x.toolongext.hvp"},
        {"/l/Pad", 9, "/l/Pad"},
    };
    for (const auto& c : cases) EXPECT_EQ(WithDefaultExtension(c.chosen, c.kind), fs::path(c.expected)) << c.chosen;
}

// A patch save request in a fresh temporary folder. The finalName rule replaces any extension with
// ".hvp", so a chosen "Notes.txt" is written as "Notes.hvp".
struct SaveDialog : ::testing::Test {
    test::TempDir dir;
    ScriptedFileDialogs dialogs;
    FileDialogRequest request;
    SaveDialog() {
        request.kind = kDialogPatch;
        request.mode = DialogMode::kSave;
        request.initialFolder = dir.Path();
        request.finalName = [](fs::path p) { return p.replace_extension(".hvp"); };
    }
    // Writes one byte, so the file exists for the replace checks.
    void Touch(const std::string& name) { std::ofstream(dir / name) << "x"; }
};

// The replace question is asked only when the name the rule produces is an existing file other
// than the one the user chose. "Notes.txt" and "Notes" both map to the existing "Notes.hvp" and
// are asked about, and declining gives kCancelled with no paths. Choosing "Notes.hvp" itself asks
// nothing, and "Fresh.txt" maps to a file that does not exist, so it is written as "Fresh.hvp"
// unasked.
TEST_F(SaveDialog, AnotherFileThatTheRuleNamesIsOnlyReplacedWhenTheUserSaysSo) {
    Touch("Notes.hvp");
    Touch("Notes.txt");
    struct Case {
        const char* name;
        const char* chosen;
        std::optional<bool> reply; // the answer to a question; none: no question expected
        DialogOutcome outcome;
        const char* written;
    };
    const Case cases[] = {
        {"declined", "Notes.txt", false, DialogOutcome::kCancelled, ""},
        {"agreed", "Notes.txt", true, DialogOutcome::kChosen, "Notes.hvp"},
        {"typed without extension", "Notes", false, DialogOutcome::kCancelled, ""},
        {"the confirmed name itself", "Notes.hvp", std::nullopt, DialogOutcome::kChosen, "Notes.hvp"},
        {"a new file", "Fresh.txt", std::nullopt, DialogOutcome::kChosen, "Fresh.hvp"},
    };
    for (const auto& c : cases) {
        // A new scripted back end per case, so no scripted answer or recorded question carries
        // over into the next case.
        ScriptedFileDialogs fresh;
        fresh.Choose(dir / c.chosen);
        // A reply is scripted only for cases that expect a question.
        if (c.reply) fresh.ReplyToReplace(*c.reply);
        const DialogResult r = Save(fresh, request);
        EXPECT_EQ(r.outcome, c.outcome) << c.name;
        // Exactly one question when a reply was scripted, none otherwise, and it always names the
        // mapped path.
        EXPECT_EQ(fresh.ReplaceQuestions().size(), c.reply ? 1u : 0u) << c.name;
        if (c.reply) {
            EXPECT_EQ(fresh.ReplaceQuestions()[0], dir / "Notes.hvp") << c.name;
        }
        if (c.outcome == DialogOutcome::kChosen) {
            ASSERT_TRUE(r.Chosen()) << c.name;
            EXPECT_EQ(r.Path(), dir / c.written) << c.name;
        } else {
            EXPECT_TRUE(r.paths.empty()) << c.name;
        }
    }
}

// Scripted answers are used in the order given: Cancel for the first call, Fail for the second,
// and nothing for the third, which also ends as kFailed. The initial folder reaches the dialog
// only while it exists, so the recorded request for "missing" has an empty folder. All three calls
// are recorded, even the one with no answer left.
TEST_F(SaveDialog, CancelAndFailurePassThroughAndTheFolderIsForcedOnlyWhenItExists) {
    dialogs.Cancel();
    dialogs.Fail("no display is available for the dialog");
    EXPECT_EQ(Save(dialogs, request).outcome, DialogOutcome::kCancelled);
    request.initialFolder = dir / "missing";
    const DialogResult failed = Save(dialogs, request);
    EXPECT_EQ(failed.outcome, DialogOutcome::kFailed);
    EXPECT_EQ(failed.error, "no display is available for the dialog");
    EXPECT_EQ(Save(dialogs, request).outcome, DialogOutcome::kFailed) << "no answer left";
    ASSERT_EQ(dialogs.Calls().size(), 3u);
    EXPECT_EQ(dialogs.Calls()[0].request.initialFolder, dir.Path());
    EXPECT_TRUE(dialogs.Calls()[1].request.initialFolder.empty());
    EXPECT_TRUE(dialogs.ReplaceQuestions().empty());
}

// An open dialog returns the choice unchanged: finalName is still set but is not applied, so
// "Notes.txt" stays.
TEST_F(SaveDialog, OpenDialogsReturnTheChoiceAsItIs) {
    request.mode = DialogMode::kOpen;
    dialogs.Choose(dir / "Notes.txt");
    const DialogResult r = Save(dialogs, request);
    ASSERT_TRUE(r.Chosen());
    EXPECT_EQ(r.Path(), dir / "Notes.txt");

    dialogs.ChooseMany({dir / "c.mid", dir / "a.syx", dir / "B.mid"});
    const DialogResult many = Many(dialogs, dir.Path());
    // The multi-file answer is sorted by plain byte order, so "B.mid" comes before "a.syx" because
    // uppercase letters sort before lowercase.
    EXPECT_EQ(many.paths, (std::vector<fs::path>{dir / "B.mid", dir / "a.syx", dir / "c.mid"}));
    // Choosing no files counts as cancelling.
    dialogs.ChooseMany({});
    EXPECT_EQ(Many(dialogs, dir.Path()).outcome, DialogOutcome::kCancelled);

    // The folder dialog also drops an initial folder that does not exist, and it records the title
    // it was given.
    dialogs.Choose(dir.Path());
    const DialogResult folder = Folder(dialogs, dir / "missing", "Choose destination folder");
    EXPECT_EQ(folder.Path(), dir.Path());
    EXPECT_EQ(dialogs.Calls().back().title, "Choose destination folder");
    EXPECT_TRUE(dialogs.Calls().back().request.initialFolder.empty());
}

// Dialogs shown by another process: the call returns at once, the answer comes when the user
// closes the dialog (and its replace question), and no second dialog opens meanwhile.
TEST_F(SaveDialog, TheAnswerComesWhenTheDialogClosesAndASecondDialogIsRefusedUntilThen) {
    // The fixture's rule maps "Notes.txt" to this existing "Notes.hvp", so every case raises the
    // replace question.
    Touch("Notes.hvp");
    struct Case {
        const char* name;
        std::optional<bool> reply; // the answer to the replace question
        DialogOutcome outcome;
    };
    const Case cases[] = {
        {"replace declined", false, DialogOutcome::kCancelled},
        {"replace accepted", true, DialogOutcome::kChosen},
    };
    for (const auto& c : cases) {
        ScriptedFileDialogs held;
        // Hold keeps each scripted answer back until AnswerHeld releases it, so the callback
        // cannot run during ShowFileDialog.
        held.Hold();
        held.Choose(dir / "Notes.txt");
        held.ReplyToReplace(*c.reply);
        std::vector<DialogResult> answers;
        held.ShowFileDialog(request, [&](DialogResult r) { answers.push_back(std::move(r)); });
        EXPECT_TRUE(answers.empty()) << c.name << ": answered before the user did";
        EXPECT_TRUE(held.DialogOpen()) << c.name;
        // Any second dialog, of any kind, is refused at once while the first is open.
        std::vector<DialogResult> refused;
        held.ShowFolderDialog({}, dir.Path(), "Folder",
                              [&](DialogResult r) { refused.push_back(std::move(r)); });
        held.ShowMultiFileDialog({}, kDialogMks80Dump, dir.Path(),
                                 [&](DialogResult r) { refused.push_back(std::move(r)); });
        held.ShowFileDialog(request, [&](DialogResult r) { refused.push_back(std::move(r)); });
        ASSERT_EQ(refused.size(), 3u) << c.name;
        for (const auto& r : refused) {
            EXPECT_EQ(r.outcome, DialogOutcome::kFailed) << c.name;
            EXPECT_EQ(r.error, kAnotherDialogOpen) << c.name;
        }
        // Only the first dialog is recorded: the refused ones never reach the back end.
        EXPECT_EQ(held.Calls().size(), 1u) << c.name << ": a refused dialog was shown";

        // The user confirms Notes.txt; the rule makes it Notes.hvp, which exists: the question
        // is part of the same dialog.
        ASSERT_TRUE(held.AnswerHeld());
        EXPECT_TRUE(answers.empty()) << c.name;
        EXPECT_EQ(held.ReplaceQuestions(), std::vector<fs::path>{dir / "Notes.hvp"}) << c.name;
        EXPECT_TRUE(held.DialogOpen()) << c.name << ": the question is part of the dialog";
        // The second release delivers the scripted reply to the question, and only then does the
        // callback run, once.
        ASSERT_TRUE(held.AnswerHeld());
        ASSERT_EQ(answers.size(), 1u) << c.name;
        EXPECT_EQ(answers[0].outcome, c.outcome) << c.name;
        if (c.outcome == DialogOutcome::kChosen) {
            EXPECT_EQ(answers[0].paths, std::vector<fs::path>{dir / "Notes.hvp"}) << c.name;
        } else {
            EXPECT_TRUE(answers[0].paths.empty()) << c.name;
        }
        // After both releases nothing is held and the next dialog could open.
        EXPECT_FALSE(held.DialogOpen()) << c.name;
        EXPECT_FALSE(held.AnswerHeld()) << c.name;
    }
}

// A dialog shown from inside the previous dialog's callback is accepted, so the first dialog no
// longer counts as open when its answer is delivered.
TEST_F(SaveDialog, TheNextDialogMayOpenFromTheAnswerOfTheLast) {
    // A flow that asks for files and then for a folder: the folder dialog opens from inside the
    // files' answer, and is not refused.
    dialogs.Hold();
    // Scripted answers are used in order: the file list goes to the multi-file dialog and the
    // folder to the dialog opened from its answer.
    dialogs.ChooseMany({dir / "b.mid", dir / "a.mid"});
    dialogs.Choose(dir.Path());
    std::vector<fs::path> files;
    std::optional<DialogResult> folder;
    dialogs.ShowMultiFileDialog({}, kDialogMks80Dump, dir.Path(), [&](DialogResult r) {
        files = r.paths;
        dialogs.ShowFolderDialog({}, dir.Path(), "Destination",
                                 [&](DialogResult f) { folder = std::move(f); });
    });
    ASSERT_TRUE(dialogs.AnswerHeld());
    // The two files arrive sorted, "a.mid" before "b.mid".
    EXPECT_EQ(files, (std::vector<fs::path>{dir / "a.mid", dir / "b.mid"}));
    // The folder dialog is now the open one, and its answer is held until the next release.
    EXPECT_TRUE(dialogs.DialogOpen());
    EXPECT_FALSE(folder.has_value());
    ASSERT_TRUE(dialogs.AnswerHeld());
    ASSERT_TRUE(folder.has_value());
    EXPECT_EQ(folder->Path(), dir.Path());
    EXPECT_FALSE(dialogs.DialogOpen());
}

} // namespace
} // namespace hlv::platform
