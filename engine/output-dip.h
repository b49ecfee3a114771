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
        std::uint64_t state = mState.load(std::memory_order_acquire);
        for (;;) {
            const std::int32_t remaining = RemainingOf(state);
            const std::int32_t fade = FadeOf(LengthOf(state));
            if (n <= remaining && remaining > fade) return;
            if (mState.compare_exchange_weak(state, Pack(n, n), std::memory_order_acq_rel)) return;
        }
    }

    // Audio thread: the gain for this sample, advancing the dip by one sample. A dip that
    // restarts while the gain is below 1 fades out from where the gain is, never jumping up.
    double NextGain() {
        std::uint64_t state = mState.load(std::memory_order_acquire);
        for (;;) {
            const std::int32_t len = LengthOf(state);
            const std::int32_t r = RemainingOf(state);
            if (r <= 0 || len <= 0) return mLastGain = 1.0;
            const double d = GainAt(len, r, mLastGain);
            if (mState.compare_exchange_weak(state, Pack(len, r - 1), std::memory_order_acq_rel))
                return mLastGain = d;
        }
    }

    // Audio stopped (a processor reset): no dip pending, the next one starts from full level.
    void Clear() {
        mState.store(0, std::memory_order_release);
        mLastGain = 1.0;
    }
    // Audio thread: true when the next sample's gain is 0 (the silent middle, or the first
    // sample of the fade-in), so what changes now is not heard.
    bool SilentNext() const {
        const std::uint64_t state = mState.load(std::memory_order_acquire);
        const std::int32_t len = LengthOf(state);
        const std::int32_t r = RemainingOf(state);
        return r > 0 && len > 0 && GainAt(len, r, mLastGain) == 0.0;
    }
    // Any thread: true while a dip is armed and has not yet faded out, so a change made now
    // would be heard on the way down; it waits for the silence instead.
    bool BeforeSilence() const {
        const std::uint64_t state = mState.load(std::memory_order_acquire);
        const std::int32_t len = LengthOf(state);
        const std::int32_t r = RemainingOf(state);
        return r > 0 && len > 0 && len - r < FadeOf(len);
    }
    // Audio thread: the gain the last sample had.
    double LastGain() const { return mLastGain; }

    std::int32_t Remaining() const { return RemainingOf(mState.load(std::memory_order_acquire)); }
    std::int32_t Length() const { return LengthOf(mState.load(std::memory_order_acquire)); }

private:
    // Length and remaining count change together in one word, so no thread ever sees the
    // length of one request with the count of another.
    static std::uint64_t Pack(std::int32_t length, std::int32_t remaining) {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(length)) << 32) |
               static_cast<std::uint32_t>(remaining);
    }
    static std::int32_t LengthOf(std::uint64_t state) { return static_cast<std::int32_t>(state >> 32); }
    static std::int32_t RemainingOf(std::uint64_t state) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(state));
    }
    static std::int32_t FadeOf(std::int32_t length) { return std::max<std::int32_t>(1, length / 4); }
    // The gain of the sample with `remaining` left of a dip of `length`; the fade-out never
    // rises above the gain the previous sample had.
    static double GainAt(std::int32_t length, std::int32_t remaining, double lastGain) {
        const std::int32_t elapsed = length - remaining;
        const std::int32_t fade = FadeOf(length);
        if (elapsed < fade) return std::min(1.0 - static_cast<double>(elapsed) / fade, lastGain);
        if (elapsed >= length - fade) return 1.0 - static_cast<double>(remaining) / fade;
        return 0.0;
    }

    std::atomic<std::uint64_t> mState{0}; // length << 32 | remaining
    double mLastGain = 1.0;               // audio thread: the gain of the previous sample
};

} // namespace hlv
