// X11KeySink; see x11-key-sink.h.
#include "platform/x11-key-sink.h"

#include <gdk/gdkx.h>
#include <X11/Xlib.h>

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

bool X11KeySink::Send(const ForwardedKey& key) {
    const auto message = XKeyMessageFor(key);
    if (!message || mWindow == 0) return false;
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return false;
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    // The host may have destroyed its window already: an X error must not end the program.
    gdk_x11_display_error_trap_push(display);
    const Window top = X11TopLevelOf(x, mWindow);
    const KeyCode keycode = XKeysymToKeycode(x, message->keysym);
    bool sent = false;
    if (top != 0 && keycode != 0) {
        XKeyEvent event{};
        event.type = message->press ? KeyPress : KeyRelease;
        event.display = x;
        event.window = top;
        event.root = DefaultRootWindow(x);
        event.subwindow = None;
        event.time = CurrentTime;
        event.x = event.y = event.x_root = event.y_root = 1;
        event.state = message->modifiers;
        event.keycode = keycode;
        event.same_screen = True;
        sent = XSendEvent(x, top, True, message->press ? KeyPressMask : KeyReleaseMask,
                          reinterpret_cast<XEvent*>(&event)) != 0;
        XFlush(x);
    }
    return gdk_x11_display_error_trap_pop(display) == 0 && sent;
}

} // namespace hlv::platform
