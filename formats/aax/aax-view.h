// The AAX editor's window. No AAX SDK exists on this platform, so the view container an AAX
// host hands a plug-in's view is our own small interface here, shaped by what the editor needs
// of it: the window's DPI and client size in physical pixels, a size request to the host, and
// the browser control inside it. AaxView turns it into the kit's host window (scale = DPI / 96).
// UI thread only.
#pragma once

#include "kit/host-window.h"

#include <string_view>

namespace hlv::aax {

inline constexpr double kAaxBaseDpi = 96.0;

class AaxViewContainer {
public:
    virtual ~AaxViewContainer() = default;
    // The window's DPI; 0 or less when it cannot be read.
    virtual int Dpi() const = 0;
    // The client area in physical pixels; zeros while unsized.
    virtual kit::WindowSize ClientSize() const = 0;
    // Asks the host to size the view (physical pixels); false when it refuses.
    virtual bool SetViewSize(int width, int height) = 0;
    // Places the browser control at (0, 0, width, height) in the window's logical pixels.
    virtual void SetWebViewBounds(int width, int height) = 0;
    // The browser control and the arguments it is created with.
    virtual platform::WebViewBackend* WebView() = 0;
    virtual void SetBrowserArguments(std::string_view arguments) = 0;
    virtual const void* NativeHandle() const = 0;
    // The size of the screen the window is on, in physical pixels; zeros when it cannot be read.
    virtual kit::WindowSize ScreenSize() const { return {}; }
};

class AaxView : public kit::HostWindow {
public:
    explicit AaxView(AaxViewContainer& container) : mContainer(container) {}

    kit::WindowSize ClientSize() const override { return mContainer.ClientSize(); }
    // A DPI that cannot be read counts as 96.
    double Scale() const override {
        const int dpi = mContainer.Dpi();
        return dpi > 0 ? dpi / kAaxBaseDpi : 1.0;
    }
    void RequestResize(int width, int height) override { mContainer.SetViewSize(width, height); }
    kit::ScreenRoom Screen() const override { return {mContainer.ScreenSize(), {}}; }
    void SetWebViewBounds(int width, int height) override { mContainer.SetWebViewBounds(width, height); }
    platform::WebViewBackend* WebView() override { return mContainer.WebView(); }
    const void* NativeHandle() const override { return mContainer.NativeHandle(); }
    void SetBrowserArguments(std::string_view arguments) override { mContainer.SetBrowserArguments(arguments); }

private:
    AaxViewContainer& mContainer;
};

} // namespace hlv::aax
