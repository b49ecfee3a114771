// HelperEditor; see helper-editor.h.
#include "platform/helper-editor.h"

#include "platform/helper-process.h"

#include <charconv>
#include <chrono>
#include <unistd.h>

namespace hlv::platform {

namespace {

// std::to_chars writes the shortest text that reads back as the same double and ignores the
// locale, so a zoom of 1.25 reaches the helper as "1.25", never "1,25".
std::string NumberText(double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// One frame: the message kind, then `text` as a single byte field.
std::string TextMessage(EditorMessage kind, std::string_view text) {
    return MessageWriter(Kind(kind)).Bytes(text).Finish();
}

} // namespace

// ---- The pieces the plug-in sees -------------------------------------------------------------

class HelperEditor::RemoteWebView : public WebViewBackend {
  public:
    explicit RemoteWebView(HelperEditor& owner) : mOwner(owner) {}
    void SetMessageHandler(MessageHandler handler) override { onMessage = std::move(handler); }
    void SetLoadedHandler(LoadedHandler handler) override { onLoaded = std::move(handler); }
    void LoadHtml(std::string_view html) override {
        if (!mClosed) mOwner.Send(TextMessage(EditorMessage::kLoadHtml, html));
    }
    void EvaluateScript(std::string_view script) override {
        if (!mClosed && !script.empty()) mOwner.Send(TextMessage(EditorMessage::kEvaluate, script));
    }
    void EvaluateScriptWithResult(std::string_view script, ScriptResultHandler done) override {
        // With no helper to answer, `done` hears nullopt at once rather than waiting for a result
        // that cannot come.
        if (mClosed || !mOwner.Connected()) {
            if (done) done(std::nullopt);
            return;
        }
        // Ids come from the editor's one counter, shared with clipboard reads and dialogs; Handle
        // matches the kScriptResult carrying this id to the stored handler.
        const std::uint32_t id = mOwner.mNextId++;
        mOwner.mScriptResults[id] = std::move(done);
        mOwner.Send(MessageWriter(Kind(EditorMessage::kEvaluateForResult)).U32(id).Bytes(script).Finish());
    }
    // As a closed browser control: nothing more reaches the page or comes back from it.
    void Close() override {
        mClosed = true;
        onMessage = nullptr;
        onLoaded = nullptr;
        // Dropping the pending result handlers means none of them ever runs: a result that arrives
        // later finds no entry in Handle and is ignored.
        mOwner.mScriptResults.clear();
    }

    MessageHandler onMessage;
    LoadedHandler onLoaded;

  private:
    HelperEditor& mOwner;
    bool mClosed = false;
};

// Only the system dialogs move to the helper; the one-at-a-time and save-name rules stay in the
// FileDialogs base on this side, and no owner window is sent.
class HelperEditor::RemoteDialogs : public FileDialogs {
  public:
    explicit RemoteDialogs(HelperEditor& owner) : mOwner(owner) {}
    void SetBusyCursor(const NativeWindow&, bool busy) override {
        mOwner.Send(MessageWriter(Kind(EditorMessage::kBusyCursor)).Bool(busy).Finish());
    }
    void ShowNotice(const NativeWindow&, const std::string& caption, const std::string& text) override {
        mOwner.Send(MessageWriter(Kind(EditorMessage::kNotice)).Bytes(caption).Bytes(text).Finish());
    }
    // The default name travels in the call's text field, where a folder call carries its title.
    void RunFileChooser(const FileDialogRequest& request, DialogDone done) override {
        mOwner.AskForDialog(
            {DialogCall::Op::kFile, request.kind, request.mode, request.initialFolder, request.defaultName},
            Result(std::move(done)));
    }
    void RunMultiFileChooser(const NativeWindow&, int kind, const std::filesystem::path& folder,
                             DialogDone done) override {
        mOwner.AskForDialog({DialogCall::Op::kMultiFile, kind, DialogMode::kOpen, folder, {}},
                            Result(std::move(done)));
    }
    void RunFolderChooser(const NativeWindow&, const std::filesystem::path& folder, const std::string& title,
                          DialogDone done) override {
        mOwner.AskForDialog({DialogCall::Op::kFolder, -1, DialogMode::kOpen, folder, title},
                            Result(std::move(done)));
    }
    // The file to replace travels as the call's path; only answer.confirmed reaches `done`.
    void ConfirmReplace(const NativeWindow&, const std::filesystem::path& file, ReplaceDone done) override {
        mOwner.AskForDialog({DialogCall::Op::kConfirmReplace, -1, DialogMode::kOpen, file, {}},
                            [done = std::move(done)](const DialogAnswer& answer) { done(answer.confirmed); });
    }

  private:
    // Adapts a DialogDone to the helper's answer: only answer.result is passed on.
    static std::function<void(const DialogAnswer&)> Result(DialogDone done) {
        return [done = std::move(done)](const DialogAnswer& answer) { done(answer.result); };
    }

    HelperEditor& mOwner;
};

class HelperEditor::RemoteClipboard : public Clipboard {
  public:
    explicit RemoteClipboard(HelperEditor& owner) : mOwner(owner) {}
    // The helper reports no result: true means the text is on its way.
    bool WriteText(std::string_view utf8) override {
        return mOwner.Send(TextMessage(EditorMessage::kClipboardWrite, utf8));
    }
    void RequestText(ClipboardReply reply) override {
        // Not connected: the reply is an empty ClipboardText at once, as for an empty clipboard.
        if (!mOwner.Connected()) {
            reply({});
            return;
        }
        const std::uint32_t id = mOwner.mNextId++;
        // Answered when kClipboardText with this id arrives, or with empty text when the helper is
        // lost.
        mOwner.mClipboardReads[id] = std::move(reply);
        mOwner.Send(MessageWriter(Kind(EditorMessage::kClipboardRead)).U32(id).Finish());
    }

  private:
    HelperEditor& mOwner;
};

class HelperEditor::RemoteKeys : public KeySink {
  public:
    explicit RemoteKeys(HelperEditor& owner) : mOwner(owner) {}
    // True when the key has an X key event and is on its way to the helper, which sends it.
    bool Send(const ForwardedKey& key) override {
        // Keys with no X key event never leave this process.
        if (!XKeyMessageFor(key)) return false;
        MessageWriter out(Kind(EditorMessage::kForwardKey));
        WriteForwardedKey(out, key);
        return mOwner.Send(out.Finish());
    }

  private:
    HelperEditor& mOwner;
};

// ---- HelperEditor ----------------------------------------------------------------------------

std::unique_ptr<HelperEditor> HelperEditor::Start(const std::filesystem::path& program, unsigned long parent,
                                                  int width, int height, double zoom, std::string& error) {
    // Hosts point the library path at libraries of their own (Ardour's bundles carry a GTK 2
    // stack); the helper runs on the system's GTK 3 and WebKit.
    const HelperProcess process = StartHelperProcess(
        program,
        {"--parent", std::to_string(parent), "--width", std::to_string(width), "--height",
         std::to_string(height), "--zoom", NumberText(zoom), "--host-pid", std::to_string(::getpid())},
        {"LD_LIBRARY_PATH", "LD_PRELOAD"}, error);
    // A negative pid is a failed start; `error` is left as StartHelperProcess set it.
    if (process.pid < 0) return nullptr;
    auto editor = std::make_unique<HelperEditor>(process.fd, process.pid);
    // The constructor takes no parent, so the parent window number is stored afterwards.
    editor->mParent = parent;
    return editor;
}

// Each remote piece keeps a reference to this editor, so they are valid only while it lives; as
// members they die with it.
HelperEditor::HelperEditor(int fd, pid_t pid, int answerLimitMs)
    : mSocket(fd), mPid(pid), mAnswerLimitMs(answerLimitMs), mView(std::make_unique<RemoteWebView>(*this)),
      mDialogs(std::make_unique<RemoteDialogs>(*this)), mClipboard(std::make_unique<RemoteClipboard>(*this)),
      mKeys(std::make_unique<RemoteKeys>(*this)) {}

HelperEditor::~HelperEditor() {
    // Ending a pending dialog first lets its caller hear a cancel while the socket and the rest of
    // the editor still exist.
    EndDialog("the editor closed");
    mSocket.Close();
    ReleaseHelperProcess(mPid);
}

std::string HelperEditor::EndReason() const {
    // A failure the helper reported (kFailed) wins over the socket's own reason for losing the
    // connection.
    return mFailure.empty() ? mSocket.LostReason() : mFailure;
}

WebViewBackend* HelperEditor::WebView() {
    return mView.get();
}

FileDialogs* HelperEditor::Dialogs() {
    return mDialogs.get();
}

Clipboard* HelperEditor::TextClipboard() {
    return mClipboard.get();
}

KeySink* HelperEditor::HostKeys() {
    return mKeys.get();
}

void HelperEditor::Resize(int width, int height, double zoom) {
    if (width <= 0 || height <= 0) return;
    Send(MessageWriter(Kind(EditorMessage::kResize)).I32(width).I32(height).F64(zoom).Finish());
}

bool HelperEditor::ParentSize(int& width, int& height) const {
    // Only a positive size the helper reported counts; Lost resets it to zero, so this answers
    // false once the helper is gone.
    if (!Connected() || mParentWidth <= 0 || mParentHeight <= 0) return false;
    width = mParentWidth;
    height = mParentHeight;
    return true;
}

bool HelperEditor::Send(std::string frame) {
    return mSocket.Send(std::move(frame));
}

bool HelperEditor::Pump() {
    // Received messages join the inbox even in a nested call, which only collects them.
    mSocket.Receive(mInbox);
    // A message handled now may lead back here (a host that runs its loop inside a call of
    // ours): what arrives then waits its turn behind the message being handled.
    if (!mHandling) {
        mHandling = true;
        while (!mInbox.empty()) {
            // Taken off the queue before Handle runs, so messages a nested Pump adds during Handle
            // are handled by this same loop, in order.
            const std::string body = std::move(mInbox.front());
            mInbox.pop_front();
            Handle(body);
        }
        // Cleared before the timeout check: a given-up dialog's callback may call Pump, which then
        // handles messages normally.
        mHandling = false;
        // A helper that hangs says nothing more; one whose dialog is open says so regularly.
        if (mDialog &&
            std::chrono::steady_clock::now() - mDialog->heard > std::chrono::milliseconds(mAnswerLimitMs))
            GiveUpDialog();
    }
    // Flushed on every call, nested ones too, before the connection is checked.
    mSocket.Flush();
    if (Connected()) return true;
    // Pending requests are answered or dropped; this repeats on each later Pump while
    // disconnected.
    Lost();
    return false;
}

void HelperEditor::AskForDialog(const DialogCall& call, std::function<void(const DialogAnswer&)> done) {
    EndDialog("a new dialog was asked for"); // one at a time: the dialogs' own rule keeps this idle
    const std::uint32_t id = mNextId++;
    MessageWriter out(Kind(EditorMessage::kDialog));
    out.U32(id);
    WriteDialogCall(out, call);
    // Stored before sending, with the clock started now, so a failed send finds it and ends it as
    // cancelled through EndDialog.
    mDialog = PendingDialog{id, call, std::move(done), std::chrono::steady_clock::now()};
    // The user cannot answer a dialog of an editor that is gone: as if cancelled.
    if (!Connected() || !Send(out.Finish())) EndDialog("the editor closed");
}

void HelperEditor::EndDialog(const std::string& why) {
    if (!mDialog) return;
    // The callback is taken and mDialog cleared before it runs, so the callback may ask for
    // another dialog without this one being ended twice.
    const auto done = std::move(mDialog->done);
    mDialog.reset();
    if (mLog) mLog("a file dialog ended as cancelled: " + why);
    DialogAnswer answer;
    // A cancel, not a failure: DialogResult::Failed is false for it, so the page is told of no
    // error.
    answer.result = {DialogOutcome::kCancelled, {}, why};
    done(answer);
}

void HelperEditor::GiveUpDialog() {
    if (!mDialog) return;
    PendingDialog dialog = std::move(*mDialog);
    mDialog.reset();
    // With a limit of 3000 ms, a dialog last heard from at 10.0 s is given up at the first
    // outermost Pump after 13.0 s; each kDialogOpen moves that start forward.
    const std::string why = "the editor did not answer within " + std::to_string(mAnswerLimitMs) + " ms";
    // The helper reads this when its loop runs again and closes the dialog; an answer it sent
    // before arrives after this and finds the dialog given up.
    mGivenUp[dialog.id] = dialog.call;
    Send(MessageWriter(Kind(EditorMessage::kCloseDialog)).U32(dialog.id).Finish());
    if (mLog) mLog("a file dialog was given up: " + why + "; the editor is told to close it");
    DialogAnswer answer;
    answer.result = {DialogOutcome::kUnanswered, {}, why};
    // kUnanswered makes DialogResult::Failed true, so the page hears DialogFailureText.
    dialog.done(answer);
}

// A save of "Pad.hvp" answered late yields "…so “Pad.hvp” was not saved. Please try again."; three
// files opened late read "“a.hvp” and 2 more were not opened".
void HelperEditor::TellLateChoice(const DialogCall& call, const DialogAnswer& answer) {
    const DialogResult& result = answer.result;
    std::string what;
    if (call.op == DialogCall::Op::kConfirmReplace) {
        // A late "no" to replacing needs no notice: nothing would have been written anyway.
        if (!answer.confirmed) return;
        what = "\u201c" + call.path.filename().string() + "\u201d was not saved";
    } else if (result.Chosen()) {
        what = "\u201c" + result.Path().filename().string() + "\u201d";
        if (result.paths.size() > 1) what += " and " + std::to_string(result.paths.size() - 1) + " more";
        if (call.op == DialogCall::Op::kFolder) {
            what = "the folder " + what + " was not used";
        } else {
            what += call.mode == DialogMode::kSave ? " was not saved"
                    : result.paths.size() > 1      ? " were not opened"
                                                   : " was not opened";
        }
    } else {
        return; // closed without a choice: as the plug-in already took it
    }
    if (mLog) mLog("a file dialog answered after it was given up: " + what);
    Send(MessageWriter(Kind(EditorMessage::kNotice))
             .Bytes("Halvora")
             .Bytes("The file dialog answered after the editor had stopped waiting for it, so " + what +
                    ". Please try again.")
             .Finish());
}

void HelperEditor::Lost() {
    EndDialog("the editor closed");
    // Given-up ids are forgotten: a gone helper sends no late answers.
    mGivenUp.clear();
    mParentWidth = mParentHeight = 0;
    // Script handlers are dropped unanswered, while each clipboard reader below is told of an
    // empty clipboard.
    mScriptResults.clear();
    // The page that asked is gone with the helper; its readers hear an empty clipboard.
    auto reads = std::move(mClipboardReads);
    mClipboardReads.clear();
    for (auto& [id, reply] : reads)
        reply({});
}

void HelperEditor::Handle(const std::string& body) {
    // Fields are read first and in.Ok() checked after, so a short or damaged message of the kinds
    // that check it is dropped whole.
    MessageReader in(body);
    switch (static_cast<EditorMessage>(in.Kind())) {
    case EditorMessage::kPageMessage: {
        const std::string text = in.Bytes();
        // A copy: the handler may replace itself (the editor closing) while it runs.
        if (auto handler = mView->onMessage; in.Ok() && handler) handler(text);
        break;
    }
    case EditorMessage::kPageLoaded:
        if (auto handler = mView->onLoaded) handler();
        break;
    case EditorMessage::kScriptResult: {
        const std::uint32_t id = in.U32();
        const bool has = in.Bool();
        std::string text = in.Bytes();
        const auto it = mScriptResults.find(id);
        // An id nobody waits for, as after Close or Lost, is ignored.
        if (!in.Ok() || it == mScriptResults.end()) break;
        auto done = std::move(it->second);
        mScriptResults.erase(it);
        // `has` false means the script gave no result: the handler hears nullopt.
        if (done) done(has ? std::optional<std::string>(std::move(text)) : std::nullopt);
        break;
    }
    case EditorMessage::kParentSize: {
        const int w = in.I32(), h = in.I32();
        // A zero or negative size keeps the last one.
        if (in.Ok() && w > 0 && h > 0) {
            mParentWidth = w;
            mParentHeight = h;
        }
        break;
    }
    case EditorMessage::kClipboardText: {
        const std::uint32_t id = in.U32();
        ClipboardText text;
        text.text = in.Bytes();
        text.refusedBytes = in.U32();
        const auto it = mClipboardReads.find(id);
        if (!in.Ok() || it == mClipboardReads.end()) break;
        auto reply = std::move(it->second);
        mClipboardReads.erase(it);
        reply(std::move(text));
        break;
    }
    case EditorMessage::kDialogAnswer: {
        const std::uint32_t id = in.U32();
        if (!in.Ok()) break;
        // Given-up ids are looked up first: a late answer only produces a notice and never reaches
        // the current dialog.
        if (const auto late = mGivenUp.find(id); late != mGivenUp.end()) {
            const DialogCall call = std::move(late->second);
            mGivenUp.erase(late);
            if (DialogAnswer answer; ReadDialogAnswer(in, answer)) TellLateChoice(call, answer);
            break;
        }
        if (!mDialog || mDialog->id != id) break; // an answer nobody waits for any more
        DialogAnswer answer;
        // An answer that cannot be read still ends the dialog, as kFailed, so the caller is never
        // left waiting.
        if (!ReadDialogAnswer(in, answer))
            answer = {{DialogOutcome::kFailed, {}, "the editor sent a damaged answer"}};
        const auto done = std::move(mDialog->done);
        mDialog.reset();
        done(answer);
        break;
    }
    case EditorMessage::kDialogOpen:
        // The helper's sign of life for the open dialog: it restarts the answer timeout that Pump
        // checks.
        if (const std::uint32_t id = in.U32(); in.Ok() && mDialog && mDialog->id == id)
            mDialog->heard = std::chrono::steady_clock::now();
        break;
    case EditorMessage::kFailed:
        mFailure = in.Bytes();
        break;
    default:
        break; // a kind this side does not know
    }
}

} // namespace hlv::platform
