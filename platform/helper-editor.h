// The plug-in's side of an editor shown by the editor helper program: the web view, file
// dialogs, clipboard and host keys of EmbeddedEditor, each a message over the editor channel.
// The caller reads the channel from its run loop (Pump); nothing here waits on the helper but
// a file dialog, which is modal as it would be in the host's own process: it waits with the
// caller's lock let go (SetWaitOutside), for as long as the helper says the dialog is open, and
// counts as cancelled when the helper falls silent for the answer limit or dies. A helper that
// crashes, hangs beyond the backlog limit or breaks the framing is an editor that closed.
// UI thread only.
#pragma once

#include "platform/editor-channel.h"
#include "platform/editor-messages.h"
#include "platform/embedded-editor.h"

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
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
    // Reads what the helper sent, handles it in order and sends what waits. False once the
    // connection is gone; EndReason says why.
    bool Pump();
    bool Connected() const { return mSocket.Open(); }
    std::string EndReason() const;

    // Runs `wait` (the wait for a dialog's answer) with the caller's lock let go, so the host's
    // other threads go on meanwhile; by default it just runs it.
    using WaitOutside = std::function<void(const std::function<void()>& wait)>;
    void SetWaitOutside(WaitOutside waitOutside) { mWaitOutside = std::move(waitOutside); }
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

    bool Send(std::string frame);
    void Handle(const std::string& body);
    // Waits for the answer to dialog `id`; messages that arrive first wait in the inbox. False
    // with `why` set when the helper fell silent or the connection ended.
    bool AwaitDialogAnswer(std::uint32_t id, std::string& body, std::string& why);
    void Lost();

    ChannelSocket mSocket;
    pid_t mPid;
    int mAnswerLimitMs;
    WaitOutside mWaitOutside;
    LogLine mLog;
    unsigned long mParent = 0;
    std::string mFailure; // what the helper reported before it ended
    std::deque<std::string> mInbox;
    bool mHandling = false; // inside Handle: what arrives meanwhile waits its turn
    int mParentWidth = 0, mParentHeight = 0;
    std::uint32_t mNextId = 1;
    std::map<std::uint32_t, WebViewBackend::ScriptResultHandler> mScriptResults;
    std::map<std::uint32_t, ClipboardReply> mClipboardReads;
    std::unique_ptr<RemoteWebView> mView;
    std::unique_ptr<RemoteDialogs> mDialogs;
    std::unique_ptr<RemoteClipboard> mClipboard;
    std::unique_ptr<RemoteKeys> mKeys;
};

} // namespace hlv::platform
