// ScopeFrameFilter; see scope-frame-filter.h.
#include "engine/scope-frame-filter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace hlv {

namespace {
// What the read-out writes of a locked frame, as the page rounds it: the note and cents, the
// hertz (hundredths below 100 Hz, tenths below 1 kHz, then tens) and the peak in tenths of a
// decibel.
struct LockedReadout {
    long long semitone = 0, cents = 0, hz = 0, peakTenths = 0;
    bool operator==(const LockedReadout&) const = default;
};

LockedReadout ReadoutOf(const ScopeFrameHeader& h) {
    LockedReadout r;
    const double f = std::round(static_cast<double>(h.frequency) * 100.0) / 100.0;
    if (f > 0.0) {
        const double n = 69.0 + 12.0 * std::log2(f / 440.0);
        r.semitone = std::llround(n);
        r.cents = std::llround((n - static_cast<double>(r.semitone)) * 100.0);
    }
    r.hz = f >= 1000.0 ? std::llround(f / 10.0) : f >= 100.0 ? std::llround(f * 10.0) : std::llround(f * 100.0);
    const double peak = std::round(static_cast<double>(h.peak) * 1000.0) / 1000.0;
    r.peakTenths = peak > 1e-6 ? std::llround(200.0 * std::log10(peak)) : std::numeric_limits<long long>::min();
    return r;
}
} // namespace

bool ScopeFrameFilter::SamePicture(const ScopeFrameHeader& h, const float* points, std::int64_t samples) const {
    const ScopeFrameHeader& l = mLast;
    if (h.kind != l.kind || h.source != l.source || h.status != l.status || h.points != l.points ||
        h.cycles != l.cycles || h.progress != l.progress || h.releaseAt != l.releaseAt || h.sampleRate != l.sampleRate)
        return false;
    if (samples == mLastSamples) return true;
    if (h.kind == 0 && h.status == ScopeStatus::kLocked) return LockedTraceAlike(h, points);
    if (h.frequency != l.frequency || h.windowSeconds != l.windowSeconds) return false;
    if (h.peak <= kSilentPeak && l.peak <= kSilentPeak) return true;
    // Bit for bit: a point that moved by the least step may still land on another pixel row.
    return std::memcmp(&h.peak, &l.peak, sizeof h.peak) == 0 &&
           std::memcmp(points, mLastPoints->data(), sizeof(Points)) == 0;
}

bool ScopeFrameFilter::LockedTraceAlike(const ScopeFrameHeader& h, const float* points) const {
    const ScopeFrameHeader& l = mLast;
    const bool silent = h.peak <= kSilentPeak;
    if (silent != (l.peak <= kSilentPeak)) return false;
    if (silent) return true;
    const float tolerance = kTolerance * std::max({h.peak, l.peak, kScaleFloor});
    // Written so that a NaN counts as a change.
    if (!(std::fabs(h.peak - l.peak) <= tolerance)) return false;
    // The last trace ran from each point's neighbours through it: a point anywhere on that span
    // (a steep edge a fraction of a point later) lies on the line already drawn.
    constexpr int n = ScopeFrameBuilder::kPoints;
    for (int half = 0; half < 2; ++half) {
        const float* was = mLastPoints->data() + half * n;
        const float* now = points + half * n;
        for (int k = 0; k < n; ++k) {
            float lo = was[k];
            float hi = was[k];
            if (k > 0) {
                lo = std::min(lo, was[k - 1]);
                hi = std::max(hi, was[k - 1]);
            }
            if (k + 1 < n) {
                lo = std::min(lo, was[k + 1]);
                hi = std::max(hi, was[k + 1]);
            }
            if (!(now[k] >= lo - tolerance && now[k] <= hi + tolerance)) return false;
        }
    }
    return true;
}

bool ScopeFrameFilter::Wanted(const ScopeFrameHeader& header, const float* points, std::int64_t samples) {
    if (mRepeats > 0 && SamePicture(header, points, samples)) {
        // A locked trace that stays as drawn may still read differently: it goes for the read-out,
        // as one more frame of the same picture in the page's history.
        const bool newReadout = header.status == ScopeStatus::kLocked && samples != mLastSamples &&
                                !(ReadoutOf(header) == ReadoutOf(mReadout));
        if (newReadout) mReadout = header;
        if (mRepeats >= kPageHistory) return newReadout;
        ++mRepeats;
        return true;
    }
    if (!mLastPoints) mLastPoints = std::make_unique<Points>();
    mLast = header;
    mReadout = header;
    mLastSamples = samples;
    std::copy(points, points + mLastPoints->size(), mLastPoints->begin());
    mRepeats = 1;
    return true;
}

} // namespace hlv
