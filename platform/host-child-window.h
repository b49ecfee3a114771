// A window of the plug-in's own inside the host's X11 window, kept for the life of an editor
// view; the editor helper's window lives inside it. A helper that dies takes only its own window
// with it, so the host's window code (a GtkSocket, a JUCE embedding) never holds a window that
// vanished, and a new helper finds the same window to draw in. Made on an X connection of its
// own through XCB: its errors come back on that connection and never reach Xlib's process-wide
// error handler, which is the host's. It follows the host window's size, and passes on the
// XEmbed messages and keys a host's socket sends its client (to the helper's window) and the
// helper's requests (to the host's window). It knows whether it can be seen, and shows a notice
// while no editor is in it. UI thread only.
#pragma once

#include "platform/x11-screen-room.h"

#include <cstdint>
#include <memory>
#include <string>

namespace hlv::platform {

class XcbNotice;
class XcbViewability;

class HostChildWindow {
  public:
    // Null with `error` set when there is no X server or `host` is not a window.
    static std::unique_ptr<HostChildWindow> Create(unsigned long host, std::string& error);
    // Destroys the window (with the helper's inside it) and closes the connection.
    ~HostChildWindow();
    HostChildWindow(const HostChildWindow&) = delete;
    HostChildWindow& operator=(const HostChildWindow&) = delete;

    unsigned long Id() const { return mWindow; }
    // The connection's descriptor: readable when the server sent something.
    int Fd() const;
    // Handles what the server sent: the host window's sizes, the end of either window, and
    // the messages passed on between the host and the helper's window.
    void Pump();
    // False once the host destroyed its window (ours with it) or the connection broke.
    bool Alive() const { return mAlive; }
    // The host window's size in device pixels, as last seen.
    int HostWidth() const { return mHostWidth; }
    int HostHeight() const { return mHostHeight; }
    // The screen's room for the host window, as last measured (again at the first pump that
    // finds no new change after one of the host window's size or of its top-level window's size
    // or frame).
    X11ScreenRoom Room() const;

    // Whether the window can be seen: it and every window above it mapped (a host may hide its
    // window by unmapping its top-level window), as of the last Pump.
    bool Viewable() const;
    // How often it turned from seen to hidden since it was made.
    unsigned Hidings() const;
    // A notice in the window where no editor covers it, drawn at `scale` (see XcbNotice);
    // HideNotice leaves the window's plain background, the editor's chassis colour.
    void ShowNotice(const std::string& title, const std::string& body, double scale);
    void HideNotice();

  private:
    struct Connection;
    HostChildWindow(std::unique_ptr<Connection> connection, unsigned long host, unsigned long window,
                    int width, int height);
    void PassOn(const void* event, unsigned long to);
    void Relay(const void* clientMessage);
    void Introduce(unsigned long client);

    std::unique_ptr<Connection> mConnection;
    std::unique_ptr<XcbViewability> mViewability;
    std::unique_ptr<XcbNotice> mNotice;
    unsigned long mHost;
    unsigned long mWindow;
    unsigned long mClient = 0; // the helper's window inside ours
    int mHostWidth, mHostHeight;
    bool mAlive = true;
};

} // namespace hlv::platform
