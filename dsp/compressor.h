// Stereo-linked peak compressor: threshold -60..0 dB, ratio 1..20, soft knee 0..24 dB,
// attack 0.1..200 ms, release 5..1000 ms, automatic make-up gain (half the reduction at
// 0 dBFS, at most 18 dB), four characters and a dry/wet mix.
#pragma once

#include "dsp/effect-base.h"
#include "dsp/glide.h"
#include "dsp/mod-common.h"

#include <atomic>

namespace hlv::dsp {

enum class CompressorMode : int {
    kClean = 0,
    kOpto = 1,   // release slows with sustained reduction (program-dependent)
    kFet = 2,    // biased soft clip after the gain
    kVariMu = 3, // knee widened by 12 dB and a gentle symmetric saturation
};

// Gain computer in dB on the louder channel's peak; one-pole attack/release envelope of the
// reduction. Opto adds a second envelope whose release moves between 5x and 15x the release
// time as a slow (1 s rise, 3 s fall) program level grows. Threshold, ratio, knee and mix
// glide over 10 ms, so the make-up gain never jumps; a Mode change crossfades the characters
// (each one's share of the reduction and of the output curve glides).
class Compressor : public EffectBase {
  public:
    static constexpr double kMaxMakeupDb = 18.0;
    static constexpr double kVariMuExtraKneeDb = 12.0;

    Compressor();

    void Prepare(double sampleRate) override;
    void Reset() override;
    void SetParam(int index, double value) override;
    void Process(double& left, double& right) override;

    // Make-up gain in dB for the current threshold and ratio.
    double MakeupDb() const;

  private:
    enum Glided : std::size_t {
        kThresholdNow, // dB
        kSlopeNow,
        kKneeNow, // dB, without the Vari-Mu widening
        kMixNow,
        kOptoShare, // 0..1: each character's share while Mode glides
        kFetShare,
        kVariMuShare,
        kGlided
    };

    void UpdateCoefficients();
    // Takes the settings; `glide` false sets them at once (Prepare, before a sample ran).
    void TakeSettings(bool glide);

    // Settings.
    std::atomic<double> mThresholdDb{-12.0};
    std::atomic<double> mSlope{0.75}; // 1 - 1/ratio, ratio 4
    std::atomic<double> mKneeDb{6.0};
    std::atomic<int> mMode{0};
    std::atomic<double> mAttackMs{10.0};
    std::atomic<double> mReleaseMs{100.0};
    std::atomic<double> mMix{1.0};
    double mSampleRate = 48000.0;

    // One-pole coefficients exp(-1 / n) for n samples (at least 1).
    std::atomic<double> mAttackCoeff{0.0};
    std::atomic<double> mReleaseCoeff{0.0};
    std::atomic<double> mOptoFastCoeff{0.0}; // 5 x release
    std::atomic<double> mOptoSlowCoeff{0.0}; // 15 x release
    double mProgramRiseCoeff = 0.0;          // 1 s
    double mProgramFallCoeff = 0.0;          // 3 s
    std::atomic<bool> mResetRequested{false};
    mod::SettingsGeneration mGeneration; // bumped by every glided setting

    // Audio-thread state.
    GlideSet<kGlided> mGlide;
    bool mStarted = false;      // a sample has run since Prepare or Reset: settings glide
    double mReductionEnv = 0.0; // dB of gain reduction
    double mOptoEnv = 0.0;      // dB
    double mProgramLevel = 0.0; // 0..1
};

} // namespace hlv::dsp
