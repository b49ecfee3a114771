// EditorServer; see editor-server.h.
#include "platform/editor-server.h"

#include "platform/editor-messages.h"

#include <memory>

namespace hlv::platform {

// Takes over `fd` through mSocket. mAlive is shared only with the weak_ptrs that reply callbacks
// capture, so a reply that comes in after the server is gone finds the pointer expired and sends
// nothing. The editor's page, load and parent-window events are turned into frames for the plug-in
// here.
EditorServer::EditorServer(int fd, EmbeddedEditor& editor)
    : mSocket(fd), mEditor(editor), mAlive(std::make_shared<bool>(true)) {
    if (WebViewBackend* view = mEditor.WebView()) {
        view->SetMessageHandler([this](std::string_view text) {
            Send(MessageWriter(Kind(EditorMessage::kPageMessage)).Bytes(text).Finish());
        });
        view->SetLoadedHandler([this] { Send(MessageWriter(Kind(EditorMessage::kPageLoaded)).Finish()); });
    }
    mEditor.WatchParent(
        [this](int w, int h) {
            Send(MessageWriter(Kind(EditorMessage::kParentSize)).I32(w).I32(h).Finish());
        },
        // The host destroyed its window: the editor is gone, and the plug-in reads the end.
        [this] {
            // Closing the socket first makes Pump return false and stops its loop before mOnEnd
            // tells the helper to end.
            mSocket.Close();
            if (mOnEnd) mOnEnd();
        });
}

// The editor's handlers are cleared so that it cannot call into a destroyed server. Replies still
// pending expire with mAlive once the members are destroyed.
EditorServer::~EditorServer() {
    *mAlive = false;
    mEditor.WatchParent(nullptr, nullptr);
    if (WebViewBackend* view = mEditor.WebView()) {
        view->SetMessageHandler(nullptr);
        view->SetLoadedHandler(nullptr);
    }
}

void EditorServer::ReportFailure(const std::string& why) {
    Send(MessageWriter(Kind(EditorMessage::kFailed)).Bytes(why).Finish());
}

// A dialog id of 0 means none is open, so nothing is sent between dialogs.
void EditorServer::SayDialogOpen() {
    if (mOpenDialog != 0) Send(MessageWriter(Kind(EditorMessage::kDialogOpen)).U32(mOpenDialog).Finish());
}

void EditorServer::SendDialogAnswer(std::uint32_t id, const DialogAnswer& answer) {
    MessageWriter out(Kind(EditorMessage::kDialogAnswer));
    out.U32(id);
    WriteDialogAnswer(out, answer);
    Send(out.Finish());
}

// mOnBacklog is called only when the socket accepted the frame but kept bytes queued, so the main
// loop then watches for writability and calls Flush.
void EditorServer::Send(std::string frame) {
    if (mSocket.Send(std::move(frame)) && mSocket.HasBacklog() && mOnBacklog) mOnBacklog();
}

// mHandling guards against re-entry: a modal dialog run from inside Handle may call Pump from its
// nested loop. Frames that arrive then are only queued, and the outer loop handles them in order
// once the dialog returns. The loop stops as soon as the socket closes, and the final Flush sends
// the replies the frames produced.
bool EditorServer::Pump() {
    mSocket.Receive(mInbox);
    if (!mHandling) {
        mHandling = true;
        while (!mInbox.empty() && mSocket.Open()) {
            // The body is taken off the queue before it is handled, so a nested Pump that appends
            // to mInbox cannot disturb it.
            const std::string body = std::move(mInbox.front());
            mInbox.pop_front();
            Handle(body);
        }
        mHandling = false;
    }
    mSocket.Flush();
    return mSocket.Open();
}

// Fields are read in the order the plug-in wrote them. If a field is short, in.Ok() turns false
// and the message is skipped without a reply.
void EditorServer::Handle(const std::string& body) {
    MessageReader in(body);
    WebViewBackend* view = mEditor.WebView();
    switch (static_cast<EditorMessage>(in.Kind())) {
    case EditorMessage::kLoadHtml: {
        const std::string html = in.Bytes();
        if (in.Ok() && view != nullptr) view->LoadHtml(html);
        break;
    }
    case EditorMessage::kEvaluate: {
        const std::string script = in.Bytes();
        if (in.Ok() && view != nullptr) view->EvaluateScript(script);
        break;
    }
    // A reply is always sent: without a view it goes out at once with no value. The Bool lets the
    // plug-in tell "no value" apart from an empty string.
    case EditorMessage::kEvaluateForResult: {
        const std::uint32_t id = in.U32();
        const std::string script = in.Bytes();
        if (!in.Ok()) break;
        auto answer = [this, alive = std::weak_ptr<bool>(mAlive),
                       id](const std::optional<std::string>& result) {
            if (alive.expired()) return;
            Send(MessageWriter(Kind(EditorMessage::kScriptResult))
                     .U32(id)
                     .Bool(result.has_value())
                     .Bytes(result.value_or(std::string()))
                     .Finish());
        };
        if (view != nullptr) {
            view->EvaluateScriptWithResult(script, std::move(answer));
        } else {
            answer(std::nullopt);
        }
        break;
    }
    case EditorMessage::kResize: {
        const int w = in.I32(), h = in.I32();
        const double zoom = in.F64();
        if (in.Ok()) mEditor.Resize(w, h, zoom);
        break;
    }
    case EditorMessage::kClipboardWrite: {
        const std::string text = in.Bytes();
        if (Clipboard* clipboard = mEditor.TextClipboard(); in.Ok() && clipboard != nullptr)
            clipboard->WriteText(text);
        break;
    }
    // Without a clipboard, a default ClipboardText is sent, so the plug-in's request id still gets
    // its answer.
    case EditorMessage::kClipboardRead: {
        const std::uint32_t id = in.U32();
        if (!in.Ok()) break;
        auto answer = [this, alive = std::weak_ptr<bool>(mAlive), id](ClipboardText text) {
            if (alive.expired()) return;
            Send(MessageWriter(Kind(EditorMessage::kClipboardText))
                     .U32(id)
                     .Bytes(text.text)
                     .U32(static_cast<std::uint32_t>(text.refusedBytes))
                     .Finish());
        };
        if (Clipboard* clipboard = mEditor.TextClipboard()) {
            clipboard->RequestText(std::move(answer));
        } else {
            answer({});
        }
        break;
    }
    case EditorMessage::kDialog: {
        const std::uint32_t id = in.U32();
        DialogCall call;
        if (!ReadDialogCall(in, call)) break;
        FileDialogs* dialogs = mEditor.Dialogs();
        const NativeWindow owner = mEditor.DialogOwner();
        // A second dialog request while dialog 7 is open is answered as failed with
        // kAnotherDialogOpen, and dialog 7 stays open.
        if (mOpenDialog != 0) { // one at a time, as the plug-in asks for them
            SendDialogAnswer(id, {{DialogOutcome::kFailed, {}, kAnotherDialogOpen}});
            break;
        }
        // The id is recorded and announced before the dialog runs. A modal dialog blocks here, so
        // mOnDialog(true) is what starts the periodic SayDialogOpen.
        mOpenDialog = id;
        SayDialogOpen();
        if (mOnDialog) mOnDialog(true);
        // The dialog answers when the user closes it: at once from a modal one, later from one
        // shown over the host's window, while this side goes on serving the page.
        auto answer = [this, alive = std::weak_ptr<bool>(mAlive), id](const DialogAnswer& got) {
            if (alive.expired()) return;
            mOpenDialog = 0;
            if (mOnDialog) mOnDialog(false);
            SendDialogAnswer(id, got);
        };
        // The choosers report a DialogResult, which is wrapped in a DialogAnswer whose confirmed
        // flag stays false.
        const auto withResult = [answer](DialogResult result) {
            DialogAnswer got;
            got.result = std::move(result);
            answer(got);
        };
        // This still goes through answer, so mOpenDialog returns to 0 and mOnDialog(false)
        // balances the earlier true.
        if (dialogs == nullptr) {
            withResult({DialogOutcome::kFailed, {}, "no file dialogs here"});
            break;
        }
        switch (call.op) {
        case DialogCall::Op::kFile:
            dialogs->RunFileChooser({owner, call.kind, call.mode, call.path, call.text, {}}, withResult);
            break;
        case DialogCall::Op::kMultiFile:
            dialogs->RunMultiFileChooser(owner, call.kind, call.path, withResult);
            break;
        case DialogCall::Op::kFolder:
            dialogs->RunFolderChooser(owner, call.path, call.text, withResult);
            break;
        case DialogCall::Op::kConfirmReplace:
            // The replace question yields only a bool, so result keeps its default.
            dialogs->ConfirmReplace(owner, call.path, [answer](bool replace) {
                DialogAnswer got;
                got.confirmed = replace;
                answer(got);
            });
            break;
        }
        break;
    }
    case EditorMessage::kCloseDialog: {
        // The plug-in gave the dialog up (this loop was held): it goes, and answers cancelled. One
        // the user closed meanwhile has answered already.
        const std::uint32_t id = in.U32();
        // Only the dialog open now is closed. If the user already closed dialog 7, mOpenDialog is
        // 0 and a later close for 7 does nothing.
        if (FileDialogs* dialogs = mEditor.Dialogs();
            in.Ok() && id != 0 && id == mOpenDialog && dialogs != nullptr)
            dialogs->CloseDialog();
        break;
    }
    case EditorMessage::kBusyCursor: {
        const bool busy = in.Bool();
        if (FileDialogs* dialogs = mEditor.Dialogs(); in.Ok() && dialogs != nullptr)
            dialogs->SetBusyCursor(mEditor.DialogOwner(), busy);
        break;
    }
    case EditorMessage::kNotice: {
        const std::string caption = in.Bytes();
        const std::string text = in.Bytes();
        if (FileDialogs* dialogs = mEditor.Dialogs(); in.Ok() && dialogs != nullptr)
            dialogs->ShowNotice(mEditor.DialogOwner(), caption, text);
        break;
    }
    case EditorMessage::kForwardKey: {
        ForwardedKey key;
        // The key goes to the host only when it parsed fully and the editor has a key sink.
        if (KeySink* keys = mEditor.HostKeys(); ReadForwardedKey(in, key) && keys != nullptr) keys->Send(key);
        break;
    }
    // An unknown kind is dropped and the connection stays up.
    default:
        break; // a kind this side does not know
    }
}

} // namespace hlv::platform
