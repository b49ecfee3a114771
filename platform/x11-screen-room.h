// The room the screen has for a window inside a host's top-level window, read from the X server
// through XCB: the screen's size, its work area (what the desktop's panels leave,
// _NET_WORKAREA), and what the host's top-level window and the frame the window manager puts
// around it (_NET_FRAME_EXTENTS) take around the window. Physical pixels. UI thread only.
#pragma once

#include <cstdint>
#include <string>

struct xcb_connection_t;

namespace hlv::platform {

// Zeros where unknown.
struct X11ScreenRoom {
    int screenWidth = 0, screenHeight = 0;
    // The largest the window can be with its top-level window and that window's frame around it
    // on the work area.
    int roomWidth = 0, roomHeight = 0;
    bool operator==(const X11ScreenRoom&) const = default;
};

// The default screen of the display named by DISPLAY (its size only; the room is left unknown),
// read on a connection of its own; zeros when there is no display. A server that does not
// answer within `answerLimitMs` (stopped or hung: connecting to it would wait for ever) is left
// alone: zeros, and `error` says so, as it does for a display that cannot be reached.
X11ScreenRoom X11DefaultScreen(int answerLimitMs, std::string& error);

// Follows the top-level window above a window on a connection of the caller's: its size and its
// frame are selected for on that connection, and the events that may change the room are told
// apart from the others.
class X11ScreenRoomWatch {
  public:
    X11ScreenRoomWatch(xcb_connection_t* connection, std::uint32_t window);
    X11ScreenRoomWatch(const X11ScreenRoomWatch&) = delete;
    X11ScreenRoomWatch& operator=(const X11ScreenRoomWatch&) = delete;

    // True when `event` (an xcb_generic_event_t) may have changed the room: a new size of the
    // window or of its top-level window, a new frame, the window moved into another window.
    bool Concerns(const void* event);
    // Reads the room now (two round trips).
    X11ScreenRoom Measure();
    // The window the window manager manages (it carries WM_STATE), else the root's child above
    // the window; 0 when the tree could not be read.
    std::uint32_t TopLevel() const { return mTopLevel; }

  private:
    void FindTopLevel();

    xcb_connection_t* mConnection;
    std::uint32_t mWindow;
    std::uint32_t mTopLevel = 0;
    std::uint32_t mWmState = 0, mFrameExtents = 0, mWorkArea = 0, mCurrentDesktop = 0; // atoms
    int mWindowWidth = 0, mWindowHeight = 0, mTopWidth = 0, mTopHeight = 0; // as last measured
};

} // namespace hlv::platform
