// Plate reverb algorithm: the figure-eight tank of Dattorro's plate reverberator ("Effect
// Design, Part 1", JAES 1997): four input all-passes, two halves of modulated all-pass,
// delay, damping, all-pass, delay, cross-fed; seven output taps per side. Lengths are given
// at the reference rate 29761 Hz and scaled to the running rate. The decay, damping and input
// gains glide to new settings over 10 ms.
#pragma once

#include "dsp/effect-base.h"
#include "dsp/glide.h"
#include "dsp/reverb-line.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace hlv::dsp {

// The decay multiplier sits twice in each half of the tank (before the second all-pass and
// on the cross-feed), so it is applied four times per full loop of 0.7254 s: once per
// 0.18135 s on average. feedbackGain = 10^(-3 x 0.18135 / decay), clamped to 0.05..0.95,
// makes the tail fall 60 dB in the decay time. Damping: one-pole low-pass per half at
// fc = 200 x 80^(1 - amount) Hz; a 0.7 Hz sine moves the two modulated all-passes by
// +-8 reference samples in opposite phase.
class PlateCore : public ReverbCore {
  public:
    static constexpr double kReferenceRate = 29761.0;

    PlateCore();

    void Prepare(double sampleRate) override;
    void Reset() override;
    void SetDecay(double seconds) override;
    void SetDamping(double amount) override;
    void SetDiffusion(double amount) override;
    void Process(double monoIn, double* outLeft, double* outRight) override;

    double FeedbackGain() const { return mFeedbackGain.load(std::memory_order_relaxed); }
    double DampingCutoffHz() const;

  private:
    enum Tank { kAp1, kDelay1, kAp2, kDelay2, kAp3, kDelay3, kAp4, kDelay4, kTankLines };
    // Feedback gain, damping coefficient, then the four input all-pass gains.
    static constexpr std::size_t kGlided = 2 + 4;
    GlideSet<kGlided>::Values Settings() const;
    void UpdateInputGains();
    void UpdateDamping();
    double ModulatedAllPass(Tank line, double base, double mod, double in, std::uint32_t writes);

    static constexpr std::size_t kInputs = 4;
    static constexpr std::size_t kInputSize = 4096;
    static constexpr std::size_t kTankSize = 65536;
    ZeroedBuffer mMemory{kInputs * kInputSize + kTankLines * kTankSize}; // all the lines below
    std::array<ReverbLine<kInputSize>, kInputs> mInput;
    std::array<ReverbLine<kTankSize>, kTankLines> mTank;
    FreshCount mFresh;
    std::uint32_t mPos = 0; // shared write position

    std::array<std::uint32_t, 4> mInputLen{};  // samples, 1..4092
    std::array<double, kTankLines> mTankLen{}; // samples, 1..65532
    double mExcursion = 8.0;                   // samples
    std::array<std::uint32_t, 7> mTapLeft{};   // samples, 1..65532
    std::array<std::uint32_t, 7> mTapRight{};
    double mLp1 = 0.0;
    double mLp2 = 0.0;
    double mCross2 = 0.0; // previous output of delay 2
    double mCross4 = 0.0; // previous output of delay 4
    double mPhase = 0.0;  // radians, 0.7 Hz
    double mPhaseInc = 0.0;
    double mSampleRate = 48000.0;

    std::atomic<double> mDecaySeconds{3.0};
    std::atomic<double> mFeedbackGain{0.5};
    std::atomic<double> mDiffusion{1.0};
    std::atomic<double> mDamping{-1.0};     // amount 0..1; below 0: never set
    std::atomic<double> mDampingCoeff{0.5}; // one-pole coefficient
    std::array<std::atomic<double>, 4> mInputGain{};
    SettingsGlide<kGlided> mGlide; // what Process uses
};

} // namespace hlv::dsp
