// The editor's size inside an AAX host's window. The page is drawn at a device scale of 1, so
// one page pixel is one physical pixel and every size here (the host's, the page's and the one
// saved in window-state.json) is in physical pixels. The web view is placed in the window's
// logical pixels, so its bounds are divided by the window's scale. The screen's size bounds every
// size, as for the other plug-ins (host-window-sizing.h). Host-neutral: the window is reached
// through kit::HostWindow. UI thread only.
#pragma once

#include "editor/window-state.h"
#include "kit/host-window.h"

#include <optional>
#include <string>
#include <string_view>

namespace hlv {

// The browser-argument variable a web view runtime may read, and the argument that makes it
// draw at a device scale of 1.
inline constexpr const char* kBrowserArgumentsVariable = "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS";
inline constexpr std::string_view kForceDeviceScaleFactor = "--force-device-scale-factor=1";

// The browser arguments for the editor's own web view, from the value the process has (none
// when unset or unreadable): the scale argument alone when there is none or it is empty;
// unchanged when it already names a device scale factor; else the value, a blank and the
// scale argument. Never written back to the process environment: that would change every
// other web view in the host, and setenv races the host's threads reading the environment.
std::string MergeBrowserArguments(std::optional<std::string_view> current);

class AaxWindowSizing {
public:
    // `keeper` null: the effect variant's fixed editor, which records and saves nothing.
    AaxWindowSizing(kit::WindowSize fixedOrDefault, WindowStateKeeper* keeper);

    // Reads window-state.json: its size (physical) becomes the editor size, within `screen`
    // (zeros: unknown).
    void LoadWindowState(kit::WindowSize screen = {});
    // The host restored the plug-in state: the next opening is at the default size.
    void OnStateRestored() { mEditorSize = mDefaultSize; }
    // Opening in `parent` with the browser arguments its web view is to be created with.
    void Open(kit::HostWindow* parent, std::optional<std::string_view> browserArguments);
    // The web view covers exactly w x h physical pixels of the window.
    void SizeWebViewPhysical(int w, int h);
    // The host resized its window (physical pixels).
    void OnParentWindowResize(int w, int h);
    // Every idle tick: the one-second watch after a request, and the delayed save.
    void PollEditorSize();
    void SaveWindowState(bool force);
    // Clamps a proposed host size to the limits and the screen; true when nothing had to change.
    bool Constrain(int& w, int& h, const kit::SizeLimits& limits) const {
        return kit::ClampToLimits(w, h, kit::WithinScreen(limits, ScreenSize()));
    }
    // The page asks for a size (message tag 100), clamped to the limits.
    void ResizeEditor(int w, int h, const kit::SizeLimits& limits);
    // Closing: the last size is recorded and saved at once (the instrument only).
    void Close();

    kit::WindowSize EditorSize() const { return mEditorSize; }
    kit::HostWindow* Parent() const { return mParent; }
    // The arguments the open editor's web view was given.
    const std::string& BrowserArguments() const { return mBrowserArguments; }

private:
    // The client's size as kept for the next editor: within the minimum and the screen.
    std::optional<Size> KeptClientSize() const;
    kit::WindowSize ScreenSize() const;

    WindowStateKeeper* mKeeper;
    kit::WindowSize mDefaultSize;
    kit::WindowSize mEditorSize;
    kit::HostWindow* mParent = nullptr;
    std::string mBrowserArguments;
};

} // namespace hlv
