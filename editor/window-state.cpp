// WindowStateKeeper; see window-state.h.
#include "editor/window-state.h"

#include "core/files.h"
#include "core/logger.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace hlv {

std::int64_t SteadyNowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

Size ConstrainEditorSize(Size size, bool tonesExpanded) {
    const int minHeight = tonesExpanded ? kEditorMinHeightExpanded : kEditorMinHeight;
    return {std::clamp(size.first, kEditorMinWidth, kEditorMaxSize),
            std::clamp(size.second, minHeight, kEditorMaxSize)};
}

std::optional<Size> LogicalFromPhysical(Size physical, double scale) {
    if (!(scale > 0.0)) scale = 1.0;
    const int w = static_cast<int>(std::trunc(physical.first / scale));
    const int h = static_cast<int>(std::trunc(physical.second / scale));
    if (w <= 0 || h <= 0) return std::nullopt;
    return Size{w, h};
}

WindowStateKeeper::WindowStateKeeper(std::filesystem::path file, Clock now)
    : mFile(std::move(file)), mNow(std::move(now)) {}

bool WindowStateKeeper::Load(kit::WindowSize screen) {
    std::error_code ec;
    if (!std::filesystem::exists(mFile, ec)) {
        mSavedSize = {kEditorDefaultWidth, kEditorDefaultHeight};
        HLV_LOG("WindowState: %s not found, using default editor size", mFile.c_str());
        return false;
    }
    nlohmann::json json;
    std::string error;
    if (!ReadJsonFile(mFile, json, error) || !json.is_object()) {
        if (error.empty()) error = "not a JSON object";
        HLV_LOG("WindowState: load failed/invalid (%s)", error.c_str());
        return false;
    }
    const auto w = json.find("editorWidth");
    const auto h = json.find("editorHeight");
    if (w == json.end() || h == json.end() || !w->is_number_integer() || !h->is_number_integer()) {
        HLV_LOG("WindowState: missing/invalid size keys, using default");
        return false;
    }
    // Read as 64-bit so an out-of-range number clamps instead of wrapping.
    const auto clampInt = [](std::int64_t v, int lo, int hi) {
        return static_cast<int>(std::clamp<std::int64_t>(v, lo, hi));
    };
    Size size{clampInt(w->get<std::int64_t>(), kEditorMinWidth, kEditorMaxSize),
              clampInt(h->get<std::int64_t>(), kEditorMinHeight, kEditorMaxSize)};
    // A size kept on a larger screen, or by a version that kept any size, fits this one.
    kit::ClampToLimits(size.first, size.second, kit::WithinScreen(kKeptEditorLimits, screen));
    mSavedSize = size;
    mEditorSize = size;
    HLV_LOG("WindowState: seeded new-instance editor size %dx%d", size.first, size.second);
    return true;
}

void WindowStateKeeper::RecordPendingEditorSize(Size size) {
    if (size.first <= 0 || size.second <= 0) return;
    kit::ClampToLimits(size.first, size.second, kKeptEditorLimits);
    const Size reference = mPending ? mPendingSize : mSavedSize;
    if (size == reference) return;
    mPendingSize = size;
    mPending = true;
    mSaveAt = mNow() + kWindowStateSaveDelayMs;
}

void WindowStateKeeper::PollEditorSize(const std::function<std::optional<Size>()>& client) {
    if (mWatchDeadline == 0) return;
    if (mWatchDeadline < mNow()) {
        mWatchDeadline = 0;
        return;
    }
    if (const auto size = client ? client() : std::nullopt) RecordPendingEditorSize(*size);
}

void WindowStateKeeper::SaveWindowState(bool force) {
    if (!mPending) return;
    if (!force && mNow() < mSaveAt) return;
    if (mPendingSize == mSavedSize) {
        mPending = false;
        return;
    }
    const nlohmann::json json = {{"editorWidth", mPendingSize.first}, {"editorHeight", mPendingSize.second}};
    std::error_code ec;
    std::filesystem::create_directories(mFile.parent_path(), ec);
    std::string error;
    if (WriteJsonFile(mFile, json, error)) {
        mPending = false;
        mSavedSize = mPendingSize;
        HLV_LOG("WindowState: saved editor size %dx%d to %s", mSavedSize.first, mSavedSize.second,
                mFile.c_str());
    } else {
        HLV_LOG("WindowState: save failed (%s)", error.c_str());
        mSaveAt = mNow() + kWindowStateRetryMs;
    }
}

void WindowStateKeeper::OnEditorClose(const std::optional<Size>& lastClient) {
    if ((mPending || mWatchDeadline != 0) && lastClient) RecordPendingEditorSize(*lastClient);
    SaveWindowState(true);
    mWatchDeadline = 0;
}

} // namespace hlv
