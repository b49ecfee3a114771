// Flanger: a modulated delay per channel around a "Manual" delay, swept exponentially by a
// triangle LFO, with filtered, saturated feedback, an inverting colour and through-zero mode.
#pragma once

#include "dsp/effect-base.h"
#include "dsp/glide.h"
#include "dsp/mod-common.h"
#include "dsp/zeroed-buffer.h"

#include <array>

namespace hlv::dsp {

// Delay d = manual * 2^(depth * tri) samples, clamped to 2..16380, read with Catmull-Rom.
// The wet sum is (polarity * tap + reference) / 2, where the reference is the dry input, or
// with TZF a fixed tap at the manual delay (so tap and reference cross at tri = 0).
// Feedback: 100 Hz high-pass, 9 kHz low-pass, FastTanh, times polarity into the line.
// P0 Rate 0.05..8 Hz, P1 Depth 0..2 octaves each way, P2 Feedback 0..0.97, P3 Manual
// 0.5..12 ms, P4 Stereo, P5 Mix, P6 Color ("Normal", "Inv"), P7 TZF ("Off", "On").
// Depth, feedback, mix, colour and TZF glide over 10 ms (colour through 0, TZF as a blend of
// the two references), Manual over 30 ms; a Stereo switch glides the right sweep to its new
// phase, so no control makes the read position or a gain jump.
class Flanger : public EffectBase {
  public:
    static constexpr int kLineSize = 16384;  // samples per line
    static constexpr double kMinDelay = 2.0; // samples, room for the four-point read
    static constexpr double kMaxDelay = 16380.0;
    static constexpr double kDefaultRateHz = 0.3; // until Rate is set

    Flanger() {
        Recompute(false);
        Reset();
    }

    void Prepare(double sampleRate) override;
    void Reset() override;
    void SetParam(int index, double value) override;
    void Process(double& left, double& right) override;

  private:
    enum Glided : std::size_t {
        kDepthNow,
        kFeedbackNow,
        kMixNow,
        kPolarityNow,    // +1 .. -1
        kThroughZeroNow, // 0 dry reference .. 1 fixed tap
        kRightOffset,    // added to the right triangle after a Stereo switch, gliding to 0
        kGlided
    };

    // Takes the settings; `glide` false sets everything at once (Prepare, before a sample ran).
    void Recompute(bool glide);

    mod::Setting<double> mRateHz{kDefaultRateHz};
    mod::Setting<double> mDepth{0.0};    // octaves, 0..2
    mod::Setting<double> mFeedback{0.0}; // 0..0.97
    mod::Setting<double> mManualMs{2.0}; // 0.5..12
    mod::Setting<bool> mStereo{false};
    mod::Setting<double> mMix{0.0};      // 0..1
    mod::Setting<double> mPolarity{1.0}; // +1 "Normal", -1 "Inv"
    mod::Setting<bool> mThroughZero{false};
    mod::SettingsGeneration mGeneration;

    double mRate = mod::kDefaultRate;
    double mHpCoeff = 0.0; // exp(-2 pi 100 / fs)
    double mLpCoeff = 0.0; // 1 - exp(-2 pi 9000 / fs)
    // Derived on the audio thread from the settings and the rate.
    double mLfoIncrement = 0.0; // radians per sample
    GlideSet<kGlided> mGlide;
    GlideSet<1> mManualSamples; // manualMs * 0.001 * fs
    bool mStereoNow = false;    // the stereo state the right LFO phase follows
    bool mStarted = false;      // a sample has run since Prepare or Reset: settings glide

    double mLfoPhaseL = 0.0; // radians
    double mLfoPhaseR = 0.0;
    double mLastOutL = 0.0;
    double mLastOutR = 0.0;
    std::array<ZeroedLine<kLineSize>, 2> mLines;
    int mWrite = 0; // shared by both lines
    std::array<mod::FeedbackPath, 2> mFeedbackPaths{};
};

} // namespace hlv::dsp
