// Forwarded keys sent as X key events to the host's main window, through the X connection GDK
// opened: the window the editor's top-level belongs to (a plug-in window is transient for the
// host's main window), else that top-level. The host sees them as keys typed into that window;
// XSendEvent marks them as sent, as any such forwarding does. Not the plug-in window itself when
// there is a main window: a toolkit host (Ardour) may hand a key it gets there to the widget that
// holds the editor first, which passes it back to the editor, and its shortcuts never see it.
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

// The window forwarded keys go to: the shown window that the top-level above `window` is
// transient for (followed up the chain), else that top-level. 0 when the window is gone. The
// caller traps X errors.
unsigned long X11KeyTargetOf(_XDisplay* display, unsigned long window);

} // namespace hlv::platform
