// GDK's X11 connection for the helper's Xlib calls on windows of the host, which the host may
// destroy at any time: the display, and a scope that traps the X errors of such calls. GTK's X11
// backend must be running. UI thread only.
#pragma once

#include <gdk/gdkx.h>

namespace hlv::platform {

// GDK's own Xlib display; null when GDK runs on no X server.
inline Display* GdkDisplayX() {
    GdkDisplay* display = gdk_display_get_default();
    return display != nullptr && GDK_IS_X11_DISPLAY(display) ? gdk_x11_display_get_xdisplay(display)
                                                             : nullptr;
}

// X errors inside the scope are dropped (a window the host already destroyed).
class ErrorTrap {
  public:
    ErrorTrap() : mDisplay(gdk_display_get_default()) {
        if (mDisplay != nullptr) gdk_x11_display_error_trap_push(mDisplay);
    }
    ~ErrorTrap() {
        if (mDisplay != nullptr) gdk_x11_display_error_trap_pop_ignored(mDisplay);
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

  private:
    GdkDisplay* mDisplay;
};

} // namespace hlv::platform
