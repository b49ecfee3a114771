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

namespace {

// One side of a kept size, an integer of the file, within `least`..100000. A huge one (past 64
// bits JSON reads it as a float, and 18446744073709551615 is no signed 64-bit number) means as
// large as the screen allows, never wrapped to a small or negative one.
int KeptSide(const nlohmann::json& v, int least) {
    if (v.is_number_unsigned())
        return static_cast<int>(std::clamp<std::uint64_t>(v.get<std::uint64_t>(), least, kEditorMaxSize));
    if (v.is_number_integer())
        return static_cast<int>(std::clamp<std::int64_t>(v.get<std::int64_t>(), least, kEditorMaxSize));
    return v.get<double>() > 0.0 ? kEditorMaxSize : least;
}

// A number JSON reads as a float only because no 64-bit integer holds it.
bool HugeInteger(const nlohmann::json& v) {
    if (!v.is_number_float()) return false;
    const double d = v.get<double>();
    return std::isfinite(d) && std::fabs(d) >= 9.2e18 && d == std::floor(d);
}

} // namespace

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
    const auto integer = [](const nlohmann::json& v) { return v.is_number_integer() || HugeInteger(v); };
    if (w == json.end() || h == json.end() || !integer(*w) || !integer(*h)) {
        HLV_LOG("WindowState: missing/invalid size keys, using default");
        return false;
    }
    const Size size{KeptSide(*w, kEditorMinWidth), KeptSide(*h, kEditorMinHeight)};
    mSavedSize = size;
    mWantedSize = size;
    // A size kept on a larger screen, or by a version that kept any size, fits this one; the
    // file keeps what it says until the user chooses another size.
    mEditorSize = size;
    kit::ClampToLimits(mEditorSize.first, mEditorSize.second, kit::WithinScreen(kKeptEditorLimits, screen));
    HLV_LOG("WindowState: seeded new-instance editor size %dx%d", mEditorSize.first, mEditorSize.second);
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
