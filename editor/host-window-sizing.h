// The editor's size inside a window that a plug-in host owns and sizes. The page asks for
// logical sizes; every request to the host is in physical pixels (logical x the window's
// scale); size changes the host makes are found by polling its window; the first attach and
// later re-opens are corrected when the host's size does not match. The screen the window is on
// bounds every size: a larger host window shows the editor at the screen's size in its corner,
// and neither it nor one below the editor's minimum becomes the size kept for the next editor.
// The size kept is the one the user, the host or window-state.json asked for: the editor is
// shown at it brought within the screen, and as tall as expanded tones need where the screen has
// room for them, and a window at that shown size keeps the size asked for.
// Host-neutral: the window is reached only through kit::HostWindow. UI thread only.
#pragma once

#include "editor/window-state.h"
#include "kit/host-window.h"

#include <cstdint>
#include <optional>

namespace hlv {

// The sizes one variant's rules are built from.
struct HostSizingProfile {
    Size defaultSize;   // the logical size of a first open
    Size minimumSize;   // a host that applied it as physical pixels is corrected
    Size shrinkBelow;   // a logical client below this is "shrunk below the minimum"
    Size defaultAt1_5;  // the default at a scale of 1.5, recognised at scale 1
    bool fixedSize = false; // page requests always ask for the default
    static HostSizingProfile Instrument();
    static HostSizingProfile Effect();
};

// Logical limits of the editor (the page's minimum grows while tones are expanded).
using EditorSizeLimits = kit::SizeLimits;

class HostWindowSizing {
public:
    // `keeper` may be null: no window state is read or written (the effect variant).
    HostWindowSizing(const HostSizingProfile& profile, WindowStateKeeper* keeper,
                     WindowStateKeeper::Clock now = SteadyNowMs);
    // How long a resize request may take to reach the host's window; its size is not taken for
    // the user's meanwhile.
    static constexpr std::int64_t kHostResizePatienceMs = 1000;

    // Reads window-state.json: a valid size becomes the stored size, chosen by the user, within
    // `screen`, the desktop's (physical pixels, zeros: unknown), which bounds every size until a
    // window tells its own. The window's scale, known once it opens, may bring it lower then.
    void LoadWindowState(kit::WindowSize screen = {});
    // The desktop's screen as read later (physical pixels; zeros: unknown).
    void SetDesktopScreen(kit::WindowSize screen) { mDesktopScreen = screen; }
    // The height the page needs now (logical): the minimum, or the expanded tones' taller one.
    void SetContentMinimumHeight(int height) { mContentMinHeight = height; }
    // The host restored a state: the next open is treated as a first open at the default. An
    // open editor grows at the next poll when the restored tones need a taller one.
    void OnStateRestored();

    // Opening in `parent`: the editor size becomes the stored logical size.
    void Open(kit::HostWindow* parent);
    // A size notification (physical pixels). Before a window is attached it is only noted.
    void OnParentWindowResize(int width, int height);
    // Every idle tick and when the page has loaded: a changed client size or scale is handled.
    void PollHostWindow();
    // Clamps a proposed host size: physical limits at a scale other than 1, else logical; the
    // screen's size is the largest. True when nothing had to change.
    bool Constrain(int& width, int& height, const EditorSizeLimits& limits) const;
    // The page asks for a logical size (message tag 100).
    void ResizeEditor(int width, int height, const EditorSizeLimits& limits);
    // The tallest editor (logical pixels) the screen has room for with the host's window and its
    // frame around it; 0 when unknown.
    int RoomHeight() const;
    // Once the page has loaded: a correction asked for during the open is asked for again.
    void RunDeferredResize();
    // While open: the one-second watch after a request, and the delayed save.
    void PollEditorSize();
    void SaveWindowState(bool force);
    // Closing: a last record and a forced save, then back to the stored logical size.
    void Close();

    // Open: the host's size as last handled (physical), or the size asked of it. Closed: the
    // logical size the next open offers the host.
    kit::WindowSize EditorSize() const;
    kit::HostWindow* Parent() const { return mParent; }
    // The logical size for the next open, within the screen.
    Size StoredLogicalSize() const { return Kept(mStoredLogicalSize); }
    bool UserResized() const { return mUserResized; }
    bool DeferredResizePending() const { return mDeferredResize.has_value(); }

private:
    // The editor size becomes the request, within the screen, and the host is asked for it.
    void RequestHostResize(int width, int height);
    // The client's logical size as kept for the next editor; none while the client is empty or
    // shows the default nobody chose.
    std::optional<Size> KeptClientSize() const;
    // The screen's size in physical pixels: the window's, else the desktop's (zeros: unknown).
    kit::WindowSize ScreenSize() const;
    // A logical size brought within the editor's minimum and the screen.
    Size Kept(Size logical) const;
    // The logical size the editor is shown at for `wanted`: within the minimum and the screen,
    // and at least as tall as the page needs where the screen has room for that.
    Size Shown(Size wanted) const;
    // True when a logical client size is the size shown for the stored size, or what of it the
    // screen holds: it stands for the stored size, chosen or not, and nobody chose it.
    bool Given(Size logical) const;

    HostSizingProfile mProfile;
    WindowStateKeeper* mKeeper;
    kit::HostWindow* mParent = nullptr;
    kit::WindowSize mEditorSize;   // physical once a change was handled, logical at open
    // The logical size asked for, for the next open: the screen may show less of it.
    Size mStoredLogicalSize;
    int mContentMinHeight;         // logical: what the page needs now
    bool mStoredChosen = false;    // the stored size is the user's, the host's or window-state.json's
    kit::WindowSize mDesktopScreen; // the screen as known before a window tells it (physical)
    bool mUserResized = false;     // set by the page, the user or window-state.json
    bool mOpenPending = false;     // until the first size notification after an open
    bool mRestoredWhileOpen = false; // a state was restored into the open editor since the last poll
    bool mReopened = false;        // this open follows an earlier size choice
    bool mFirstAttachCorrected = false;
    std::optional<Size> mPreAttachSize; // a positive size notified before any parent
    kit::WindowSize mLastClientSize;    // physical, at the last handled change
    WindowStateKeeper::Clock mNow;
    std::optional<std::int64_t> mResizeAwaitedUntil; // a request the host's window has not shown yet
    double mLastDpiScale = 0.0;
    std::optional<Size> mDeferredResize; // physical, asked again once the page has loaded
};

} // namespace hlv
