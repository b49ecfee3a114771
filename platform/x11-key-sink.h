// Forwarded keys sent as X key events to the top-level window that holds the editor (a
// plug-in host's window), through the X connection GDK opened. The host sees them as keys
// typed into its window; XSendEvent marks them as sent, as any such forwarding does.
#pragma once

#include "platform/key-forwarding.h"

namespace hlv::platform {

class X11KeySink : public KeySink {
  public:
    // `window`: the editor's X window or any window below the top-level that should get the keys.
    explicit X11KeySink(unsigned long window) : mWindow(window) {}
    bool Send(const ForwardedKey& key) override;

  private:
    unsigned long mWindow;
};

} // namespace hlv::platform
