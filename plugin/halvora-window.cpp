// Halvora: the editor inside a host's window (the plug-in builds size it by the host-window
// rules).
#include "plugin/halvora.h"

#include "core/files.h"
#include "core/logger.h"

namespace hlv {

void Halvora::CreateHostSizing() {
    // The standalone window sizes the editor itself; plug-in hosts own the window.
    if (Api() != kit::KitApi::kVst3) return;
    if (IsInstrument()) mWindowState = std::make_unique<WindowStateKeeper>(SettingsFolder() / kWindowStateFileName);
    mHostSizing = std::make_unique<HostWindowSizing>(
        IsInstrument() ? HostSizingProfile::Instrument() : HostSizingProfile::Effect(), mWindowState.get());
    mHostSizing->LoadWindowState();
}

void Halvora::OpenWindow(kit::HostWindow* parent) {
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
    if (mHostSizing) mHostSizing->Close();
    PluginBase::CloseEditorWindow();
}

void Halvora::OnParentWindowResize(int width, int height) {
    if (mHostSizing) mHostSizing->OnParentWindowResize(width, height);
}

kit::WindowSize Halvora::EditorSize() const {
    return mHostSizing ? mHostSizing->EditorSize() : PluginBase::EditorSize();
}

void Halvora::PollHostWindow() {
    if (mHostSizing) mHostSizing->PollHostWindow();
}

} // namespace hlv
