// File dialogs without a desktop, for tests: each dialog takes the next scripted answer, the
// overwrite question takes the next scripted reply, and every call and notice is recorded. By
// default a dialog answers before the call that showed it returns, as a modal dialog in this
// thread does, and a hook runs while it is "open", where a real one would spin its nested main
// loop. Held, dialogs stay open until the test answers them (or CloseDialog cancels them), as the
// editor helper's do.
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
    // As a dialog given up before it answered.
    void GiveUp(std::string error) { mAnswers.push_back({DialogOutcome::kUnanswered, {}, std::move(error)}); }
    // Replies to the next overwrite questions; a question with no reply left is declined.
    void ReplyToReplace(bool replace) { mReplaceReplies.push_back(replace); }

    // Runs while each dialog is open, before it answers (not while held).
    std::function<void()> whileOpen;
    // From now on dialogs and questions stay open until AnswerHeld.
    void Hold() { mHold = true; }
    // Answers the dialog or question that is open (held) with its next scripted answer; false
    // when none is open.
    bool AnswerHeld() {
        if (!mHeld) return false;
        auto answer = std::exchange(mHeld, nullptr);
        mHeldCancel = nullptr;
        answer();
        return true;
    }
    // The held dialog or question closes as the user's cancel, its scripted answer unused.
    void CloseDialog() override {
        if (!mHeld) return;
        mHeld = nullptr;
        auto cancel = std::exchange(mHeldCancel, nullptr);
        ++mClosed;
        cancel();
    }
    // How many held dialogs CloseDialog closed.
    int Closed() const { return mClosed; }
    // A dialog or question waits for AnswerHeld.
    bool Holding() const { return mHeld != nullptr; }

    const std::vector<Call>& Calls() const { return mCalls; }
    const std::vector<std::filesystem::path>& ReplaceQuestions() const { return mQuestions; }
    bool Busy() const { return mBusy; }
    int BusyChanges() const { return mBusyChanges; }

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
    void RunFileChooser(const FileDialogRequest& request, DialogDone done) override {
        mCalls.push_back({Which::kFile, request, {}});
        AnswerChooser(std::move(done));
    }
    void RunMultiFileChooser(const NativeWindow& owner, int kind, const std::filesystem::path& initialFolder,
                             DialogDone done) override {
        mCalls.push_back({Which::kMulti, {owner, kind, DialogMode::kOpen, initialFolder, {}, {}}, {}});
        AnswerChooser(std::move(done));
    }
    void RunFolderChooser(const NativeWindow& owner, const std::filesystem::path& initialFolder,
                          const std::string& title, DialogDone done) override {
        mCalls.push_back({Which::kFolder, {owner, -1, DialogMode::kOpen, initialFolder, {}, {}}, title});
        AnswerChooser(std::move(done));
    }
    void ConfirmReplace(const NativeWindow&, const std::filesystem::path& file, ReplaceDone done) override {
        mQuestions.push_back(file);
        Answer(
            [this, done] {
                bool reply = false;
                if (!mReplaceReplies.empty()) {
                    reply = mReplaceReplies.front();
                    mReplaceReplies.pop_front();
                }
                done(reply);
            },
            [done] { done(false); });
    }

  private:
    void AnswerChooser(DialogDone done) {
        Answer([this, done] { done(NextAnswer()); }, [done] { done({DialogOutcome::kCancelled, {}, {}}); });
    }
    // `answer` now, or when held, at AnswerHeld; `cancel` instead when CloseDialog closes it.
    void Answer(std::function<void()> answer, std::function<void()> cancel) {
        if (mHold) {
            mHeld = std::move(answer);
            mHeldCancel = std::move(cancel);
            return;
        }
        if (whileOpen) whileOpen();
        answer();
    }
    DialogResult NextAnswer() {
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
    bool mHold = false;
    std::function<void()> mHeld;
    std::function<void()> mHeldCancel;
    int mClosed = 0;
    bool mBusy = false;
    int mBusyChanges = 0;
};

} // namespace hlv::platform
