// A host window made with GTK 2, loaded into the process before anything else as Ardour and
// Mixbus have it: a top-level GtkWindow holding a GtkSocket, whose window the plug-in's view is
// attached to (Ardour's VST3 window does the same; the socket speaks XEmbed to whatever the
// plug-in puts in it). GTK 2 is reached through dlsym only, so this program is built without its
// headers and never links GTK 3.
#pragma once

#include <string>

namespace hlv::vst3host {

class Gtk2Window {
  public:
    // Loads GTK 2 globally and starts it; false with `error` set when it cannot. With
    // `keepSocket` false the socket destroys itself when the window inside it goes (GTK's way,
    // and Ardour's).
    bool Start(int width, int height, bool keepSocket, std::string& error);
    unsigned long Top() const { return mTopXid; }
    unsigned long Area() const { return mAreaXid; }
    // GDK's X connection, to wait on.
    int Fd() const { return mFd; }
    // Runs what GTK 2 has pending, without waiting.
    void Pump();
    void Resize(int width, int height);
    // Shows or hides the window, its socket staying where it is.
    void Show(bool show);

  private:
    void* mWindow = nullptr; // GtkWidget*
    void* mSocket = nullptr; // GtkWidget*
    unsigned long mTopXid = 0;
    unsigned long mAreaXid = 0;
    int mFd = -1;
};

} // namespace hlv::vst3host
