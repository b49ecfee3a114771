// X11ViewabilityWatch; see x11-viewability.h.
#include "platform/x11-viewability.h"

#include "platform/gdk-x11.h"

#include <X11/Xlib.h>

#include <algorithm>

namespace hlv::platform {

namespace {

// Installed with a null window, the filter is given every X event GDK's display receives; it hands
// each to the watch and returns GDK_FILTER_CONTINUE, so GDK still handles the event as usual.
GdkFilterReturn Filter(GdkXEvent* raw, GdkEvent*, gpointer self) {
    static_cast<X11ViewabilityWatch*>(self)->OnEvent(*static_cast<const XEvent*>(raw));
    return GDK_FILTER_CONTINUE;
}

} // namespace

X11ViewabilityWatch::X11ViewabilityWatch(unsigned long window, Handler onChange)
    : mWindow(window), mOnChange(std::move(onChange)) {
    // The filter and the selections come before the state is read, so a map or unmap after that
    // read still arrives as an event and is reported.
    gdk_window_add_filter(nullptr, Filter, this);
    WatchChain();
    mViewable = ReadViewable();
}

X11ViewabilityWatch::~X11ViewabilityWatch() {
    // The same function and data pair as when added, so no event reaches this watch once it is
    // destroyed.
    gdk_window_remove_filter(nullptr, Filter, this);
}

void X11ViewabilityWatch::WatchChain() {
    Display* x = GdkDisplayX();
    mChain.clear();
    if (x == nullptr) return;
    ErrorTrap trap;
    // The cap of 64 windows only stops the loop on a tree that never reaches the root.
    for (Window w = mWindow; w != 0 && mChain.size() < 64;) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(x, w, &root, &parent, &children, &count) == 0) break;
        if (children != nullptr) XFree(children);
        // The root is neither selected on nor kept: the chain ends at the root's child.
        if (w == root) break;
        // Added to what this connection already selects there (GDK's own, the parent watch).
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(x, w, &attributes) == 0) break;
        // XSelectInput replaces this connection's mask on the window, so the current mask is read
        // first and kept.
        XSelectInput(x, w, attributes.your_event_mask | StructureNotifyMask);
        mChain.push_back(w);
        w = parent;
    }
    XFlush(x);
}

bool X11ViewabilityWatch::ReadViewable() const {
    Display* x = GdkDisplayX();
    // With no X display the window is taken as viewable; a window that cannot be read counts as
    // hidden.
    if (x == nullptr) return true;
    ErrorTrap trap;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(x, mWindow, &attributes) == 0) return false;
    return attributes.map_state == IsViewable;
}

void X11ViewabilityWatch::OnEvent(const XEvent& event) {
    const int type = event.type;
    if (type != MapNotify && type != UnmapNotify && type != ReparentNotify) return;
    // The window an event of StructureNotifyMask is about.
    const Window about = type == MapNotify     ? event.xmap.window
                         : type == UnmapNotify ? event.xunmap.window
                                               : event.xreparent.window;
    // Map, unmap and reparent events of windows outside the chain say nothing about this window.
    if (std::find(mChain.begin(), mChain.end(), about) == mChain.end()) return;
    // A window manager frames a top-level window when it maps it: the chain grows.
    if (type == ReparentNotify) WatchChain();
    // The state is read again rather than worked out from the event, and the handler only hears a
    // real change.
    const bool viewable = ReadViewable();
    if (viewable == mViewable) return;
    mViewable = viewable;
    if (mOnChange) mOnChange(viewable);
}

} // namespace hlv::platform
