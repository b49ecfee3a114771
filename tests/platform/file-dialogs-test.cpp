// The rules every file dialog shares, checked through the scripted back end: proposed names,
// filters, the default extension, the question the extension rule adds, sorting and folders.
#include "platform/file-dialogs-scripted.h"
#include "tests/support/temp-dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace hlv::platform {
namespace {

namespace fs = std::filesystem;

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
    for (const auto& c : cases) {
        EXPECT_EQ(DefaultDialogFileName(c.kind, c.name), c.expected) << c.kind << " " << c.name;
    }
}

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
    void Touch(const std::string& name) { std::ofstream(dir / name) << "x"; }
};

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
        ScriptedFileDialogs fresh;
        fresh.Choose(dir / c.chosen);
        if (c.reply) fresh.ReplyToReplace(*c.reply);
        const DialogResult r = fresh.ShowFileDialog(request);
        EXPECT_EQ(r.outcome, c.outcome) << c.name;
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

TEST_F(SaveDialog, CancelAndFailurePassThroughAndTheFolderIsForcedOnlyWhenItExists) {
    dialogs.Cancel();
    dialogs.Fail("no display is available for the dialog");
    EXPECT_EQ(dialogs.ShowFileDialog(request).outcome, DialogOutcome::kCancelled);
    request.initialFolder = dir / "missing";
    const DialogResult failed = dialogs.ShowFileDialog(request);
    EXPECT_EQ(failed.outcome, DialogOutcome::kFailed);
    EXPECT_EQ(failed.error, "no display is available for the dialog");
    EXPECT_EQ(dialogs.ShowFileDialog(request).outcome, DialogOutcome::kFailed) << "no answer left";
    ASSERT_EQ(dialogs.Calls().size(), 3u);
    EXPECT_EQ(dialogs.Calls()[0].request.initialFolder, dir.Path());
    EXPECT_TRUE(dialogs.Calls()[1].request.initialFolder.empty());
    EXPECT_TRUE(dialogs.ReplaceQuestions().empty());
}

TEST_F(SaveDialog, OpenDialogsReturnTheChoiceAsItIs) {
    request.mode = DialogMode::kOpen;
    dialogs.Choose(dir / "Notes.txt");
    const DialogResult r = dialogs.ShowFileDialog(request);
    ASSERT_TRUE(r.Chosen());
    EXPECT_EQ(r.Path(), dir / "Notes.txt");

    dialogs.ChooseMany({dir / "c.mid", dir / "a.syx", dir / "B.mid"});
    const DialogResult many = dialogs.ShowMultiFileDialog({}, kDialogMks80Dump, dir.Path());
    EXPECT_EQ(many.paths, (std::vector<fs::path>{dir / "B.mid", dir / "a.syx", dir / "c.mid"}));
    dialogs.ChooseMany({});
    EXPECT_EQ(dialogs.ShowMultiFileDialog({}, kDialogMks80Dump, dir.Path()).outcome, DialogOutcome::kCancelled);

    dialogs.Choose(dir.Path());
    const DialogResult folder = dialogs.ShowFolderDialog({}, dir / "missing", "Choose destination folder");
    EXPECT_EQ(folder.Path(), dir.Path());
    EXPECT_EQ(dialogs.Calls().back().title, "Choose destination folder");
    EXPECT_TRUE(dialogs.Calls().back().request.initialFolder.empty());
}

} // namespace
} // namespace hlv::platform
