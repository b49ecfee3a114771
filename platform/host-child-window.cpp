// HostChildWindow; see host-child-window.h.
#include "platform/host-child-window.h"

#include "platform/gtk-look.h"
#include "platform/xcb-notice.h"
#include "platform/xcb-viewability.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace hlv::platform {

namespace {

// XEmbed opcodes a client (the helper's plug) sends its embedder; every other one travels from
// the embedder to the client.
constexpr std::uint32_t kRequestFocus = 3, kFocusIn = 4, kFocusOut = 5, kFocusNext = 6, kFocusPrev = 7;
constexpr std::uint32_t kEmbeddedNotify = 0, kWindowActivate = 1, kWindowDeactivate = 2;
constexpr std::uint32_t kRegisterAccelerator = 12, kUnregisterAccelerator = 13;
constexpr std::uint32_t kGtkGrabKey = 108, kGtkUngrabKey = 109;

bool FromClient(std::uint32_t opcode) {
    switch (opcode) {
    case kRequestFocus:
    case kFocusNext:
    case kFocusPrev:
    case kRegisterAccelerator:
    case kUnregisterAccelerator:
    case kGtkGrabKey:
    case kGtkUngrabKey:
        return true;
    default:
        return false;
    }
}

using Message = std::array<char, 32>; // an X event as it travels

} // namespace

struct HostChildWindow::Connection {
    xcb_connection_t* c = nullptr;
    xcb_atom_t xembed = XCB_ATOM_NONE;
    // What the embedder last told its client, for a client that arrives later (a helper started
    // after the host took our window in, or started again): that it is embedded, whether its
    // window is active, whether it has the focus.
    std::optional<Message> embedded, activation, focus;
    std::unique_ptr<X11ScreenRoomWatch> roomWatch;
    X11ScreenRoom room;
    bool roomStale = false; // measured again once a pump finds no new change
    ~Connection() {
        if (c != nullptr) xcb_disconnect(c);
    }
};

std::unique_ptr<HostChildWindow> HostChildWindow::Create(unsigned long host, std::string& error) {
    auto connection = std::make_unique<Connection>();
    connection->c = xcb_connect(nullptr, nullptr);
    xcb_connection_t* c = connection->c;
    if (xcb_connection_has_error(c) != 0) {
        error = "no X server";
        return nullptr;
    }
    const auto hostWindow = static_cast<xcb_window_t>(host);
    xcb_generic_error_t* failure = nullptr;
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, hostWindow), &failure);
    if (geometry == nullptr) {
        std::free(failure);
        error = "the host's window " + std::to_string(host) + " does not exist";
        return nullptr;
    }
    const int width = geometry->width, height = geometry->height;
    std::free(geometry);
    xcb_colormap_t colormap = XCB_NONE;
    if (xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, hostWindow), nullptr)) {
        colormap = attributes->colormap;
        std::free(attributes);
    }
    // Until the editor draws, the chassis colour its page and loading cover show.
    const std::uint32_t chassis =
        colormap == XCB_NONE ? 0
                             : XcbPixel(c, colormap, std::strtoul(kEditorChassisColour + 1, nullptr, 16), 0);

    // The host's visual and depth; told of its own end, of the windows placed in it (the
    // helper's) and of the parts of it to draw again (a notice).
    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t values[] = {chassis, XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                                 XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY |
                                                 XCB_EVENT_MASK_EXPOSURE};
    failure =
        xcb_request_check(c, xcb_create_window_checked(c, XCB_COPY_FROM_PARENT, window, hostWindow, 0, 0,
                                                       static_cast<std::uint16_t>(std::max(width, 1)),
                                                       static_cast<std::uint16_t>(std::max(height, 1)), 0,
                                                       XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                                                       XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values));
    if (failure != nullptr) {
        error = "no window could be made in the host's window (X error " +
                std::to_string(failure->error_code) + ")";
        std::free(failure);
        return nullptr;
    }
    // The host's window: its sizes and its end. This connection's selection is its own; the
    // host's stays as it was.
    const std::uint32_t hostEvents = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, hostWindow, XCB_CW_EVENT_MASK, &hostEvents);
    connection->roomWatch = std::make_unique<X11ScreenRoomWatch>(c, hostWindow);
    connection->room = connection->roomWatch->Measure();
    constexpr char kXEmbed[] = "_XEMBED";
    if (xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof kXEmbed - 1, kXEmbed), nullptr)) {
        connection->xembed = atom->atom;
        std::free(atom);
    }
    xcb_map_window(c, window);
    xcb_flush(c);
    std::unique_ptr<HostChildWindow> made(
        new HostChildWindow(std::move(connection), host, window, width, height));
    made->mViewability = std::make_unique<XcbViewability>(c, window);
    made->mNotice = std::make_unique<XcbNotice>(c, window, colormap, chassis);
    return made;
}

HostChildWindow::HostChildWindow(std::unique_ptr<Connection> connection, unsigned long host,
                                 unsigned long window, int width, int height)
    : mConnection(std::move(connection)), mHost(host), mWindow(window), mHostWidth(width),
      mHostHeight(height) {}

HostChildWindow::~HostChildWindow() {
    mNotice.reset();
    // A window the host destroyed already is an error on this connection alone.
    xcb_destroy_window(mConnection->c, static_cast<xcb_window_t>(mWindow));
    xcb_flush(mConnection->c);
}

int HostChildWindow::Fd() const {
    return xcb_get_file_descriptor(mConnection->c);
}

void HostChildWindow::Pump() {
    xcb_connection_t* c = mConnection->c;
    bool roomChanged = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
        if (mConnection->roomWatch->Concerns(event)) roomChanged = true;
        mViewability->OnEvent(*event);
        // An error (type 0) is a window that went while we spoke of it: nothing to do.
        switch (event->response_type & 0x7f) {
        case XCB_EXPOSE:
            // The notice is drawn whole once the last of a series of exposures arrived.
            if (reinterpret_cast<const xcb_expose_event_t*>(event)->count == 0)
                mNotice->Draw(mHostWidth, mHostHeight);
            break;
        case XCB_CONFIGURE_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
            if (e->window == mHost && e->event == mHost &&
                (e->width != mHostWidth || e->height != mHostHeight)) {
                mHostWidth = e->width;
                mHostHeight = e->height;
                const std::uint32_t size[] = {e->width, e->height};
                xcb_configure_window(c, static_cast<xcb_window_t>(mWindow),
                                     XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
            }
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
            if (e->window == mHost || e->window == mWindow) mAlive = false;
            if (e->window == mClient) mClient = 0;
            break;
        }
        case XCB_CREATE_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_create_notify_event_t*>(event);
            if (e->parent == mWindow) Introduce(e->window);
            break;
        }
        case XCB_REPARENT_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
            if (e->window == mClient && e->parent != mWindow) {
                mClient = 0;
            } else if (e->parent == mWindow && e->window != mClient) {
                Introduce(e->window);
            }
            break;
        }
        case XCB_CLIENT_MESSAGE:
            Relay(event);
            break;
        case XCB_KEY_PRESS:
        case XCB_KEY_RELEASE:
            // Keys a socket hands its client while it has the focus; real key events go to the
            // window that has it, which is never ours.
            if ((event->response_type & 0x80) != 0 && mClient != 0) PassOn(event, mClient);
            break;
        default:
            break;
        }
        std::free(event);
    }
    if (xcb_connection_has_error(c) != 0) mAlive = false;
    // A host resizes its top-level window and the window inside it one after the other: measured
    // between the two, the room would be off by the difference for a moment.
    if (!roomChanged && mConnection->roomStale && mAlive) {
        mConnection->room = mConnection->roomWatch->Measure();
        mConnection->roomStale = false;
    }
    mConnection->roomStale = mConnection->roomStale || roomChanged;
    xcb_flush(c);
}

X11ScreenRoom HostChildWindow::Room() const {
    return mConnection->room;
}

void HostChildWindow::Introduce(unsigned long client) {
    mClient = client;
    for (const auto* kept : {&mConnection->embedded, &mConnection->activation, &mConnection->focus}) {
        if (*kept) PassOn(kept->value().data(), client);
    }
}

void HostChildWindow::Relay(const void* clientMessage) {
    const auto* e = static_cast<const xcb_client_message_event_t*>(clientMessage);
    if (e->window != mWindow || e->type != mConnection->xembed || e->format != 32) return;
    const std::uint32_t opcode = e->data.data32[1];
    if (FromClient(opcode)) {
        PassOn(e, mHost);
        return;
    }
    Message message;
    std::memcpy(message.data(), e, message.size());
    if (opcode == kEmbeddedNotify) mConnection->embedded = message;
    if (opcode == kWindowActivate || opcode == kWindowDeactivate) mConnection->activation = message;
    if (opcode == kFocusIn || opcode == kFocusOut) mConnection->focus = message;
    if (mClient != 0) PassOn(e, mClient);
}

// Sent as its sender sent it: with no event mask, to the client that made the window `to`.
void HostChildWindow::PassOn(const void* event, unsigned long to) {
    Message message;
    std::memcpy(message.data(), event, message.size());
    message[0] = static_cast<char>(message[0] & 0x7f);
    const auto window = static_cast<xcb_window_t>(to);
    const std::uint8_t type = static_cast<std::uint8_t>(message[0]);
    if (type == XCB_CLIENT_MESSAGE) {
        reinterpret_cast<xcb_client_message_event_t*>(message.data())->window = window;
    } else {
        reinterpret_cast<xcb_key_press_event_t*>(message.data())->event = window;
    }
    xcb_send_event(mConnection->c, 0, window, XCB_EVENT_MASK_NO_EVENT, message.data());
}

bool HostChildWindow::Viewable() const {
    return mAlive && mViewability->Viewable();
}

unsigned HostChildWindow::Hidings() const {
    return mViewability->Hidings();
}

void HostChildWindow::ShowNotice(const std::string& title, const std::string& body, double scale) {
    mNotice->Show(title, body, scale, mHostWidth, mHostHeight);
}

void HostChildWindow::HideNotice() {
    mNotice->Hide();
}

} // namespace hlv::platform
