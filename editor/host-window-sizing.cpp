// HostWindowSizing; see host-window-sizing.h.
#include "editor/host-window-sizing.h"

#include "core/logger.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace hlv {

namespace {

// Rounded half up to an integer.
int Near(double x) {
    return static_cast<int>(std::floor(x + 0.5));
}

bool Within(int a, int b, int tolerance) {
    return std::abs(a - b) <= tolerance;
}

bool SizeWithin(Size size, Size target, int tolerance) {
    return Within(size.first, target.first, tolerance) && Within(size.second, target.second, tolerance);
}

// The screen's size in logical pixels (truncated); zeros for a screen of unknown size.
kit::WindowSize LogicalScreen(kit::WindowSize screen, double s) {
    const auto logical = LogicalFromPhysical({screen.width, screen.height}, s);
    return logical ? kit::WindowSize{logical->first, logical->second} : kit::WindowSize{};
}

// Each side at most the screen's (zeros: unknown).
int AtMost(int size, int screen) {
    return screen > 0 ? std::min(size, screen) : size;
}

} // namespace

HostSizingProfile HostSizingProfile::Instrument() {
    return {{kEditorDefaultWidth, kEditorDefaultHeight},
            {kEditorMinWidth, kEditorMinHeight},
            {kEditorMinWidth - 1, kEditorMinHeight - 1},
            {1770, 1140},
            false};
}

HostSizingProfile HostSizingProfile::Effect() {
    return {{900, 200}, {900, 200}, {899, 199}, {1350, 300}, true};
}

HostWindowSizing::HostWindowSizing(const HostSizingProfile& profile, WindowStateKeeper* keeper,
                                   WindowStateKeeper::Clock now)
    : mProfile(profile), mKeeper(keeper),
      mEditorSize{profile.defaultSize.first, profile.defaultSize.second},
      mStoredLogicalSize(profile.defaultSize), mContentMinHeight(profile.minimumSize.second), mNow(std::move(now)) {}

void HostWindowSizing::LoadWindowState(kit::WindowSize screen) {
    mDesktopScreen = screen;
    if (mKeeper == nullptr || !mKeeper->Load(screen)) return;
    mStoredLogicalSize = mKeeper->SavedSize();
    mStoredChosen = true;
    mUserResized = true;
}

void HostWindowSizing::OnStateRestored() {
    mStoredLogicalSize = mProfile.defaultSize;
    mStoredChosen = false;
    mUserResized = false;
    // An open editor's window is looked at once the restore is through: its tones may need more.
    mRestoredWhileOpen = mParent != nullptr;
}

void HostWindowSizing::Open(kit::HostWindow* parent) {
    mParent = parent;
    // A size kept on a larger screen (or by a version that kept any size) is shown within this
    // one, and stays the size kept.
    if (const Size kept = Kept(mStoredLogicalSize); kept != mStoredLogicalSize) {
        const kit::WindowSize screen = ScreenSize();
        HLV_LOG("OpenWindow: the editor size %dx%d is brought within the screen (%dx%d phys): %dx%d",
                mStoredLogicalSize.first, mStoredLogicalSize.second, screen.width, screen.height, kept.first,
                kept.second);
    }
    const Size shown = Shown(mStoredLogicalSize);
    mEditorSize = {shown.first, shown.second};
    mOpenPending = true;
    mReopened = mUserResized;
    if (mUserResized) mFirstAttachCorrected = true;
    mLastClientSize = {0, 0};
    mLastDpiScale = 0.0;
}

void HostWindowSizing::RequestHostResize(int width, int height) {
    // The default at a large scale may be more than a small screen holds.
    const kit::WindowSize screen = ScreenSize();
    width = AtMost(width, screen.width);
    height = AtMost(height, screen.height);
    mEditorSize = {width, height};
    if (mParent == nullptr) return;
    // An X host applies the request later: until its window's size changes, the polls see the
    // size being corrected and must not take it for the user's (the effect's editor shrank by
    // the scale at every open when a loaded machine delivered the new size a tick late). A host
    // that keeps its size past the patience has refused, and its size is handled then.
    const kit::WindowSize client = mParent->ClientSize();
    if (client.width > 0 && client.height > 0) {
        mLastClientSize = client;
        mLastDpiScale = mParent->Scale();
        mResizeAwaitedUntil = mNow() + kHostResizePatienceMs;
    }
    mParent->RequestResize(width, height);
}

void HostWindowSizing::OnParentWindowResize(int w, int h) {
    HLV_LOG("OnParentWindowResize: arg=%dx%d, mNativeParent=%p", w, h,
            mParent != nullptr ? mParent->NativeHandle() : nullptr);
    if (mParent == nullptr) {
        if (w > 0 && h > 0) mPreAttachSize = Size{w, h};
        HLV_LOG("OnParentWindowResize[VST3]: ignoring pre-attach resize %dx%d", w, h);
        return;
    }
    const double s = mParent->Scale();
    const kit::WindowSize client = mParent->ClientSize();
    const int cw = client.width, ch = client.height;
    if (cw <= 0 || ch <= 0) {
        HLV_LOG("OnParentWindowResize: ignoring empty client=%dx%d", cw, ch);
        return;
    }

    const Size shown = Shown(mStoredLogicalSize);
    // A host that sized the view before applying the scale, or shrank it, gets the default (as
    // tall as expanded tones need).
    if (!mFirstAttachCorrected && !mReopened && s != 1.0) {
        mFirstAttachCorrected = true;
        const Size def = mProfile.defaultSize;
        const bool defaultAsPhys = Within(cw, def.first, 4) && Within(ch, def.second, 4);
        const bool shrunk = cw / s < mProfile.shrinkBelow.first || ch / s < mProfile.shrinkBelow.second;
        const bool minAsPhys = Within(cw, Near(mProfile.minimumSize.first * s), 4) &&
                               Within(ch, Near(mProfile.minimumSize.second * s), 4);
        if (defaultAsPhys || shrunk || minAsPhys) {
            const int tw = Near(shown.first * s), th = Near(shown.second * s);
            HLV_LOG("OnParentWindowResize[VST3]: host attached at %dx%d phys (logical=%.0fx%.0f, scale=%.2f, "
                    "default-as-phys=%d, shrunk-below-min=%d, min-as-phys=%d), correcting to %dx%d phys",
                    cw, ch, cw / s, ch / s, s, defaultAsPhys ? 1 : 0, shrunk ? 1 : 0, minAsPhys ? 1 : 0, tw, th);
            RequestHostResize(tw, th);
            return;
        }
    }

    // The first notification after an open: the size chosen before comes back.
    if (mOpenPending) {
        const bool reopened = mReopened;
        mOpenPending = false;
        mReopened = false;
        std::optional<int> th;
        if (reopened) {
            th = Near(shown.second * s);
        } else if (!mUserResized && s == 1.0) {
            if (mPreAttachSize && SizeWithin(*mPreAttachSize, mProfile.defaultAt1_5, 8)) {
                th = shown.second;
            } else if (SizeWithin({cw, ch}, mProfile.defaultAt1_5, 24)) {
                th = shown.second;
            }
        }
        // Expanded tones (a restored or copied state) in a window the host made shorter: the
        // page would squeeze them.
        if (!th && shown.second > Kept(mStoredLogicalSize).second && ch < Near(shown.second * s) - 4)
            th = Near(shown.second * s);
        if (th) {
            const int tw = Near(shown.first * s);
            if (!Within(tw, cw, 4) || !Within(*th, ch, 4)) {
                HLV_LOG("OnParentWindowResize[VST3]: correcting reopened size %dx%d phys -> %dx%d phys "
                        "(logical=%dx%d, DPI %.2f)",
                        cw, ch, tw, *th, shown.first, shown.second, s);
                mDeferredResize = Size{tw, *th};
                mEditorSize = {cw, ch};
                RequestHostResize(tw, *th);
                return;
            }
        }
    }

    mResizeAwaitedUntil.reset();
    const Size logical{static_cast<int>(std::trunc(cw / s)), static_cast<int>(std::trunc(ch / s))};
    HLV_LOG("OnParentWindowResize: arg=%dx%d, client=%dx%d phys, logical=%dx%d (DPI %.2f)", w, h, cw, ch,
            logical.first, logical.second, s);
    // A window larger than the screen shows the editor at the screen's size (drawn whole, such a
    // page stalls the X server while it grows by gigabytes); one smaller than the minimum shows
    // it whole, scaled down. Neither is kept for the next editor.
    const kit::WindowSize screen = ScreenSize();
    const kit::WindowSize logicalScreen = LogicalScreen(screen, s);
    const Size drawn{AtMost(logical.first, logicalScreen.width), AtMost(logical.second, logicalScreen.height)};
    const bool given = Given(logical);
    const Size kept = given ? mStoredLogicalSize : Kept(logical);
    if (drawn != logical || kept != logical) {
        HLV_LOG("OnParentWindowResize: screen=%dx%d phys: the editor is drawn at %dx%d and kept at %dx%d",
                screen.width, screen.height, drawn.first, drawn.second, kept.first, kept.second);
    }
    // Only a size someone asked for is kept: not the default a first open or a restored state
    // shows, whatever the screen made of it.
    if (mKeeper != nullptr && (!given || mStoredChosen)) mKeeper->RecordPendingEditorSize(kept);
    mParent->SetWebViewBounds(drawn.first, drawn.second);
    mLastDpiScale = s;
    // A fixed-size editor is drawn at its one size whatever window the host gives it.
    mStoredLogicalSize = mProfile.fixedSize ? mProfile.defaultSize : kept;
    if (!given) mStoredChosen = true;
    mUserResized = true;
    mLastClientSize = client;
    mEditorSize = {AtMost(cw, screen.width), AtMost(ch, screen.height)};
}

void HostWindowSizing::PollHostWindow() {
    if (mParent == nullptr) return;
    const kit::WindowSize client = mParent->ClientSize();
    if (client.width <= 0 || client.height <= 0) return;
    const double s = mParent->Scale();
    if (mRestoredWhileOpen) {
        mRestoredWhileOpen = false;
        // A state with expanded tones restored into an open editor shorter than they need.
        const Size shown = Shown(mStoredLogicalSize);
        const int th = Near(shown.second * s);
        if (shown.second > Kept(mStoredLogicalSize).second && client.height < th - 4) {
            const int tw = Near(shown.first * s);
            HLV_LOG("PollHostWindow: a restored state needs the editor %dx%d (%dx%d phys), the window is %dx%d phys",
                    shown.first, shown.second, tw, th, client.width, client.height);
            RequestHostResize(tw, th);
            return;
        }
    }
    const bool unchanged = client == mLastClientSize && s == mLastDpiScale;
    if (unchanged && mResizeAwaitedUntil) {
        if (mNow() < *mResizeAwaitedUntil) return;
        mResizeAwaitedUntil.reset();
    } else if (unchanged && !mOpenPending) {
        return;
    }
    OnParentWindowResize(client.width, client.height);
}

bool HostWindowSizing::Constrain(int& width, int& height, const EditorSizeLimits& l) const {
    const double s = mParent != nullptr ? mParent->Scale() : 1.0;
    EditorSizeLimits use = l;
    if (mParent != nullptr && s != 1.0) {
        use = {Near(l.minWidth * s), Near(l.maxWidth * s), Near(l.minHeight * s), Near(l.maxHeight * s)};
    }
    return kit::ClampToLimits(width, height, kit::WithinScreen(use, ScreenSize()));
}

void HostWindowSizing::ResizeEditor(int width, int height, const EditorSizeLimits& l) {
    const double scale = mParent != nullptr ? mParent->Scale() : 1.0;
    kit::ClampToLimits(width, height, kit::WithinScreen(l, LogicalScreen(ScreenSize(), scale)));
    const Size logical = mProfile.fixedSize ? mProfile.defaultSize : Size{width, height};
    mStoredLogicalSize = logical;
    mStoredChosen = true;
    mUserResized = true;
    Size toHost = logical;
    if (mParent != nullptr) {
        const double s = mParent->Scale();
        toHost = {Near(logical.first * s), Near(logical.second * s)};
    }
    HLV_LOG("OnMessage[ResizeEditor]: logical=%dx%d, toHost=%dx%d, current=%dx%d", logical.first, logical.second,
            toHost.first, toHost.second, mEditorSize.width, mEditorSize.height);
    if (toHost.first == mEditorSize.width && toHost.second == mEditorSize.height) return;
    RequestHostResize(toHost.first, toHost.second);
    HLV_LOG("OnMessage[ResizeEditor]: after EditorResize, current=%dx%d", mEditorSize.width, mEditorSize.height);
    if (mKeeper != nullptr) {
        mKeeper->StartEditorSizeWatch();
        PollEditorSize();
    }
}

void HostWindowSizing::RunDeferredResize() {
    if (!mDeferredResize) return;
    const Size target = *mDeferredResize;
    mDeferredResize.reset();
    HLV_LOG("OnWebContentLoaded[VST3]: deferred host resize to %dx%d phys", target.first, target.second);
    if (mParent != nullptr) {
        const kit::WindowSize client = mParent->ClientSize();
        if (client.width > 0 && client.height > 0) mEditorSize = client;
    }
    RequestHostResize(target.first, target.second);
}

kit::WindowSize HostWindowSizing::ScreenSize() const {
    if (mParent != nullptr) {
        if (const kit::WindowSize screen = mParent->Screen().screen; screen.width > 0 && screen.height > 0) return screen;
    }
    return mDesktopScreen;
}

kit::WindowSize HostWindowSizing::EditorSize() const {
    if (mParent != nullptr) return mEditorSize;
    const Size shown = Shown(mStoredLogicalSize);
    return {shown.first, shown.second};
}

Size HostWindowSizing::Shown(Size wanted) const {
    Size shown = Kept(wanted);
    if (mContentMinHeight <= shown.second) return shown;
    // As the page decides whether to show expanded tones: where the screen has room for them,
    // or its room is unknown. Closed, the desktop's screen stands for the room.
    const double s = mParent != nullptr ? mParent->Scale() : 1.0;
    const int room = mParent != nullptr ? RoomHeight() : 0;
    const int height = room > 0 ? room : LogicalScreen(ScreenSize(), s).height;
    if (height <= 0 || height >= mContentMinHeight) shown.second = mContentMinHeight;
    return shown;
}

bool HostWindowSizing::Given(Size logical) const {
    // The size shown, or what of it the screen holds (a screen below the minimum is asked for no
    // more than its own size); within a pixel, as the logical size of a scaled one is truncated.
    const Size shown = Shown(mStoredLogicalSize);
    const kit::WindowSize screen = LogicalScreen(ScreenSize(), mParent != nullptr ? mParent->Scale() : 1.0);
    const Size onScreen{AtMost(shown.first, screen.width), AtMost(shown.second, screen.height)};
    return SizeWithin(logical, shown, 1) || SizeWithin(logical, onScreen, 1);
}

Size HostWindowSizing::Kept(Size logical) const {
    const kit::SizeLimits limits{mProfile.minimumSize.first, kEditorMaxSize, mProfile.minimumSize.second,
                                 kEditorMaxSize};
    const double s = mParent != nullptr ? mParent->Scale() : 1.0;
    kit::ClampToLimits(logical.first, logical.second, kit::WithinScreen(limits, LogicalScreen(ScreenSize(), s)));
    return logical;
}

std::optional<Size> HostWindowSizing::KeptClientSize() const {
    if (mParent == nullptr) return std::nullopt;
    const kit::WindowSize client = mParent->ClientSize();
    if (client.width <= 0 || client.height <= 0) return std::nullopt;
    const auto logical = LogicalFromPhysical({client.width, client.height}, mParent->Scale());
    if (!logical) return std::nullopt;
    if (!Given(*logical)) return Kept(*logical);
    return mStoredChosen ? std::optional<Size>(mStoredLogicalSize) : std::nullopt;
}

int HostWindowSizing::RoomHeight() const {
    if (mParent == nullptr) return 0;
    const int room = mParent->Screen().room.height;
    const double s = mParent->Scale();
    return room > 0 && s > 0.0 ? static_cast<int>(std::trunc(room / s)) : 0;
}

void HostWindowSizing::PollEditorSize() {
    if (mKeeper != nullptr) mKeeper->PollEditorSize([this] { return KeptClientSize(); });
}

void HostWindowSizing::SaveWindowState(bool force) {
    if (mKeeper != nullptr) mKeeper->SaveWindowState(force);
}

void HostWindowSizing::Close() {
    if (mKeeper != nullptr) mKeeper->OnEditorClose(KeptClientSize());
    mReopened = false;
    mOpenPending = false;
    mRestoredWhileOpen = false;
    mDeferredResize.reset();
    mResizeAwaitedUntil.reset();
    mParent = nullptr;
}

} // namespace hlv
