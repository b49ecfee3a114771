// X11KeySink; see x11-key-sink.h.
#include "platform/x11-key-sink.h"

#include <gdk/gdkx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace hlv::platform {

unsigned long X11TopLevelOf(Display* x, unsigned long window) {
    const Atom wmState = XInternAtom(x, "WM_STATE", True);
    Window current = static_cast<Window>(window);
    for (int depth = 0; depth < 64; ++depth) {
        if (wmState != None) {
            Atom type = None;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            const int got = XGetWindowProperty(x, current, wmState, 0, 0, False, AnyPropertyType, &type, &format,
                                               &items, &after, &data);
            if (data != nullptr) XFree(data);
            if (got == Success && type != None) return current;
        }
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(x, current, &root, &parent, &children, &count) == 0) return 0;
        if (children != nullptr) XFree(children);
        if (parent == 0 || parent == root) return current;
        current = parent;
    }
    return current;
}

unsigned long X11KeyTargetOf(Display* x, unsigned long window) {
    Window target = X11TopLevelOf(x, window);
    // A transient's owner may be transient itself (a dialog's dialog): a short chain, bounded
    // against a cycle. An owner the user cannot see (iconified, withdrawn) is not where the
    // user's shortcuts are.
    for (int depth = 0; target != 0 && depth < 8; ++depth) {
        Window owner = 0;
        if (XGetTransientForHint(x, target, &owner) == 0 || owner == 0 || owner == target ||
            owner == DefaultRootWindow(x))
            break;
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(x, owner, &attributes) == 0 || attributes.map_state != IsViewable) break;
        target = owner;
    }
    return target;
}

bool X11KeySink::Send(const ForwardedKey& key) {
    const auto message = XKeyMessageFor(key);
    if (!message || mWindow == 0) return false;
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return false;
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    // The host may have destroyed its window already: an X error must not end the program.
    gdk_x11_display_error_trap_push(display);
    const Window target = X11KeyTargetOf(x, mWindow);
    const KeyCode keycode = XKeysymToKeycode(x, message->keysym);
    bool sent = false;
    if (target != 0 && keycode != 0) {
        XKeyEvent event{};
        event.type = message->press ? KeyPress : KeyRelease;
        event.display = x;
        event.window = target;
        event.root = DefaultRootWindow(x);
        event.subwindow = None;
        event.time = CurrentTime;
        event.x = event.y = event.x_root = event.y_root = 1;
        event.state = message->modifiers;
        event.keycode = keycode;
        event.same_screen = True;
        sent = XSendEvent(x, target, True, message->press ? KeyPressMask : KeyReleaseMask,
                          reinterpret_cast<XEvent*>(&event)) != 0;
        XFlush(x);
    }
    return gdk_x11_display_error_trap_pop(display) == 0 && sent;
}

} // namespace hlv::platform
