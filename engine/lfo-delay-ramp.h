// LfoDelayRamp: per-voice gain 0..1 on LFO1 that holds it at 0 for the "LFO Delay" time after a
// note-on and then fades it in linearly over 450 ms. Delay in ms (0..10000).
#pragma once

#include <atomic>
#include <cstdint>

namespace hlv {

// Threads: SetDelay may run on any thread (the engine broadcasts "LFO Delay" from the thread that
// reports it); it stores a relaxed atomic and bumps a generation, and the audio thread re-derives
// the sample counts when it sees a new generation (at Restart, and in Tick while fading).
// Prepare, Restart, Reset and Tick run on the audio thread or while it is stopped.
class LfoDelayRamp {
  public:
    static constexpr double kDefaultRate = 48000.0;
    static constexpr double kMaxDelayMs = 10000.0;
    static constexpr double kFadeSeconds = 0.45;

    LfoDelayRamp();

    // rate in Hz (<= 0 means 48000); level 1, counter 0.
    void Prepare(double rate);
    void SetDelay(double ms); // clamped 0..10000
    double Delay() const { return mDelayMs.load(std::memory_order_relaxed); }
    // At every note-on: with a delay the level drops to 0 for the delay, then fades in.
    void Restart();
    void Reset();

    double Tick() {
        if (mLevel >= 1.0) return 1.0;
        const std::uint32_t generation = mGeneration.load(std::memory_order_acquire);
        if (generation != mAppliedGeneration) ApplyDelay(generation);
        if (mCounter > 0.0) {
            mCounter -= 1.0;
            return mLevel;
        }
        mLevel += mFadeIncrement;
        if (mLevel > 1.0) mLevel = 1.0;
        return mLevel;
    }

    double Level() const { return mLevel; }
    double DelaySamples() const { return mDelaySamples; }
    double FadeIncrement() const { return mFadeIncrement; }

  private:
    friend class VoiceLanes; // the voice lane kernels run this ramp's state in lanes

    void ApplyDelay(std::uint32_t generation);

    double mSampleRate = kDefaultRate;
    std::atomic<double> mDelayMs{0.0};         // 0..10000
    double mDelaySamples = 0.0;                // fs x ms / 1000
    double mFadeIncrement = 1.0;               // 1 / (0.45 fs), or 1 without a delay
    double mCounter = 0.0;                     // samples left in the delay
    double mLevel = 1.0;                       // 0..1
    std::atomic<std::uint32_t> mGeneration{0}; // bumped by every SetDelay
    std::uint32_t mAppliedGeneration = 0;
};

} // namespace hlv
