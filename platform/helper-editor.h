// The plug-in's side of an editor shown by the editor helper program: the web view, file
// dialogs, clipboard and host keys of EmbeddedEditor, each a message over the editor channel.
// The caller reads the channel from its run loop (Pump); nothing here waits on the helper. A
// file dialog is a request whose answer Pump delivers when the user closed the dialog, however
// long that takes, as long as the helper says it is open. A helper that falls silent about it
// for the answer limit has it given up: it answers as unanswered, and the helper is told to
// close it; a choice the helper sent before it heard that is not carried out, and the user is
// told so in a notice. A helper that dies, or an editor that closes, ends it as cancelled. A
// helper that crashes, hangs beyond the backlog limit or breaks the framing is an editor that
// closed. UI thread only.
#pragma once

#include "platform/editor-channel.h"
#include "platform/editor-messages.h"
#include "platform/embedded-editor.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace hlv::platform {

class HelperEditor : public EmbeddedEditor {
  public:
    // Starts `program` to embed an editor of `width` x `height` device pixels drawn at `zoom`
    // in X window `parent`. Null with `error` set when the program cannot start.
    static std::unique_ptr<HelperEditor> Start(const std::filesystem::path& program, unsigned long parent,
                                               int width, int height, double zoom, std::string& error);
    // Over a connected socket whose other end serves the editor (tests), with no process; a
    // dialog is given up after `answerLimitMs` without a word from the helper.
    explicit HelperEditor(int fd, pid_t pid = -1, int answerLimitMs = kHelperAnswerLimitMs);
    // Closes the connection (the helper ends by itself) and releases the process.
    ~HelperEditor() override;
    HelperEditor(const HelperEditor&) = delete;
    HelperEditor& operator=(const HelperEditor&) = delete;

    // The descriptor that becomes readable when the helper sent something.
    int Fd() const { return mSocket.Fd(); }
    pid_t Pid() const { return mPid; }
    // Reads what the helper sent, handles it in order, sends what waits and ends a dialog the
    // helper fell silent about. False once the connection is gone; EndReason says why.
    bool Pump();
    bool Connected() const { return mSocket.Open(); }
    std::string EndReason() const;
    // A file dialog is open: its answer is still to come.
    bool DialogOpen() const { return mDialog.has_value(); }

    // Where a dialog that ended without the helper's answer is told of.
    using LogLine = std::function<void(const std::string& line)>;
    void SetLog(LogLine log) { mLog = std::move(log); }

    // EmbeddedEditor
    WebViewBackend* WebView() override;
    void Resize(int width, int height, double zoom) override;
    bool ParentSize(int& width, int& height) const override;
    FileDialogs* Dialogs() override;
    NativeWindow DialogOwner() const override { return {nullptr, mParent}; }
    Clipboard* TextClipboard() override;
    KeySink* HostKeys() override;

  private:
    class RemoteWebView;
    class RemoteDialogs;
    class RemoteClipboard;
    class RemoteKeys;

    // The dialog the helper shows now: its answer goes to `done`.
    struct PendingDialog {
        std::uint32_t id = 0;
        DialogCall call;
        std::function<void(const DialogAnswer&)> done;
        std::chrono::steady_clock::time_point heard; // the last word from the helper about it
    };

    bool Send(std::string frame);
    void Handle(const std::string& body);
    // Asks the helper for a dialog; `done` hears its answer, or a cancel when there is none.
    void AskForDialog(const DialogCall& call, std::function<void(const DialogAnswer&)> done);
    // Ends the pending dialog as cancelled, says why in the log.
    void EndDialog(const std::string& why);
    // The helper fell silent about the pending dialog: it ends as unanswered, and the helper
    // is told to close it.
    void GiveUpDialog();
    // The helper answered a dialog given up before: a choice in it is told to the user.
    void TellLateChoice(const DialogCall& call, const DialogAnswer& answer);
    void Lost();

    ChannelSocket mSocket;
    pid_t mPid;
    int mAnswerLimitMs;
    LogLine mLog;
    unsigned long mParent = 0;
    std::string mFailure; // what the helper reported before it ended
    std::deque<std::string> mInbox;
    bool mHandling = false; // inside Handle: what arrives meanwhile waits its turn
    int mParentWidth = 0, mParentHeight = 0;
    std::uint32_t mNextId = 1;
    std::map<std::uint32_t, WebViewBackend::ScriptResultHandler> mScriptResults;
    std::map<std::uint32_t, ClipboardReply> mClipboardReads;
    std::optional<PendingDialog> mDialog;
    std::map<std::uint32_t, DialogCall> mGivenUp; // dialogs given up whose answer is still to come
    std::unique_ptr<RemoteWebView> mView;
    std::unique_ptr<RemoteDialogs> mDialogs;
    std::unique_ptr<RemoteClipboard> mClipboard;
    std::unique_ptr<RemoteKeys> mKeys;
};

} // namespace hlv::platform
