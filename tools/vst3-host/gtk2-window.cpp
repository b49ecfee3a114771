// Gtk2Window; see gtk2-window.h.
#include "tools/vst3-host/gtk2-window.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <dlfcn.h>

#include <cstdlib>
#include <string>

namespace hlv::vst3host {

namespace {

// The few GTK 2 calls a host window needs, looked up by name.
struct Gtk2 {
    // All pointers stay null until Load finds them in the library Start opens.
    int (*init_check)(int*, char***) = nullptr;
    void* (*window_new)(int) = nullptr;
    void (*window_set_title)(void*, const char*) = nullptr;
    void (*window_resize)(void*, int, int) = nullptr;
    void* (*socket_new)() = nullptr;
    unsigned (*socket_get_id)(void*) = nullptr;
    void (*container_add)(void*, void*) = nullptr;
    void (*set_size_request)(void*, int, int) = nullptr;
    void (*show_all)(void*) = nullptr;
    void (*show)(void*) = nullptr;
    void (*hide)(void*) = nullptr;
    void* (*get_window)(void*) = nullptr;
    unsigned long (*drawable_xid)(void*) = nullptr;
    int (*events_pending)() = nullptr;
    int (*main_iteration_do)(int) = nullptr;
    void* (*display_default)() = nullptr;
    // Laid out as g_signal_connect_data: instance, signal name, handler, data, destroy notify,
    // flags; every call here passes no destroy notify and flags 0.
    unsigned long (*signal_connect)(void*, const char*, void*, void*, void*, int) = nullptr;
    Display* (*display_xdisplay)(void*) = nullptr;
    int (*propagate_key_event)(void*, void*) = nullptr;
    void (*set_transient_for)(void*, void*) = nullptr;

    template <typename F> bool Find(void* lib, F& f, const char* name) {
        f = reinterpret_cast<F>(dlsym(lib, name));
        return f != nullptr;
    }
    // Stops at the first missing name; Start then fails without using any pointer.
    bool Load(void* lib) {
        return Find(lib, init_check, "gtk_init_check") && Find(lib, window_new, "gtk_window_new") &&
               Find(lib, window_set_title, "gtk_window_set_title") &&
               Find(lib, window_resize, "gtk_window_resize") && Find(lib, socket_new, "gtk_socket_new") &&
               Find(lib, socket_get_id, "gtk_socket_get_id") &&
               Find(lib, container_add, "gtk_container_add") &&
               Find(lib, set_size_request, "gtk_widget_set_size_request") &&
               Find(lib, show_all, "gtk_widget_show_all") && Find(lib, show, "gtk_widget_show") &&
               Find(lib, hide, "gtk_widget_hide") && Find(lib, get_window, "gtk_widget_get_window") &&
               Find(lib, drawable_xid, "gdk_x11_drawable_get_xid") &&
               Find(lib, events_pending, "gtk_events_pending") &&
               Find(lib, main_iteration_do, "gtk_main_iteration_do") &&
               Find(lib, display_default, "gdk_display_get_default") &&
               Find(lib, signal_connect, "g_signal_connect_data") &&
               Find(lib, display_xdisplay, "gdk_x11_display_get_xdisplay") &&
               Find(lib, propagate_key_event, "gtk_window_propagate_key_event") &&
               Find(lib, set_transient_for, "gtk_window_set_transient_for");
    }
};

Gtk2 gGtk;

// GDK 2's key event, as its header lays it out.
struct KeyEvent {
    // Events from GTK are cast to this struct, so each field must keep GDK 2's order and type, or
    // every read after the first mismatch is wrong.
    int type; // GDK_KEY_PRESS 8, GDK_KEY_RELEASE 9
    void* window;
    signed char sendEvent;
    unsigned time;
    unsigned state;
    unsigned keyval;
    int length;
    char* string;
    unsigned short hardwareKeycode;
    unsigned char group;
    unsigned isModifier : 1;
};
constexpr int kKeyPress = 8;

// The host's bindings: keys without modifiers, named as their keysyms. Ardour binds these (the
// transport on space; letters, digits and Return to editing commands) in every window.
struct Binding {
    unsigned keyval;
    const char* name;
};
// Compared with the event's keyval directly, which works because GDK's keyvals are the X keysym
// values.
constexpr Binding kBindings[] = {{XK_space, "space"}, {XK_a, "a"}, {XK_7, "7"}, {XK_Return, "Return"}};
// Modifiers that make a key another binding's; Shift and the locks do not (Ardour's rule).
constexpr unsigned kBindingModifiers = ControlMask | Mod1Mask | Mod4Mask;

// A socket whose plug went destroys itself unless told not to; the window opens editors again.
int KeepSocket(void*, void*) {
    // Returning TRUE from plug-removed stops GTK's default handler, which would destroy the
    // socket.
    return 1;
}

} // namespace

bool Gtk2Window::Start(int width, int height, const Gtk2WindowOptions& options, std::string& error) {
    // RTLD_GLOBAL makes GTK's and GLib's symbols visible to later RTLD_DEFAULT lookups, which
    // GlibRunLoop::Start depends on.
    void* lib = dlopen("libgtk-x11-2.0.so.0", RTLD_NOW | RTLD_GLOBAL);
    if (lib == nullptr) {
        const char* why = dlerror();
        error = std::string("GTK 2 cannot be loaded: ") + (why != nullptr ? why : "?");
        return false;
    }
    if (!gGtk.Load(lib)) {
        error = "GTK 2 lacks a call this host uses";
        return false;
    }
    // Null argc and argv give GTK no command-line arguments; 0 means the display could not be
    // opened.
    if (gGtk.init_check(nullptr, nullptr) == 0) {
        const char* display = std::getenv("DISPLAY");
        // Opening the display with Xlib tells whether only GTK failed or the display itself is
        // unreachable; the probe is closed at once.
        Display* probe = XOpenDisplay(nullptr);
        error = std::string("GTK 2 could not open the display \"") + (display != nullptr ? display : "") +
                (probe != nullptr ? "\" (Xlib opens it)" : "\" (nor does Xlib)");
        if (probe != nullptr) XCloseDisplay(probe);
        return false;
    }
    if (options.bindings) {
        // The main window exists only with bindings, and its key presses go to OnMainWindowKey
        // with this window object as data.
        mMain = gGtk.window_new(0); // GTK_WINDOW_TOPLEVEL
        gGtk.window_set_title(mMain, "Halvora test host (GTK 2): main window");
        gGtk.set_size_request(mMain, 320, 120);
        gGtk.signal_connect(mMain, "key-press-event", reinterpret_cast<void*>(&OnMainWindowKey), this,
                            nullptr, 0);
        gGtk.show_all(mMain);
    }
    mWindow = gGtk.window_new(0);
    gGtk.window_set_title(mWindow, "Halvora test host (GTK 2)");
    mSocket = gGtk.socket_new();
    if (options.keepSocket)
        gGtk.signal_connect(mSocket, "plug-removed", reinterpret_cast<void*>(&KeepSocket), nullptr, nullptr, 0);
    gGtk.set_size_request(mSocket, width, height);
    gGtk.container_add(mWindow, mSocket);
    // With a main window, the plug-in window stays above it, and both its presses and releases go
    // through OnPluginWindowKey.
    if (mMain != nullptr) {
        gGtk.set_transient_for(mWindow, mMain);
        gGtk.signal_connect(mWindow, "key-press-event", reinterpret_cast<void*>(&OnPluginWindowKey), this,
                            nullptr, 0);
        gGtk.signal_connect(mWindow, "key-release-event", reinterpret_cast<void*>(&OnPluginWindowKey), this,
                            nullptr, 0);
    }
    gGtk.show_all(mWindow);
    // get_window is null until the widget is realized, which show_all does.
    void* top = gGtk.get_window(mWindow);
    void* mainWindow = mMain != nullptr ? gGtk.get_window(mMain) : nullptr;
    if (top == nullptr || (mMain != nullptr && mainWindow == nullptr)) {
        error = "the window was not realized";
        return false;
    }
    // mTopXid is the toplevel's X id; mAreaXid is the socket's id, the window a plug-in embeds
    // into.
    mTopXid = gGtk.drawable_xid(top);
    mAreaXid = gGtk.socket_get_id(mSocket);
    Display* x = gGtk.display_xdisplay(gGtk.display_default());
    // The X connection's descriptor, for waiting on X events; -1 without a display.
    mFd = x != nullptr ? ConnectionNumber(x) : -1;
    // XSync flushes the requests and waits until the server has processed them, so the windows
    // exist there before Start returns.
    if (x != nullptr) XSync(x, False);
    Pump();
    return true;
}

bool Gtk2Window::Activate(const void* event, const char* window) {
    const auto* key = static_cast<const KeyEvent*>(event);
    // Releases and presses with Control, Alt or Super never activate a binding.
    if (key->type != kKeyPress || (key->state & kBindingModifiers) != 0) return false;
    for (const Binding& b : kBindings) {
        if (b.keyval != key->keyval) continue;
        // Records the binding, which window took it, and whether the event was synthetic
        // (send_event set).
        mFired.push_back({b.name, window, key->sendEvent != 0});
        return true;
    }
    return false;
}

// Ardour's plug-in window: key presses go to the bindings and to the focused widget, in the
// order the mode gives; releases, which no binding takes, to the focused widget. The default
// handler never runs.
int Gtk2Window::OnPluginWindowKey(void* widget, void* event, void* self) {
    auto* window = static_cast<Gtk2Window*>(self);
    const auto* key = static_cast<const KeyEvent*>(event);
    // Releases go straight to the focused widget; returning 1 keeps the default handler from
    // running.
    if (key->type != kKeyPress) {
        gGtk.propagate_key_event(widget, event);
        return 1;
    }
    // Widget-first mode applies to unmodified presses: the binding fires only if no widget took
    // the key. Modified presses fall to the other branch, where Activate rejects them and the
    // widget gets them.
    if (window->mWidgetFirst && (key->state & kBindingModifiers) == 0) {
        if (gGtk.propagate_key_event(widget, event) == 0) window->Activate(event, "plugin");
    } else if (!window->Activate(event, "plugin")) {
        gGtk.propagate_key_event(widget, event);
    }
    return 1;
}

// The main window: its bindings, else GTK's own handling.
int Gtk2Window::OnMainWindowKey(void*, void* event, void* self) {
    // Returning 0 when no binding matched lets GTK handle the key itself.
    return static_cast<Gtk2Window*>(self)->Activate(event, "main") ? 1 : 0;
}

std::vector<Gtk2Window::Fired> Gtk2Window::TakeFired() {
    std::vector<Fired> fired;
    fired.swap(mFired);
    return fired;
}

void Gtk2Window::Pump() {
    if (mWindow == nullptr) return;
    // At most 256 non-blocking iterations, so a steady stream of events cannot keep Pump from
    // returning.
    for (int i = 0; i < 256 && gGtk.events_pending() != 0; ++i)
        gGtk.main_iteration_do(0);
}

void Gtk2Window::Show(bool show) {
    if (mWindow == nullptr) return;
    (show ? gGtk.show : gGtk.hide)(mWindow);
    Pump();
}

void Gtk2Window::Resize(int width, int height) {
    if (mWindow == nullptr) return;
    // The socket's size request is set as well, because a GTK window cannot shrink below its
    // child's request, so resizing the window alone could not make it smaller.
    gGtk.set_size_request(mSocket, width, height);
    gGtk.window_resize(mWindow, width, height);
    Pump();
}

} // namespace hlv::vst3host
