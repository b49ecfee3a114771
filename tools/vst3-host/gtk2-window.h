// A host window made with GTK 2, loaded into the process before anything else as Ardour and
// Mixbus have it: a top-level GtkWindow holding a GtkSocket, whose window the plug-in's view is
// attached to (Ardour's VST3 window does the same; the socket speaks XEmbed to whatever the
// plug-in puts in it). GTK 2 is reached through dlsym only, so this program is built without its
// headers and never links GTK 3.
#pragma once

#include <string>
#include <vector>

namespace hlv::vst3host {

struct Gtk2WindowOptions {
    // False: the socket destroys itself when the window inside it goes (GTK's way, and Ardour's).
    bool keepSocket = true;
    // The host's own shortcuts, as Ardour has them: a main window that the plug-in window is
    // transient for, key bindings (space, a, 7, Return) that both windows reach, and a key
    // handler on the plug-in window that tries the bindings and the focused widget (the socket)
    // in Ardour's order (see SetWidgetFirst).
    bool bindings = false;
};

class Gtk2Window {
  public:
    // Loads GTK 2 globally and starts it; false with `error` set when it cannot.
    bool Start(int width, int height, const Gtk2WindowOptions& options, std::string& error);
    // The plug-in window and its socket's window.
    unsigned long Top() const { return mTopXid; }
    unsigned long Area() const { return mAreaXid; }
    // GDK's X connection, to wait on.
    int Fd() const { return mFd; }
    // Runs what GTK 2 has pending, without waiting.
    void Pump();
    void Resize(int width, int height);
    // Shows or hides the window, its socket staying where it is.
    void Show(bool show);

    // With bindings: whether a key without Control, Alt or Super that the plug-in window gets
    // goes to its focused widget first and to the bindings only when that widget leaves it (as
    // Ardour does while the pointer rests on one of its faders), or to the bindings first.
    void SetWidgetFirst(bool widgetFirst) { mWidgetFirst = widgetFirst; }
    // A binding that fired: its key, the window it fired in ("main", "plugin"), and whether the
    // key was sent by another program.
    struct Fired {
        std::string key;
        std::string window;
        bool sent = false;
    };
    // The bindings that fired since the last call.
    std::vector<Fired> TakeFired();

  private:
    static int OnPluginWindowKey(void* widget, void* event, void* self);
    static int OnMainWindowKey(void* widget, void* event, void* self);
    bool Activate(const void* event, const char* window);

    void* mWindow = nullptr; // GtkWidget*
    void* mSocket = nullptr; // GtkWidget*
    void* mMain = nullptr;   // GtkWidget*, with bindings
    unsigned long mTopXid = 0;
    unsigned long mAreaXid = 0;
    int mFd = -1;
    bool mWidgetFirst = false;
    std::vector<Fired> mFired;
};

} // namespace hlv::vst3host
