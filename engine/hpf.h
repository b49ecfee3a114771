// Hpf: the voice's one-pole high-pass in front of the ladder filter. Cutoff in Hz.
#pragma once

#include <atomic>
#include <cstdint>

namespace hlv {

// y[n] = R (x[n] + y[n-1] - x[n-1]) with R = exp(-2 pi fc / fs): a DC-blocking one-pole
// high-pass whose -3 dB point sits near fc for fc well below Nyquist. Stable for every
// cutoff because 0 < R < 1.
//
// Threads: SetCutoff may run on any thread (the engine broadcasts the "HPF" setting from the
// thread that reports it). It stores the cutoff as a relaxed atomic and bumps a generation;
// Process, on the audio thread, recomputes R when it sees a new generation.
class Hpf {
  public:
    static constexpr double kDefaultRate = 48000.0;
    static constexpr double kDefaultCutoff = 20.0;  // Hz
    static constexpr double kMinCutoff = 1.0;       // Hz
    static constexpr double kMaxCutoffRatio = 0.49; // of the sample rate

    Hpf();

    // rate in Hz (<= 0 means 48000); clears the state. Not concurrent with Process.
    void Prepare(double rate);
    // hz below 1 becomes 1, above 0.49 x rate becomes 0.49 x rate. Any thread.
    void SetCutoff(double hz);
    double Cutoff() const { return mCutoff.load(std::memory_order_relaxed); }
    double Coefficient() const { return mR; } // R, audio thread

    double Process(double x) {
        const std::uint32_t generation = mGeneration.load(std::memory_order_acquire);
        if (generation != mAppliedGeneration) ApplyCutoff(generation);
        const double y = (x + mPrevOutput - mPrevInput) * mR;
        mPrevInput = x;
        mPrevOutput = y;
        return y;
    }

    void Reset();

  private:
    friend class VoiceLanes; // the voice lane kernels run this filter's state in lanes

    void ApplyCutoff(std::uint32_t generation);

    std::atomic<double> mSampleRate{kDefaultRate};
    std::atomic<double> mCutoff{kDefaultCutoff}; // Hz, within [1, 0.49 fs]
    std::atomic<std::uint32_t> mGeneration{0};   // bumped by every SetCutoff
    std::uint32_t mAppliedGeneration = 0;        // last generation Process has applied
    double mR = 0.0;                             // exp(-2 pi cutoff / fs)
    double mPrevInput = 0.0;
    double mPrevOutput = 0.0;
};

} // namespace hlv
