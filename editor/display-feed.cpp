// DisplayFeed; see display-feed.h.
#include "editor/display-feed.h"

#include "kit/plugin-base.h"

#include <algorithm>
#include <cmath>

namespace hlv {

// A meter keeps the higher of its stored and new level only within a frame, or across a held one;
// the first tick after a sent frame starts over. For example, ticks at -3 and -6 dB send -3, and
// the next frame starts again from its own first tick.
bool DisplayFeed::Tick(const std::array<double, kValueCount>& values) {
    // Meters keep the highest level since the last frame; the other values their newest.
    for (std::size_t i = 0; i < values.size(); ++i) {
        const bool meter = i < static_cast<std::size_t>(kMeterCount);
        mLatest[i] = meter && (mTicks > 0 || mHeld) ? std::max(mLatest[i], values[i]) : values[i];
    }
    mHaveValues = true;
    // With kTicksPerFrame at 2, odd ticks return false. Even ticks reset the count even while
    // hidden, so a hidden page still drops the meters' old peaks.
    if (++mTicks < kTicksPerFrame) return false;
    mTicks = 0;
    return mVisible;
}

std::string DisplayFeed::TakeScript() {
    mHeld = false;
    std::string script;
    if (!mHaveValues) return script;
    for (std::size_t i = 0; i < mLatest.size(); ++i) {
        const bool meter = i < static_cast<std::size_t>(kMeterCount);
        // A meter is compared by number with the level last sent, not by call text. For example,
        // after -12.00, -12.03 is skipped. Before its first send nothing is skipped.
        if (meter && !mSent[i].empty() && std::abs(mLatest[i] - mSentValue[i]) < kMeterStepDb) continue;
        std::string call = kit::ControlValueScript(static_cast<int>(i), mLatest[i]);
        if (call == mSent[i]) continue;
        if (!script.empty()) script += ';';
        script += call;
        mSent[i] = std::move(call);
        mSentValue[i] = mLatest[i];
    }
    return script;
}

bool DisplayFeed::SetVisible(bool visible) {
    // True only on a hidden-to-visible change. A repeated visible report returns false.
    const bool shown = visible && !mVisible;
    mVisible = visible;
    return shown;
}

void DisplayFeed::Forget() {
    // mSentValue stays, but an empty mSent skips both the meter step check and the call
    // comparison, so every value goes.
    for (std::string& sent : mSent) sent.clear();
}

} // namespace hlv
