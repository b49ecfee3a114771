// The host's window that holds an open editor (a VST3 view's parent, an AAX view): its client
// size, its scale and a resize request, plus the browser control inside it. Wrappers implement
// it; the editor's sizing rules read and drive it. UI thread only.
#pragma once

#include "platform/clipboard.h"
#include "platform/file-dialogs.h"
#include "platform/key-forwarding.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace hlv::platform {
class WebViewBackend;
}

namespace hlv::kit {

struct WindowSize {
    int width = 0;
    int height = 0;
    bool operator==(const WindowSize&) const = default;
};

// Minimum and maximum editor sizes; a maximum below its minimum counts as the minimum.
struct SizeLimits {
    int minWidth, maxWidth, minHeight, maxHeight;
};

// Clamps a size to the limits; true when nothing had to change.
inline bool ClampToLimits(int& width, int& height, const SizeLimits& l) {
    const int w = width < l.minWidth ? l.minWidth : (width > l.maxWidth && l.maxWidth >= l.minWidth ? l.maxWidth : width);
    const int h = height < l.minHeight ? l.minHeight
                                       : (height > l.maxHeight && l.maxHeight >= l.minHeight ? l.maxHeight : height);
    const bool unchanged = w == width && h == height;
    width = w;
    height = h;
    return unchanged;
}

// The limits with the screen's size as the largest: a size the screen cannot hold is never asked
// for, drawn or kept. The minimum holds on a smaller screen; zeros are a screen of unknown size.
inline SizeLimits WithinScreen(SizeLimits l, WindowSize screen) {
    if (screen.width > 0 && screen.width < l.maxWidth) l.maxWidth = screen.width > l.minWidth ? screen.width : l.minWidth;
    if (screen.height > 0 && screen.height < l.maxHeight)
        l.maxHeight = screen.height > l.minHeight ? screen.height : l.minHeight;
    return l;
}

// The screen a window is on, in physical pixels: its whole size, and the room the screen's work
// area (what the desktop's panels leave) has for the window once its host's top-level window
// and the frame the window manager gives it are counted around it. Zeros where unknown.
struct ScreenRoom {
    WindowSize screen;
    WindowSize room;
    bool operator==(const ScreenRoom&) const = default;
};

// The scale factors a host may give: hosts give 1 to 4 or so. A factor far outside (a host's
// mistake: 1e9, 3e38, 1e-30) is brought within these bounds, since sizes are multiplied and
// divided by it into whole pixels; one that is no number or not positive counts as 1.
inline constexpr double kMinHostScale = 0.25;
inline constexpr double kMaxHostScale = 8.0;
inline double SaneHostScale(double scale) {
    if (!std::isfinite(scale) || !(scale > 0.0)) return 1.0;
    return std::clamp(scale, kMinHostScale, kMaxHostScale);
}

class HostWindow {
public:
    virtual ~HostWindow() = default;
    // The client area in physical pixels; zeros while the host has not sized it.
    virtual WindowSize ClientSize() const = 0;
    // Physical pixels per logical pixel as the host gave it; 1 when it gave none.
    virtual double Scale() const = 0;
    // Asks the host to size its window to this many physical pixels. Fire and forget: the
    // host may answer later, differently or not at all.
    virtual void RequestResize(int width, int height) = 0;
    // The screen the window is on; zeros where the window cannot tell.
    virtual ScreenRoom Screen() const { return {}; }
    // Places the web view at (0, 0, width, height) in logical pixels; the window draws it at
    // its scale.
    virtual void SetWebViewBounds(int width, int height) = 0;
    // The browser control shown in the window.
    virtual platform::WebViewBackend* WebView() = 0;
    // An identifier of the native window, for logs.
    virtual const void* NativeHandle() const = 0;
    // Arguments for the browser control this window creates for the editor; they reach that
    // one control, never the process environment. Ignored by default.
    virtual void SetBrowserArguments(std::string_view arguments) { (void)arguments; }
    // The window file dialogs are modal to, and the desktop's file dialogs; none by default.
    virtual platform::NativeWindow DialogOwner() const { return {}; }
    virtual platform::FileDialogs* Dialogs() { return nullptr; }
    // The desktop's clipboard; none by default.
    virtual platform::Clipboard* TextClipboard() { return nullptr; }
    // Where keys the page does not use go (the host's window); none by default.
    virtual platform::KeySink* HostKeySink() { return nullptr; }
};

} // namespace hlv::kit
