// OutputDip: the transition mute that hides the clicks of patch loads, tone loads and
// effect-type changes: a quarter of the length fades out, the middle is silent, the last
// quarter fades in. Any thread requests it; the audio thread counts it down by
// compare-and-swap so a request that arrives meanwhile is never lost. The effect chain
// switches types at a silent sample of it, so what changes is never heard switching.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace hlv {

class OutputDip {
public:
    // n samples; ignored below 1. A running longer dip is never shortened; a shorter running
    // one restarts at full length, and so does one already fading back in, since what the
    // request hides must happen in a silence still to come.
    void Request(std::int32_t n) {
        if (n < 1) return;
        const std::int32_t remaining = mRemaining.load(std::memory_order_acquire);
        const std::int32_t fade = std::max<std::int32_t>(1, mLength.load(std::memory_order_relaxed) / 4);
        if (n > remaining || remaining <= fade) {
            mLength.store(n, std::memory_order_relaxed);
            mRemaining.store(n, std::memory_order_release);
        }
    }

    // Audio thread: the gain for this sample, advancing the dip by one sample. A dip that
    // restarts while the gain is below 1 fades out from where the gain is, never jumping up.
    double NextGain() {
        std::int32_t r = mRemaining.load(std::memory_order_acquire);
        for (;;) {
            if (r <= 0) return mLastGain = 1.0;
            const std::int32_t len = mLength.load(std::memory_order_relaxed);
            if (len <= 0) {
                mRemaining.store(0, std::memory_order_relaxed);
                return mLastGain = 1.0;
            }
            const std::int32_t elapsed = len - r;
            const std::int32_t fade = std::max<std::int32_t>(1, len / 4);
            double d = 0.0;
            if (elapsed < fade) {
                d = std::min(1.0 - static_cast<double>(elapsed) / fade, mLastGain);
            } else if (elapsed >= len - fade) {
                d = 1.0 - static_cast<double>(r) / fade;
            }
            if (mRemaining.compare_exchange_weak(r, r - 1, std::memory_order_acq_rel)) return mLastGain = d;
        }
    }

    // Audio stopped (a processor reset): no dip pending, the next one starts from full level.
    void Clear() {
        mLength.store(0, std::memory_order_relaxed);
        mRemaining.store(0, std::memory_order_release);
        mLastGain = 1.0;
    }
    // Audio thread: true when the next sample's gain is 0 (the silent middle, or the first
    // sample of the fade-in), so what changes now is not heard.
    bool SilentNext() const {
        const std::int32_t r = mRemaining.load(std::memory_order_acquire);
        const std::int32_t len = mLength.load(std::memory_order_relaxed);
        if (r <= 0 || len <= 0) return false;
        const std::int32_t elapsed = len - r;
        const std::int32_t fade = std::max<std::int32_t>(1, len / 4);
        return elapsed >= fade && elapsed <= len - fade;
    }
    // Audio thread: the gain the last sample had.
    double LastGain() const { return mLastGain; }

    std::int32_t Remaining() const { return mRemaining.load(std::memory_order_acquire); }
    std::int32_t Length() const { return mLength.load(std::memory_order_relaxed); }

private:
    std::atomic<std::int32_t> mLength{0};
    std::atomic<std::int32_t> mRemaining{0};
    double mLastGain = 1.0; // audio thread: the gain of the previous sample
};

} // namespace hlv
