// XcbViewability; see xcb-viewability.h.
#include "platform/xcb-viewability.h"

#include <algorithm>
#include <cstdlib>

namespace hlv::platform {

namespace {

// Every window above a window in a real display is a handful; this only bounds a broken tree.
constexpr std::size_t kMaxAncestors = 64;

} // namespace

XcbViewability::XcbViewability(xcb_connection_t* connection, xcb_window_t window)
    : mConnection(connection), mWindow(window) {
    WatchChain();
    mViewable = ReadViewable();
}

void XcbViewability::WatchChain() {
    xcb_connection_t* c = mConnection;
    mChain.clear();
    for (xcb_window_t w = mWindow; w != XCB_WINDOW_NONE && mChain.size() < kMaxAncestors;) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
        if (tree == nullptr) break;
        const xcb_window_t root = tree->root, parent = tree->parent;
        std::free(tree);
        if (w == root) break;
        // Added to what this connection already selects there (our own window's events, the
        // host window's sizes).
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
        if (attributes == nullptr) break;
        const std::uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        std::free(attributes);
        xcb_change_window_attributes(c, w, XCB_CW_EVENT_MASK, &mask);
        mChain.push_back(w);
        w = parent;
    }
    xcb_flush(c);
}

bool XcbViewability::ReadViewable() const {
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
        mConnection, xcb_get_window_attributes(mConnection, mWindow), nullptr);
    if (attributes == nullptr) return false;
    const bool viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    return viewable;
}

bool XcbViewability::OnEvent(const xcb_generic_event_t& event) {
    // The window an event of the structure mask is about.
    xcb_window_t about = XCB_WINDOW_NONE;
    const int type = event.response_type & 0x7f;
    if (type == XCB_MAP_NOTIFY) {
        about = reinterpret_cast<const xcb_map_notify_event_t&>(event).window;
    } else if (type == XCB_UNMAP_NOTIFY) {
        about = reinterpret_cast<const xcb_unmap_notify_event_t&>(event).window;
    } else if (type == XCB_REPARENT_NOTIFY) {
        about = reinterpret_cast<const xcb_reparent_notify_event_t&>(event).window;
    } else {
        return false;
    }
    if (std::find(mChain.begin(), mChain.end(), about) == mChain.end()) return false;
    // A window manager frames a top-level window when it maps it, and gives it back to the root
    // when the window is withdrawn: the chain changes.
    if (type == XCB_REPARENT_NOTIFY) WatchChain();
    const bool viewable = ReadViewable();
    if (viewable == mViewable) return false;
    mViewable = viewable;
    if (!viewable) ++mHidings;
    return true;
}

} // namespace hlv::platform
