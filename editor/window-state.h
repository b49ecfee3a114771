// The standalone editor's size across restarts: "window-state.json" in the settings folder
// holds the last editor size in the page's pixels ({"editorHeight": h, "editorWidth": w}).
// A size change is written once it has stood for 400 ms; a failed write is retried every
// second; closing the editor writes at once. The window's DPI scale converts between the
// page's logical pixels and the window's physical pixels (physical = logical x scale). A size
// outside the editor's limits is never kept: it is kept clamped to them.
#pragma once

#include "kit/host-window.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>

namespace hlv {

inline constexpr const char* kWindowStateFileName = "window-state.json";
inline constexpr int kEditorDefaultWidth = 1180;
inline constexpr int kEditorDefaultHeight = 760;
inline constexpr int kEditorMinWidth = 910;
inline constexpr int kEditorMinHeight = 650;
inline constexpr int kEditorMinHeightExpanded = 1000; // with the tone sections expanded
inline constexpr int kEditorMaxSize = 100000;
// What a kept size lies within (the tone view's minimum height aside).
inline constexpr kit::SizeLimits kKeptEditorLimits{kEditorMinWidth, kEditorMaxSize, kEditorMinHeight, kEditorMaxSize};
inline constexpr std::int64_t kWindowStateSaveDelayMs = 400;
inline constexpr std::int64_t kWindowStateRetryMs = 1000;
inline constexpr std::int64_t kEditorSizeWatchMs = 1000;

using Size = std::pair<int, int>; // width, height

// Milliseconds of the monotonic clock.
std::int64_t SteadyNowMs();

// Clamps to width 910..100000 and height (1000 when expanded, else 650)..100000.
Size ConstrainEditorSize(Size size, bool tonesExpanded);

// Logical size of a physical client size at a scale (truncated); nullopt unless both are positive.
std::optional<Size> LogicalFromPhysical(Size physical, double scale);

class WindowStateKeeper {
  public:
    using Clock = std::function<std::int64_t()>;

    explicit WindowStateKeeper(std::filesystem::path file, Clock now = SteadyNowMs);

    // Reads the file; the editor size becomes the saved size, clamped to the limits and to
    // `screen` (logical pixels; zeros when unknown), or stays 1180 x 760. The saved size is the
    // file's, within the limits only: a screen that brought it down does not change it. True
    // when the file held a valid size.
    bool Load(kit::WindowSize screen = {});
    // The size the editor is given.
    Size EditorSize() const { return mEditorSize; }
    // The size it stands for: the file's or one asked for, which the screen may have brought
    // down to the editor size. A window at the editor size is kept at this size.
    Size WantedSize() const { return mWantedSize; }
    // A size asked for (already within the screen).
    void SetEditorSize(Size size) { mEditorSize = mWantedSize = size; }
    Size SavedSize() const { return mSavedSize; }
    bool Pending() const { return mPending; }

    // A size the window now has (logical pixels); ignored unless both are positive, clamped to
    // the limits (never below 910 x 650).
    void RecordPendingEditorSize(Size size);
    // Watches the window's size for one second after a requested resize.
    void StartEditorSizeWatch() { mWatchDeadline = mNow() + kEditorSizeWatchMs; }
    bool Watching() const { return mWatchDeadline != 0; }
    // While watching, records the window's logical client size (from `client`, which may
    // have none yet); switches the watch off once its second has passed.
    void PollEditorSize(const std::function<std::optional<Size>()>& client);
    // Writes the pending size once its delay has passed, or at once when forced.
    void SaveWindowState(bool force);
    // Closing the editor: records the last size, writes at once and ends the watch.
    void OnEditorClose(const std::optional<Size>& lastClient);

    const std::filesystem::path& File() const { return mFile; }

  private:
    std::filesystem::path mFile;
    Clock mNow;
    Size mEditorSize{kEditorDefaultWidth, kEditorDefaultHeight};
    Size mWantedSize{kEditorDefaultWidth, kEditorDefaultHeight};
    Size mSavedSize{0, 0};
    Size mPendingSize{0, 0};
    bool mPending = false;
    std::int64_t mSaveAt = 0;
    std::int64_t mWatchDeadline = 0; // 0: not watching
};

} // namespace hlv
