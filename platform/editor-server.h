// The editor helper's side of the editor channel: it serves one EmbeddedEditor (the GTK editor
// in the host's window) to the plug-in at the other end, running what the plug-in asks and
// sending the page's messages, its load, script results, clipboard texts, dialog answers and the
// host window's sizes back in order; a dialog the plug-in gave up is closed when it says so. No
// GTK here: the helper's main loop calls Pump when the socket is readable and Flush when it is
// writable. UI thread only.
#pragma once

#include "platform/editor-channel.h"
#include "platform/editor-messages.h"
#include "platform/embedded-editor.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

namespace hlv::platform {

class EditorServer {
  public:
    // `fd`: the helper's end of the connection (owned from now on).
    EditorServer(int fd, EmbeddedEditor& editor);
    ~EditorServer();
    EditorServer(const EditorServer&) = delete;
    EditorServer& operator=(const EditorServer&) = delete;

    int Fd() const { return mSocket.Fd(); }
    // Reads and runs what the plug-in sent. False once the connection is gone: the helper ends.
    bool Pump();
    // Sends what waits; false once the connection is gone.
    bool Flush() { return mSocket.Flush(); }
    bool HasBacklog() const { return mSocket.HasBacklog(); }
    bool Connected() const { return mSocket.Open(); }
    // Called whenever a send leaves bytes waiting, so the main loop watches for writability.
    void OnBacklog(std::function<void()> handler) { mOnBacklog = std::move(handler); }
    // Called once the host destroyed its window (the connection is closed then): the helper ends.
    void OnEnd(std::function<void()> handler) { mOnEnd = std::move(handler); }
    // Tells the plug-in why the editor cannot be shown.
    void ReportFailure(const std::string& why);
    // Called as a dialog opens (true) and closes (false): meanwhile the main loop calls
    // SayDialogOpen every kDialogOpenEveryMs (also inside a modal dialog's own loop).
    void OnDialog(std::function<void(bool open)> handler) { mOnDialog = std::move(handler); }
    // Tells the plug-in, waiting for the answer, that the dialog is still open.
    void SayDialogOpen();

  private:
    void Send(std::string frame);
    void SendDialogAnswer(std::uint32_t id, const DialogAnswer& answer);
    void Handle(const std::string& body);

    ChannelSocket mSocket;
    EmbeddedEditor& mEditor;
    std::deque<std::string> mInbox;
    bool mHandling = false;        // a dialog's nested loop may call Pump again: its messages wait
    std::uint32_t mOpenDialog = 0; // the id of the dialog shown now, 0 when none
    std::function<void()> mOnBacklog;
    std::function<void()> mOnEnd;
    std::function<void(bool open)> mOnDialog;
    std::shared_ptr<bool> mAlive; // answers that arrive after the server is gone are dropped
};

} // namespace hlv::platform
