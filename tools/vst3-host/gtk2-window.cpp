// Gtk2Window; see gtk2-window.h.
#include "tools/vst3-host/gtk2-window.h"

#include <X11/Xlib.h>
#include <dlfcn.h>

namespace hlv::vst3host {

namespace {

// The few GTK 2 calls a host window needs, looked up by name.
struct Gtk2 {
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
    unsigned long (*signal_connect)(void*, const char*, void*, void*, void*, int) = nullptr;
    Display* (*display_xdisplay)(void*) = nullptr;

    template <typename F> bool Find(void* lib, F& f, const char* name) {
        f = reinterpret_cast<F>(dlsym(lib, name));
        return f != nullptr;
    }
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
               Find(lib, display_xdisplay, "gdk_x11_display_get_xdisplay");
    }
};

Gtk2 gGtk;

// A socket whose plug went destroys itself unless told not to; the window opens editors again.
int KeepSocket(void*, void*) {
    return 1;
}

} // namespace

bool Gtk2Window::Start(int width, int height, bool keepSocket, std::string& error) {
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
    if (gGtk.init_check(nullptr, nullptr) == 0) {
        error = "GTK 2 could not open the display";
        return false;
    }
    mWindow = gGtk.window_new(0); // GTK_WINDOW_TOPLEVEL
    gGtk.window_set_title(mWindow, "Halvora test host (GTK 2)");
    mSocket = gGtk.socket_new();
    if (keepSocket)
        gGtk.signal_connect(mSocket, "plug-removed", reinterpret_cast<void*>(&KeepSocket), nullptr, nullptr, 0);
    gGtk.set_size_request(mSocket, width, height);
    gGtk.container_add(mWindow, mSocket);
    gGtk.show_all(mWindow);
    void* top = gGtk.get_window(mWindow);
    if (top == nullptr) {
        error = "the window was not realized";
        return false;
    }
    mTopXid = gGtk.drawable_xid(top);
    mAreaXid = gGtk.socket_get_id(mSocket);
    Display* x = gGtk.display_xdisplay(gGtk.display_default());
    mFd = x != nullptr ? ConnectionNumber(x) : -1;
    if (x != nullptr) XSync(x, False);
    Pump();
    return true;
}

void Gtk2Window::Pump() {
    if (mWindow == nullptr) return;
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
    gGtk.set_size_request(mSocket, width, height);
    gGtk.window_resize(mWindow, width, height);
    Pump();
}

} // namespace hlv::vst3host
