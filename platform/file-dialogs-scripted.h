// File dialogs without a desktop, for tests: each dialog takes the next scripted answer, the
// overwrite question takes the next scripted reply, and every call and notice is recorded. A hook runs
// while a dialog is "open", where a real dialog would spin its nested main loop.
#pragma once

#include "platform/file-dialogs.h"

#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace hlv::platform {

class ScriptedFileDialogs : public FileDialogs {
  public:
    enum class Which { kFile, kMulti, kFolder };
    struct Call {
        Which which = Which::kFile;
        FileDialogRequest request; // kMulti and kFolder fill owner, kind and initialFolder
        std::string title;         // kFolder
    };

    // Answers for the next dialogs, in order. A dialog with no answer left fails.
    void Choose(std::filesystem::path path) {
        mAnswers.push_back({DialogOutcome::kChosen, {std::move(path)}, {}});
    }
    void ChooseMany(std::vector<std::filesystem::path> paths) {
        mAnswers.push_back({DialogOutcome::kChosen, std::move(paths), {}});
    }
    void Cancel() { mAnswers.push_back({DialogOutcome::kCancelled, {}, {}}); }
    void Fail(std::string error) { mAnswers.push_back({DialogOutcome::kFailed, {}, std::move(error)}); }
    // Replies to the next overwrite questions; a question with no reply left is declined.
    void ReplyToReplace(bool replace) { mReplaceReplies.push_back(replace); }

    // Runs while each dialog is open, before it answers.
    std::function<void()> whileOpen;

    const std::vector<Call>& Calls() const { return mCalls; }
    const std::vector<std::filesystem::path>& ReplaceQuestions() const { return mQuestions; }
    bool Busy() const { return mBusy; }
    int BusyChanges() const { return mBusyChanges; }
    bool DialogOpen() const { return mOpen; }

    void SetBusyCursor(const NativeWindow&, bool busy) override {
        mBusy = busy;
        ++mBusyChanges;
    }
    struct Notice {
        std::string caption;
        std::string text;
    };
    void ShowNotice(const NativeWindow&, const std::string& caption, const std::string& text) override {
        mNotices.push_back({caption, text});
    }
    const std::vector<Notice>& Notices() const { return mNotices; }

  protected:
    DialogResult RunFileChooser(const FileDialogRequest& request) override {
        mCalls.push_back({Which::kFile, request, {}});
        return Answer();
    }
    DialogResult RunMultiFileChooser(const NativeWindow& owner, int kind,
                                     const std::filesystem::path& initialFolder) override {
        mCalls.push_back({Which::kMulti, {owner, kind, DialogMode::kOpen, initialFolder, {}, {}}, {}});
        return Answer();
    }
    DialogResult RunFolderChooser(const NativeWindow& owner, const std::filesystem::path& initialFolder,
                                  const std::string& title) override {
        mCalls.push_back({Which::kFolder, {owner, -1, DialogMode::kOpen, initialFolder, {}, {}}, title});
        return Answer();
    }
    bool ConfirmReplace(const NativeWindow&, const std::filesystem::path& file) override {
        mQuestions.push_back(file);
        if (mReplaceReplies.empty()) return false;
        const bool reply = mReplaceReplies.front();
        mReplaceReplies.pop_front();
        return reply;
    }

  private:
    DialogResult Answer() {
        mOpen = true;
        if (whileOpen) whileOpen();
        mOpen = false;
        if (mAnswers.empty()) return {DialogOutcome::kFailed, {}, "no scripted answer"};
        DialogResult r = std::move(mAnswers.front());
        mAnswers.pop_front();
        return r;
    }

    std::deque<DialogResult> mAnswers;
    std::deque<bool> mReplaceReplies;
    std::vector<Call> mCalls;
    std::vector<std::filesystem::path> mQuestions;
    std::vector<Notice> mNotices;
    bool mBusy = false;
    int mBusyChanges = 0;
    bool mOpen = false;
};

} // namespace hlv::platform
