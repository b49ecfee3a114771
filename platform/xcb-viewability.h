// Whether an X window can be seen, followed on an XCB connection of the caller's: the window and
// every window above it mapped. A host may hide a plug-in's window by unmapping its own
// top-level window (Ardour does when the user closes it) and tell the windows inside nothing.
// This selects structure events on the window and its ancestors (added to what the connection
// selects there already) and reads the window's map state again when one of them is mapped,
// unmapped or reparented. UI thread only; the owner reads the connection's events.
#pragma once

#include <xcb/xcb.h>

#include <vector>

namespace hlv::platform {

class XcbViewability {
  public:
    // `window` must be a window on `connection`'s display; the connection outlives this.
    XcbViewability(xcb_connection_t* connection, xcb_window_t window);
    XcbViewability(const XcbViewability&) = delete;
    XcbViewability& operator=(const XcbViewability&) = delete;

    bool Viewable() const { return mViewable; }
    // How often it turned from seen to hidden: a hiding and a showing between two looks at
    // Viewable() still count.
    unsigned Hidings() const { return mHidings; }
    // An event read on the connection; true when it changed Viewable().
    bool OnEvent(const xcb_generic_event_t& event);

  private:
    // Selects structure events on the window and each ancestor below the root.
    void WatchChain();
    bool ReadViewable() const;

    xcb_connection_t* mConnection;
    xcb_window_t mWindow;
    std::vector<xcb_window_t> mChain; // the window, then its ancestors up to the root's child
    bool mViewable = false;
    unsigned mHidings = 0;
};

} // namespace hlv::platform
