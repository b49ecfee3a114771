// Forwarded keys sent as X key events to the top-level window that holds the editor (a
// plug-in host's window), through the X connection GDK opened. The host sees them as keys
// typed into its window; XSendEvent marks them as sent, as any such forwarding does.
#pragma once

#include "platform/key-forwarding.h"

struct _XDisplay;

namespace hlv::platform {

class X11KeySink : public KeySink {
  public:
    // `window`: the editor's X window or any window below the top-level that should get the keys.
    explicit X11KeySink(unsigned long window) : mWindow(window) {}
    bool Send(const ForwardedKey& key) override;

  private:
    unsigned long mWindow;
};

// The application window above `window`: the nearest ancestor (or the window itself) that a
// window manager manages (it carries WM_STATE), so a reparenting manager's frame is passed by;
// without a manager, the ancestor just below the root. 0 when the window is gone. The caller
// traps X errors.
unsigned long X11TopLevelOf(_XDisplay* display, unsigned long window);

} // namespace hlv::platform
