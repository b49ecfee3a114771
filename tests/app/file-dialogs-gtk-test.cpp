// The GTK file dialogs where no display was opened: every dialog is a failure with a clear
// text (never a silent cancel), and savePatch answers it as an error.
#include "platform/file-dialogs-gtk.h"
#include "tests/plugin/preset-actions-fixture.h"

#include <gtest/gtest.h>

namespace hlv {
namespace {

struct NoDisplay : test::PresetActionsFixture {
    platform::GtkFileDialogs gtk;
    NoDisplay() {
        f.Host().CloseEditor();
        f.Host().OpenEditor({{}, &gtk});
    }
};

TEST_F(NoDisplay, DialogsFailWithAReasonAndSavePatchSaysSo) {
    // Each answers before the call returns, as a modal GTK dialog does.
    std::vector<platform::DialogResult> answers;
    const auto keep = [&](platform::DialogResult r) { answers.push_back(std::move(r)); };
    gtk.ShowFileDialog({{}, platform::kDialogPatch, platform::DialogMode::kSave, {}, "x", {}}, keep);
    gtk.ShowMultiFileDialog({}, platform::kDialogMks80Dump, {}, keep);
    gtk.ShowFolderDialog({}, {}, "t", keep);
    ASSERT_EQ(answers.size(), 3u);
    for (const auto& answer : answers) {
        EXPECT_EQ(answer.outcome, platform::DialogOutcome::kFailed);
        EXPECT_EQ(answer.error, "no display is available for the dialog");
    }
    gtk.SetBusyCursor({nullptr, 12345}, true); // no display: nothing to do, and no crash
    EXPECT_EQ(Reply(R"({"operation":"savePatch"})"),
              nlohmann::json({{"message", "The file dialog could not be opened: no display is available for the dialog"},
                              {"operation", "savePatch"},
                              {"status", "error"}}));
}

} // namespace
} // namespace hlv
