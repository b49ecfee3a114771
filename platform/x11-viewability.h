// Whether an X window can be seen: it and every window above it mapped. A host may hide a
// plug-in's window by unmapping its own top-level window (Ardour does when the user closes
// it) and tell the windows inside nothing; GTK then still takes the editor for shown. This
// watches the window and its ancestors for maps, unmaps and reparenting through GDK's event
// filter and reports each change. GTK's X11 backend must be running. UI thread only.
#pragma once

#include <functional>
#include <vector>

typedef union _XEvent XEvent;

namespace hlv::platform {

class X11ViewabilityWatch {
  public:
    using Handler = std::function<void(bool viewable)>;
    // `onChange` hears every change after construction; Viewable() tells the state meanwhile.
    X11ViewabilityWatch(unsigned long window, Handler onChange);
    ~X11ViewabilityWatch();
    X11ViewabilityWatch(const X11ViewabilityWatch&) = delete;
    X11ViewabilityWatch& operator=(const X11ViewabilityWatch&) = delete;

    bool Viewable() const { return mViewable; }
    // Glue for the event filter.
    void OnEvent(const XEvent& event);

  private:
    // Selects structure events on the window and each ancestor below the root.
    void WatchChain();
    bool ReadViewable() const;

    unsigned long mWindow;
    Handler mOnChange;
    std::vector<unsigned long> mChain; // the window, then its ancestors up to the root's child
    bool mViewable = false;
};

} // namespace hlv::platform
