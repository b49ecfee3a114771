// ScopeFrameFilter; see scope-frame-filter.h.
#include "engine/scope-frame-filter.h"

#include <algorithm>
#include <cstring>

namespace hlv {

bool ScopeFrameFilter::SamePicture(const ScopeFrameHeader& h, const float* points, std::int64_t samples) const {
    const ScopeFrameHeader& l = mLast;
    if (h.kind != l.kind || h.source != l.source || h.status != l.status || h.points != l.points ||
        h.cycles != l.cycles || h.progress != l.progress || h.releaseAt != l.releaseAt || h.sampleRate != l.sampleRate)
        return false;
    if (samples == mLastSamples) return true;
    if (h.frequency != l.frequency || h.windowSeconds != l.windowSeconds) return false;
    if (h.peak <= kSilentPeak && l.peak <= kSilentPeak) return true;
    // Bit for bit: a point that moved by the least step may still land on another pixel row.
    return std::memcmp(&h.peak, &l.peak, sizeof h.peak) == 0 &&
           std::memcmp(points, mLastPoints->data(), sizeof(Points)) == 0;
}

bool ScopeFrameFilter::Wanted(const ScopeFrameHeader& header, const float* points, std::int64_t samples) {
    if (mRepeats > 0 && SamePicture(header, points, samples)) {
        if (mRepeats >= kPageHistory) return false;
        ++mRepeats;
        return true;
    }
    if (!mLastPoints) mLastPoints = std::make_unique<Points>();
    mLast = header;
    mLastSamples = samples;
    std::copy(points, points + mLastPoints->size(), mLastPoints->begin());
    mRepeats = 1;
    return true;
}

} // namespace hlv
