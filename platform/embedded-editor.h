// The editor inside a host's X11 window: a web view in an X window embedded in the host's, with
// the desktop's dialogs, clipboard and the host's keys. Two sides implement it: the GTK editor
// that runs in the editor helper program (embedded-editor-gtk.h), and the plug-in's stand-in
// that reaches that helper over the editor channel (helper-editor.h), so a host process never
// loads GTK or WebKit. This header names no GTK type. UI thread only.
#pragma once

#include "platform/clipboard.h"
#include "platform/file-dialogs.h"
#include "platform/key-forwarding.h"
#include "platform/webview.h"

#include <functional>

namespace hlv::platform {

class EmbeddedEditor {
  public:
    virtual ~EmbeddedEditor() = default;
    virtual WebViewBackend* WebView() = 0;
    // The embedded window gets this many device pixels; the page is drawn at `zoom`.
    virtual void Resize(int width, int height, double zoom) = 0;
    // The host window's size in device pixels; false when it is not known (yet, or any more).
    virtual bool ParentSize(int& width, int& height) const = 0;
    // The desktop's file dialogs, modal to the host's window.
    virtual FileDialogs* Dialogs() = 0;
    virtual NativeWindow DialogOwner() const = 0;
    // The desktop's clipboard.
    virtual Clipboard* TextClipboard() = 0;
    // Keys the page does not use, sent to the host's window.
    virtual KeySink* HostKeys() = 0;
    // Reports each new size of the host's window, and its end (the host destroyed it).
    using SizeHandler = std::function<void(int width, int height)>;
    using GoneHandler = std::function<void()>;
    virtual void WatchParent(SizeHandler onSize, GoneHandler onGone) {
        (void)onSize;
        (void)onGone;
    }
};

} // namespace hlv::platform
