// Vst3View: the editor while the host hides and shows its window. Hosts such as Ardour never
// remove a closed plug-in window's view, they hide the window: a hidden window's editor ends its
// helper after a while (its WebKit processes hold a few hundred MB), and an editor closed by the
// restart limit or ended while hidden starts again when the host shows the window. See
// vst3-view.h.
#include "formats/vst3/vst3-view.h"

#include "core/logger.h"
#include "formats/vst3/vst3-plugin.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

namespace hlv::vst3 {

namespace {

// How long a hidden window keeps its editor: a window closed and opened again within a minute
// shows its editor at once. HLV_TEST_HIDDEN_EDITOR_MS (milliseconds, read once) shortens it,
// for tests only.
constexpr std::int64_t kHiddenEditorLifeMs = 60000;

std::int64_t HiddenEditorLifeMs() {
    static const std::int64_t life = [] {
        const char* text = std::getenv("HLV_TEST_HIDDEN_EDITOR_MS");
        std::int64_t ms = 0;
        if (text == nullptr) return kHiddenEditorLifeMs;
        const char* end = text + std::strlen(text);
        const auto [at, error] = std::from_chars(text, end, ms);
        return error == std::errc() && at == end && ms >= 0 ? ms : kHiddenEditorLifeMs;
    }();
    return life;
}

// The notice in the window while the restart limit keeps the editor closed.
constexpr const char* kClosedTitle = "The editor has stopped";
std::string ClosedText(int ends) {
    return "It ended " + std::to_string(ends) +
           " times within a minute, so it was not started again. The plug-in plays on.\n"
           "Close this window and open it again to restart the editor.";
}

} // namespace

void Vst3View::FollowWindow(std::int64_t nowMs) {
    if (!mWindow) return;
    const unsigned hidings = mWindow->Hidings();
    const bool viewable = mWindow->Viewable();
    if (hidings != mHidings || !viewable) mHiddenSinceClosed = true;
    mHidings = hidings;
    if (viewable) {
        mHiddenSinceMs = -1;
        if (mClosed != Closed::kNo && mHiddenSinceClosed) StartShownAgain();
        return;
    }
    if (mHiddenSinceMs < 0) mHiddenSinceMs = nowMs;
    // Not while a call uses the editor, nor while the user still answers a file dialog it
    // shows. One that ended meanwhile is not started again while hidden.
    if (mClosed == Closed::kNo && mEditor && mEditorUses == 0 && !mEditor->DialogOpen() &&
        nowMs - mHiddenSinceMs >= HiddenEditorLifeMs())
        EndHiddenEditor();
}

void Vst3View::StayClosed(int ends) {
    mClosed = Closed::kTooManyEnds;
    mHiddenSinceClosed = false;
    if (mWindow) mWindow->ShowNotice(kClosedTitle, ClosedText(ends), mScale);
}

void Vst3View::EndHiddenEditor() {
    HLV_LOG(
        "VST3: the editor's window was hidden for %.1f s; its helper ends until the window is shown again",
        static_cast<double>(HiddenEditorLifeMs()) / 1000.0);
    Unwatch(mSocketHandler);
    if (Halvora* plugin = mOwner->Plugin()) plugin->CloseEditor();
    // Closing the connection ends the helper and its WebKit processes.
    mEditor.reset();
    mEditorEnded = false;
    mClosed = Closed::kWhileHidden;
    mHiddenSinceClosed = true;
}

void Vst3View::StartShownAgain() {
    Halvora* plugin = mOwner->Plugin();
    if (plugin == nullptr || !mWindow->Alive()) return;
    // As a new opening: the restart limit counts afresh.
    mRestarts.Reset();
    mHiddenSinceClosed = false;
    std::string error;
    if (!StartHelper(error)) {
        HLV_LOG("VST3: the editor could not start again (%s); the plug-in plays on", error.c_str());
        return;
    }
    mClosed = Closed::kNo;
    mWindow->HideNotice();
    HLV_LOG("VST3: editor helper %d started for window 0x%lx, shown again", static_cast<int>(mEditor->Pid()),
            mParent);
    plugin->OpenEditor(this);
}

} // namespace hlv::vst3
