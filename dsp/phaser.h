// Phaser: 2, 3, 4 or 6 second-order all-pass sections per channel swept exponentially
// around a centre frequency by a triangle LFO, with filtered, saturated feedback.
#pragma once

#include "dsp/effect-base.h"
#include "dsp/glide.h"
#include "dsp/mod-common.h"

#include <array>

namespace hlv::dsp {

// Section: y = a x + b x1 + x2 - b y1 - a y2 with alpha = sin(w) / (2 sharpness),
// a = (1 - alpha) / (1 + alpha), b = -(1 + a) cos(w); phase -pi at w, so N sections give N
// notches against the dry signal. f = centre * 2^(3 depth tri), clamped to 20 Hz..0.45 fs.
// Feedback: 140 Hz high-pass, 9 kHz low-pass, FastTanh. Stereo puts the right LFO pi behind.
// P0 Rate 0.05..10 Hz, P1 Depth 0..1 (+-3 octaves), P2 Feedback 0..0.97, P3 Stages
// ("4", "6", "8", "12"), P4 Center 200..4000 Hz, P5 Stereo, P6 Mix, P7 Sharp 0.5..4.
// Depth, feedback, centre (in octaves), mix and sharpness glide over 10 ms; a Stages change
// crossfades the outputs of the two cascade lengths, and a Stereo switch glides the right
// sweep to its new phase, so no control makes the sections' coefficients jump.
class Phaser : public EffectBase {
  public:
    static constexpr int kMaxSections = 6;
    static constexpr double kMinSweepHz = 20.0;
    static constexpr double kMaxSweepFraction = 0.45; // of the sample rate
    static constexpr double kDefaultRateHz = 0.4;     // until Rate is set

    Phaser() {
        Recompute(false);
        Reset();
    }

    void Prepare(double sampleRate) override;
    void Reset() override;
    void SetParam(int index, double value) override;
    void Process(double& left, double& right) override;

    // Section frequency in Hz for an LFO triangle value tri in -1..1.
    static double SweepFrequency(double centerHz, double depth, double tri, double sampleRate);

  private:
    struct Section {
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    };
    using Cascade = std::array<Section, kMaxSections>;

    // Values that glide; the centre as log2 Hz.
    enum Glided : std::size_t {
        kDepthNow,
        kFeedbackNow,
        kLogCenterNow,
        kMixNow,
        kHalfOverSharpnessNow,
        kRightOffset, // added to the right triangle after a Stereo switch, gliding to 0
        kGlided
    };

    // Takes the settings; `glide` false sets everything at once (Prepare).
    void Recompute(bool glide);
    // Sections the cascades run this sample; sections joining start from silence.
    void UpdateRunningSections();
    // kBlending: Stages crossfades, so the outputs of the cascade lengths are mixed.
    template <bool kBlending> double RunCascade(Cascade& cascade, double x, double tri) const;

    mod::Setting<double> mRateHz{kDefaultRateHz};
    mod::Setting<double> mDepth{0.5};      // 0..1
    mod::Setting<double> mFeedback{0.0};   // 0..0.97
    mod::Setting<int> mSections{2};        // 2, 3, 4 or 6
    mod::Setting<double> mCenterHz{700.0}; // 200..4000
    mod::Setting<bool> mStereo{false};
    mod::Setting<double> mMix{0.0};       // 0..1
    mod::Setting<double> mSharpness{0.5}; // 0.5..4
    mod::SettingsGeneration mGeneration;

    double mRate = mod::kDefaultRate;
    double mHpCoeff = 0.0; // exp(-2 pi 140 / fs)
    double mLpCoeff = 0.0; // 1 - exp(-2 pi 9000 / fs)
    // Derived on the audio thread from the settings and the rate.
    double mLfoIncrement = 0.0; // radians per sample
    // depth, feedback, log2 centre Hz, mix, 1 / (2 sharpness), offset of the right triangle
    GlideSet<kGlided> mGlide;
    ChoiceBlend<4> mStages;  // index into {2, 3, 4, 6} sections
    int mRunSections = 2;    // sections run last sample
    bool mStereoNow = false; // the stereo state the right LFO phase follows
    bool mStarted = false;   // a sample has run since Prepare or Reset: settings glide

    double mLfoPhaseL = 0.0; // radians
    double mLfoPhaseR = 0.0;
    double mLastOutL = 0.0;
    double mLastOutR = 0.0;
    std::array<Cascade, 2> mCascades{};
    std::array<mod::FeedbackPath, 2> mFeedbackPaths{};
};

} // namespace hlv::dsp
