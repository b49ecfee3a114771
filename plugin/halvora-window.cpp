// Halvora: the editor inside a host's window (the plug-in builds size it by the host-window
// rules).
#include "plugin/halvora.h"

#include "core/files.h"
#include "core/logger.h"
#include "editor/web-protocol.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace hlv {

// Sizes the editor inside a plug-in host's window. VST3 and AAX builds create one sizer at
// construction, HostWindowSizing or the physical-pixel AaxWindowSizing, never both; other builds
// keep neither and fall back to PluginBase. Each editor call below forwards to whichever sizer
// exists, opening it before PluginBase::OpenWindow and applying its editor size afterwards. Only
// the instrument under the VST3 sizer tells the page its screen room. That message is gated by
// mRoomHeightSent, which closing the window clears.
void Halvora::CreateHostSizing(kit::WindowSize screen) {
    // The standalone window sizes the editor itself; plug-in hosts own the window.
    if (Api() != kit::KitApi::kVst3 && Api() != kit::KitApi::kAax) return;
    // Effects get no state keeper, so both sizers receive null and save no window state.
    if (IsInstrument()) mWindowState = std::make_unique<WindowStateKeeper>(SettingsFolder() / kWindowStateFileName);
    // The AAX branch returns early, so at most one of the two sizers is ever created.
    if (Api() == kit::KitApi::kAax) {
        const auto& config = Config();
        mAaxSizing = std::make_unique<AaxWindowSizing>(kit::WindowSize{config.editorWidth, config.editorHeight},
                                                       mWindowState.get());
        mAaxSizing->LoadWindowState(screen);
        return;
    }
    mHostSizing = std::make_unique<HostWindowSizing>(
        IsInstrument() ? HostSizingProfile::Instrument() : HostSizingProfile::Effect(), mWindowState.get());
    mHostSizing->LoadWindowState(screen);
    // Limits() holds the config's minimum here, because the constructor sets the limits before it
    // calls this.
    mHostSizing->SetContentMinimumHeight(Limits().minHeight);
}

void Halvora::SetDesktopScreen(kit::WindowSize screen) {
    if (mHostSizing) mHostSizing->SetDesktopScreen(screen);
}

void Halvora::OpenWindow(kit::HostWindow* parent) {
    if (mAaxSizing && parent != nullptr) {
        // The page draws at a device scale of 1: its pixels are the host's physical pixels.
        const char* arguments = std::getenv(kBrowserArgumentsVariable);
        // An unset variable passes nullopt rather than an empty view.
        mAaxSizing->Open(parent, arguments != nullptr ? std::optional<std::string_view>(arguments) : std::nullopt);
        PluginBase::OpenWindow(parent);
        const kit::WindowSize size = mAaxSizing->EditorSize();
        HLV_LOG("OpenWindow: hwnd=%p, editor=%dx%d, result=%p", parent->NativeHandle(), size.width, size.height,
                static_cast<const void*>(WebView()));
        mAaxSizing->SizeWebViewPhysical(size.width, size.height);
        return;
    }
    // Builds without a sizer, or a call with a null parent, open through PluginBase alone.
    if (!mHostSizing || parent == nullptr) {
        PluginBase::OpenWindow(parent);
        return;
    }
    mHostSizing->Open(parent);
    PluginBase::OpenWindow(parent);
    const kit::WindowSize size = mHostSizing->EditorSize();
    HLV_LOG("OpenWindow: hwnd=%p, editor=%dx%d, result=%p", parent->NativeHandle(), size.width, size.height,
            static_cast<const void*>(WebView()));
    parent->SetWebViewBounds(size.width, size.height);
}

void Halvora::CloseEditorWindow() {
    // Once cleared, SendScreenRoom stays silent until mRoomHeightSent holds a value again.
    mRoomHeightSent.reset();
    if (mHostSizing) mHostSizing->Close();
    if (mAaxSizing) mAaxSizing->Close();
    PluginBase::CloseEditorWindow();
}

void Halvora::OnParentWindowResize(int width, int height) {
    if (mHostSizing) mHostSizing->OnParentWindowResize(width, height);
    if (mAaxSizing) mAaxSizing->OnParentWindowResize(width, height);
}

kit::WindowSize Halvora::EditorSize() const {
    if (mAaxSizing) return mAaxSizing->EditorSize();
    return mHostSizing ? mHostSizing->EditorSize() : PluginBase::EditorSize();
}

void Halvora::RestoreDefaultEditorSize() {
    if (mHostSizing) {
        // A sizer applies its own restore rules; only builds without one reset to the config's
        // size.
        mHostSizing->OnStateRestored();
    } else if (mAaxSizing) {
        mAaxSizing->OnStateRestored();
    } else {
        SetEditorSize({Config().editorWidth, Config().editorHeight});
    }
}

void Halvora::PollHostWindow() {
    if (!mHostSizing) return;
    mHostSizing->PollHostWindow();
    SendScreenRoom();
}

void Halvora::SendScreenRoom() {
    if (!mHostSizing || !IsInstrument() || !mRoomHeightSent) return;
    const int room = mHostSizing->RoomHeight();
    // Example: with 700 recorded, a room of 700 sends nothing, while 820 sends "820" and records
    // it; a room of 0 or less is never sent.
    if (room <= 0 || room == *mRoomHeightSent) return;
    mRoomHeightSent = room;
    const std::string text = std::to_string(room);
    HLV_LOG("ScreenRoom: the screen has room for an editor %d high", room);
    SendMessageToUi(kUiScreenRoom, static_cast<int>(text.size()), text.data());
}

} // namespace hlv
