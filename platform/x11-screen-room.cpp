// X11DefaultScreen and X11ScreenRoomWatch; see x11-screen-room.h.
#include "platform/x11-screen-room.h"

#include <xcb/xcb.h>

#include <netdb.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

namespace hlv::platform {

namespace {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply>
using RoomReply = std::unique_ptr<Reply, FreeReply>;

xcb_atom_t RoomAtom(xcb_connection_t* c, const char* name) {
    const RoomReply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return atom ? atom->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

xcb_get_property_cookie_t Cardinals(xcb_connection_t* c, xcb_window_t window, xcb_atom_t atom,
                                    std::uint32_t offset, std::uint32_t count) {
    return xcb_get_property(c, 0, window, atom, XCB_ATOM_CARDINAL, offset, count);
}

// The 32-bit values of a property reply; none when it is missing or of another form.
std::pair<const std::uint32_t*, int> Values(const xcb_get_property_reply_t* reply) {
    if (reply == nullptr || reply->format != 32 || reply->type != XCB_ATOM_CARDINAL) return {nullptr, 0};
    return {static_cast<const std::uint32_t*>(xcb_get_property_value(reply)),
            xcb_get_property_value_length(reply) / 4};
}

// _NET_WORKAREA holds x, y, width, height for each desktop; this many desktops are read.
constexpr std::uint32_t kWorkAreaDesktops = 64;

} // namespace

namespace {

using Clock = std::chrono::steady_clock;

// What is left until `deadline` as a socket time-out; at least a millisecond (zero would mean
// none).
timeval Left(Clock::time_point deadline) {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
    const long long left = std::max<long long>(us, 1000);
    return {static_cast<time_t>(left / 1000000), static_cast<suseconds_t>(left % 1000000)};
}

// A stream socket connected to `address` before `deadline` (a blocking connect bounded by the
// send time-out), or -1.
int ConnectBefore(int family, const sockaddr* address, socklen_t length, Clock::time_point deadline) {
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const timeval left = Left(deadline);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &left, sizeof left);
    if (::connect(fd, address, length) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The display's socket, found as XCB finds it: a local display's abstract socket, then its file
// in /tmp/.X11-unix; a remote one's TCP port. -1 when none answered the connection.
int ConnectDisplay(const std::string& host, int display, Clock::time_point deadline) {
    if (host.empty() || host == "unix") {
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(display);
        for (const std::size_t lead : {std::size_t{1}, std::size_t{0}}) { // abstract: a leading NUL
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            if (lead + path.size() >= sizeof address.sun_path) return -1;
            std::memcpy(address.sun_path + lead, path.data(), path.size());
            const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + lead + path.size());
            const int fd = ConnectBefore(AF_UNIX, reinterpret_cast<const sockaddr*>(&address), length, deadline);
            if (fd >= 0) return fd;
        }
        return -1;
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(6000 + display).c_str(), &hints, &found) != 0) return -1;
    int fd = -1;
    for (const addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next)
        fd = ConnectBefore(a->ai_family, a->ai_addr, a->ai_addrlen, deadline);
    ::freeaddrinfo(found);
    return fd;
}

// A connection setup for protocol version 0: the server refuses it at once ("Protocol version
// mismatch") without taking it for a client, so a server that resets when its last client
// leaves does not reset for it. Byte order, unused, major and minor version, no authorisation.
constexpr unsigned char kRefusedSetup[12] = {'l', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

enum class Answer { kAnswered, kSilent, kUnreachable };

// Whether the server answers a connection setup before `deadline`: any reply, or closing the
// connection, is an answer.
Answer ProbeDisplay(const std::string& host, int display, Clock::time_point deadline) {
    const int fd = ConnectDisplay(host, display, deadline);
    if (fd < 0) return Answer::kUnreachable;
    Answer answer = Answer::kSilent;
    if (::send(fd, kRefusedSetup, sizeof kRefusedSetup, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof kRefusedSetup)) {
        const timeval left = Left(deadline);
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &left, sizeof left);
        unsigned char first = 0;
        ssize_t got = 0;
        do {
            got = ::recv(fd, &first, 1, 0);
        } while (got < 0 && errno == EINTR && Clock::now() < deadline);
        if (got >= 0) answer = Answer::kAnswered;
    }
    ::close(fd);
    return answer;
}

} // namespace

X11ScreenRoom X11DefaultScreen(int answerLimitMs, std::string& error) {
    error.clear();
    char* host = nullptr;
    int display = 0, screen = 0;
    if (xcb_parse_display(nullptr, &host, &display, &screen) == 0) return {}; // no display named
    const std::string hostName = host != nullptr ? host : "";
    std::free(host);
    // XCB waits for the server's first answer without a limit.
    const char* name = std::getenv("DISPLAY");
    const std::string named = "the X display \"" + std::string(name != nullptr ? name : "") + "\"";
    switch (ProbeDisplay(hostName, display, Clock::now() + std::chrono::milliseconds(answerLimitMs))) {
    case Answer::kAnswered: break;
    case Answer::kSilent:
        error = named + " did not answer within " + std::to_string(answerLimitMs) + " ms";
        return {};
    case Answer::kUnreachable:
        error = named + " cannot be reached";
        return {};
    }
    int number = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &number);
    X11ScreenRoom out;
    if (xcb_connection_has_error(c) == 0) {
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
        for (; it.rem > 0 && number > 0; --number) xcb_screen_next(&it);
        if (it.rem > 0) {
            out.screenWidth = it.data->width_in_pixels;
            out.screenHeight = it.data->height_in_pixels;
        }
    }
    xcb_disconnect(c);
    return out;
}

X11ScreenRoomWatch::X11ScreenRoomWatch(xcb_connection_t* connection, std::uint32_t window)
    : mConnection(connection), mWindow(window) {
    mWmState = RoomAtom(connection, "WM_STATE");
    mFrameExtents = RoomAtom(connection, "_NET_FRAME_EXTENTS");
    mWorkArea = RoomAtom(connection, "_NET_WORKAREA");
    mCurrentDesktop = RoomAtom(connection, "_NET_CURRENT_DESKTOP");
    FindTopLevel();
}

void X11ScreenRoomWatch::FindTopLevel() {
    xcb_connection_t* c = mConnection;
    xcb_window_t current = mWindow;
    mTopLevel = 0;
    // Hosts nest their windows a few levels deep; the bound only stops a broken tree.
    for (int depth = 0; depth < 64; ++depth) {
        if (mWmState != XCB_ATOM_NONE) {
            const RoomReply<xcb_get_property_reply_t> state(
                xcb_get_property_reply(c, xcb_get_property(c, 0, current, mWmState, XCB_ATOM_ANY, 0, 0), nullptr));
            if (state && state->type != XCB_ATOM_NONE) {
                mTopLevel = current;
                break;
            }
        }
        const RoomReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, current), nullptr));
        if (!tree) return;
        if (tree->parent == XCB_WINDOW_NONE || tree->parent == tree->root) {
            mTopLevel = current;
            break;
        }
        current = tree->parent;
    }
    if (mTopLevel == 0) return;
    // Its size and frame: this connection's own selection. The window itself may be the
    // top-level window; its structure events stay selected then.
    const std::uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c, mTopLevel, XCB_CW_EVENT_MASK, &events);
    xcb_flush(c);
}

bool X11ScreenRoomWatch::Concerns(const void* event) {
    const auto* e = static_cast<const xcb_generic_event_t*>(event);
    switch (e->response_type & 0x7f) {
    case XCB_CONFIGURE_NOTIFY: {
        const auto* c = static_cast<const xcb_configure_notify_event_t*>(event);
        if (c->window != c->event) return false;
        if (c->window == mWindow) return c->width != mWindowWidth || c->height != mWindowHeight;
        if (c->window == mTopLevel) return c->width != mTopWidth || c->height != mTopHeight;
        return false;
    }
    case XCB_PROPERTY_NOTIFY: {
        const auto* p = static_cast<const xcb_property_notify_event_t*>(event);
        return p->window == mTopLevel && p->atom == mFrameExtents;
    }
    case XCB_REPARENT_NOTIFY: {
        const auto* r = static_cast<const xcb_reparent_notify_event_t*>(event);
        if (r->window != mWindow || r->event != mWindow) return false;
        FindTopLevel();
        return true;
    }
    default:
        return false;
    }
}

X11ScreenRoom X11ScreenRoomWatch::Measure() {
    xcb_connection_t* c = mConnection;
    const RoomReply<xcb_get_geometry_reply_t> own(xcb_get_geometry_reply(c, xcb_get_geometry(c, mWindow), nullptr));
    if (!own) return {};
    mWindowWidth = own->width;
    mWindowHeight = own->height;
    const bool topApart = mTopLevel != 0 && mTopLevel != mWindow;
    const auto rootCookie = xcb_get_geometry(c, own->root);
    const auto topCookie = xcb_get_geometry(c, topApart ? mTopLevel : own->root);
    const auto extentsCookie = Cardinals(c, mTopLevel != 0 ? mTopLevel : mWindow, mFrameExtents, 0, 4);
    const auto desktopCookie = Cardinals(c, own->root, mCurrentDesktop, 0, 1);
    const auto areaCookie = Cardinals(c, own->root, mWorkArea, 0, 4 * kWorkAreaDesktops);
    const RoomReply<xcb_get_geometry_reply_t> root(xcb_get_geometry_reply(c, rootCookie, nullptr));
    const RoomReply<xcb_get_geometry_reply_t> top(xcb_get_geometry_reply(c, topCookie, nullptr));
    const RoomReply<xcb_get_property_reply_t> extents(xcb_get_property_reply(c, extentsCookie, nullptr));
    const RoomReply<xcb_get_property_reply_t> desktop(xcb_get_property_reply(c, desktopCookie, nullptr));
    const RoomReply<xcb_get_property_reply_t> area(xcb_get_property_reply(c, areaCookie, nullptr));
    if (!root) return {};

    X11ScreenRoom out;
    out.screenWidth = root->width;
    out.screenHeight = root->height;
    int workWidth = out.screenWidth, workHeight = out.screenHeight;
    const auto [current, currents] = Values(desktop.get());
    const auto [areas, areaValues] = Values(area.get());
    const std::uint32_t d = currents == 1 ? current[0] : 0;
    if (d < kWorkAreaDesktops && static_cast<int>(4 * d + 3) < areaValues) {
        workWidth = std::min(workWidth, static_cast<int>(std::min<std::uint32_t>(areas[4 * d + 2], 0xFFFF)));
        workHeight = std::min(workHeight, static_cast<int>(std::min<std::uint32_t>(areas[4 * d + 3], 0xFFFF)));
    }
    // Around the window: the rest of its top-level window, then the frame: left, right, top, bottom.
    int aroundWidth = 0, aroundHeight = 0;
    if (topApart && top) {
        mTopWidth = top->width;
        mTopHeight = top->height;
        aroundWidth = std::max(0, mTopWidth - mWindowWidth);
        aroundHeight = std::max(0, mTopHeight - mWindowHeight);
    } else if (mTopLevel == mWindow) {
        mTopWidth = mWindowWidth;
        mTopHeight = mWindowHeight;
    }
    if (const auto [frame, sides] = Values(extents.get()); sides == 4) {
        // A frame wider than a screen is no frame a window manager draws.
        const auto side = [](std::uint32_t v) { return static_cast<int>(std::min<std::uint32_t>(v, 0xFFFF)); };
        aroundWidth += side(frame[0]) + side(frame[1]);
        aroundHeight += side(frame[2]) + side(frame[3]);
    }
    out.roomWidth = std::max(0, workWidth - aroundWidth);
    out.roomHeight = std::max(0, workHeight - aroundHeight);
    return out;
}

} // namespace hlv::platform
