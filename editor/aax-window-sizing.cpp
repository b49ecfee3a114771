// AaxWindowSizing; see aax-window-sizing.h.
#include "editor/aax-window-sizing.h"

#include "core/logger.h"

#include <cmath>

namespace hlv {

// AaxWindowSizing keeps the editor's size in physical pixels. Open stores the parent window, fits
// a kept size to the screen and merges the browser arguments. Both host resizes and page requests
// end in SizeWebViewPhysical, which converts the size to the window's logical pixels. With a
// keeper present, sizes are recorded, polled and saved on Close. With a null keeper, the editor is
// held at the minimum size of the limits.
std::string MergeBrowserArguments(std::optional<std::string_view> current) {
    if (!current || current->empty()) return std::string(kForceDeviceScaleFactor);
    // Any existing device scale factor argument is kept as it is, whatever value it names.
    if (current->find("--force-device-scale-factor") != std::string_view::npos) return std::string(*current);
    std::string merged(*current);
    merged += ' ';
    merged += kForceDeviceScaleFactor;
    return merged;
}

AaxWindowSizing::AaxWindowSizing(kit::WindowSize fixedOrDefault, WindowStateKeeper* keeper)
    : mKeeper(keeper), mDefaultSize(fixedOrDefault), mEditorSize(fixedOrDefault) {}

void AaxWindowSizing::LoadWindowState(kit::WindowSize screen) {
    if (mKeeper == nullptr) return;
    mKeeper->Load(screen);
    mEditorSize = {mKeeper->EditorSize().first, mKeeper->EditorSize().second};
}

void AaxWindowSizing::Open(kit::HostWindow* parent, std::optional<std::string_view> browserArguments) {
    mParent = parent;
    if (mKeeper != nullptr) {
        // A size kept on a larger screen fits this one.
        kit::ClampToLimits(mEditorSize.width, mEditorSize.height, kit::WithinScreen(kKeptEditorLimits, ScreenSize()));
    }
    mBrowserArguments = MergeBrowserArguments(browserArguments);
    if (mParent != nullptr) mParent->SetBrowserArguments(mBrowserArguments);
}

void AaxWindowSizing::SizeWebViewPhysical(int w, int h) {
    if (mParent == nullptr) return;
    // The window draws its web view at its scale: bounds in its logical pixels.
    const double scale = mParent->Scale();
    // At scale 2, a 1000 x 700 physical size becomes 500 x 350. A scale of zero or less leaves the
    // size unscaled.
    const double f = scale > 0.0 ? 1.0 / scale : 1.0;
    mParent->SetWebViewBounds(static_cast<int>(std::lround(w * f)), static_cast<int>(std::lround(h * f)));
}

kit::WindowSize AaxWindowSizing::ScreenSize() const {
    // Without a parent, this returns zeros, which the screen checks in OnParentWindowResize skip.
    return mParent != nullptr ? mParent->Screen().screen : kit::WindowSize{};
}

std::optional<Size> AaxWindowSizing::KeptClientSize() const {
    if (mParent == nullptr) return std::nullopt;
    kit::WindowSize client = mParent->ClientSize();
    // A client with a zero or negative side is not kept.
    if (client.width <= 0 || client.height <= 0) return std::nullopt;
    kit::ClampToLimits(client.width, client.height, kit::WithinScreen(kKeptEditorLimits, ScreenSize()));
    return Size{client.width, client.height};
}

void AaxWindowSizing::OnParentWindowResize(int w, int h) {
    HLV_LOG("OnParentWindowResize: arg=%dx%d, mNativeParent=%p", w, h,
            mParent != nullptr ? mParent->NativeHandle() : nullptr);
    // A window larger than the screen shows the editor at the screen's size in its corner.
    const kit::WindowSize screen = ScreenSize();
    // For example, on a 1920 x 1080 screen a width of 2500 is cut to 1920.
    if (screen.width > 0 && w > screen.width) w = screen.width;
    if (screen.height > 0 && h > screen.height) h = screen.height;
    SizeWebViewPhysical(w, h);
    if (mKeeper == nullptr) return; // the fixed effect editor keeps its size and records nothing
    // The web view is still sized above even when one side is zero, but the editor size keeps its
    // last positive value.
    if (w > 0 && h > 0) mEditorSize = {w, h};
    if (const auto client = KeptClientSize()) mKeeper->RecordPendingEditorSize(*client);
}

void AaxWindowSizing::PollEditorSize() {
    if (mKeeper != nullptr) mKeeper->PollEditorSize([this] { return KeptClientSize(); });
}

void AaxWindowSizing::SaveWindowState(bool force) {
    if (mKeeper != nullptr) mKeeper->SaveWindowState(force);
}

void AaxWindowSizing::ResizeEditor(int w, int h, const kit::SizeLimits& limits) {
    if (mKeeper == nullptr) {
        // The effect's editor is fixed: whatever was asked, the host is asked for its size.
        const kit::WindowSize fixed{limits.minWidth, limits.minHeight};
        mEditorSize = fixed;
        if (mParent != nullptr) mParent->RequestResize(fixed.width, fixed.height);
        SizeWebViewPhysical(fixed.width, fixed.height);
        return;
    }
    kit::ClampToLimits(w, h, kit::WithinScreen(limits, ScreenSize()));
    HLV_LOG("OnMessage[ResizeEditor]: logical=%dx%d, toHost=%dx%d, current=%dx%d", w, h, w, h, mEditorSize.width,
            mEditorSize.height);
    // When the size is unchanged, no host request is made and no watch is started.
    if (w == mEditorSize.width && h == mEditorSize.height) return;
    mEditorSize = {w, h};
    if (mParent != nullptr) mParent->RequestResize(w, h);
    HLV_LOG("OnMessage[ResizeEditor]: after EditorResize, current=%dx%d", mEditorSize.width, mEditorSize.height);
    SizeWebViewPhysical(w, h);
    // The watch is started before the first poll so that poll already falls inside it.
    mKeeper->StartEditorSizeWatch();
    PollEditorSize();
}

void AaxWindowSizing::Close() {
    // The size is recorded while the parent is still set, because KeptClientSize needs the parent.
    if (mKeeper != nullptr) mKeeper->OnEditorClose(KeptClientSize());
    mParent = nullptr;
}

} // namespace hlv
