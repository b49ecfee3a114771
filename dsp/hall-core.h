// Hall reverb algorithm: four input all-passes and an eight-line feedback delay network
// (65..165 ms lines, sine-modulated by 3 samples, Hadamard mixing, per-line damping), with
// stereo taps and a gentle 180 Hz low cut. Decay 0.65..78 s before the feedback clamp.
#pragma once

#include "dsp/effect-base.h"
#include "dsp/glide.h"
#include "dsp/reverb-line.h"
#include "dsp/reverb-math.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace hlv::dsp {

// Feedback gain per mean loop (0.113875 s) = 10^(-3 x loop / decay), clamped to 0.3..0.99,
// so the tail falls 60 dB in the decay time. Damping is a one-pole low-pass per line at
// fc = 200 x 80^(1 - amount) Hz times a per-line multiplier (2^(-1/4) .. 2^(1/4)) that keeps
// the lines' colourations apart. All lines advance together from one write position. The
// feedback gain, input gains and damping coefficients glide to new settings over 10 ms.
class HallCore : public ReverbCore {
  public:
    static constexpr int kLines = 8;
    static constexpr int kInputAllPasses = 4;

    HallCore();

    void Prepare(double sampleRate) override;
    void Reset() override;
    void SetDecay(double seconds) override;
    void SetDamping(double amount) override;
    void SetDiffusion(double amount) override;
    void Process(double monoIn, double* outLeft, double* outRight) override;

    double FeedbackGain() const { return mFeedbackGain.load(std::memory_order_relaxed); }
    // Damping cutoff of line 0..7 in Hz at the current rate.
    double DampingCutoffHz(int line) const;

  private:
    // Feedback gain, then the input all-pass gains, then the damping coefficients.
    static constexpr std::size_t kGlided = 1 + kInputAllPasses + kLines;
    GlideSet<kGlided>::Values Settings() const;
    void UpdateDamping();
    void UpdateInputGains();

    static constexpr std::size_t kInputSize = 8192;
    static constexpr std::size_t kLineSize = 32768;
    ZeroedBuffer mMemory{kInputAllPasses * kInputSize + kLines * kLineSize}; // all the lines below
    std::array<ReverbLine<kInputSize>, kInputAllPasses> mInput;
    std::array<ReverbLine<kLineSize>, kLines> mLines;
    FreshCount mFresh;
    std::uint32_t mPos = 0; // shared write position

    std::array<std::uint32_t, kInputAllPasses> mInputLen{};    // samples, 1..8188
    std::array<double, kLines> mLineLen{};                     // samples, 1..32760
    std::array<std::array<double, kLines>, 3> mOutputTapAge{}; // length x 0.6, 0.85, 1.0
    std::array<SineLfo, kLines> mLfo{};                        // start phases k pi/4
    std::array<double, kLines> mDampState{};
    double mLowCutCoeff = 0.0; // 1 - exp(-2 pi 180 / fs)
    double mLowL = 0.0;
    double mLowR = 0.0;
    double mSampleRate = 48000.0;

    std::atomic<double> mDecaySeconds{4.0};
    std::atomic<double> mFeedbackGain{0.7};
    std::atomic<double> mDiffusion{1.0};
    std::atomic<double> mDamping{0.5}; // amount 0..1; coefficients follow the rate
    std::array<std::atomic<double>, kInputAllPasses> mInputGain{};
    std::array<std::atomic<double>, kLines> mDampCoeff{};
    SettingsGlide<kGlided> mGlide; // what Process uses
};

} // namespace hlv::dsp
