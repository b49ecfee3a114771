// DigitalChorus: up to four modulated voices per channel with detuned sine LFOs and a
// filtered, saturated feedback path. Stereo in place; delays in samples, rates in Hz.
#pragma once

#include "dsp/effect-base.h"
#include "dsp/glide.h"
#include "dsp/mod-common.h"
#include "dsp/zeroed-buffer.h"

#include <array>

namespace hlv::dsp {

// Voice k reads the left line at baseDelay + (sin + 1) * depth / 2 and the right line at the
// opposite LFO phase. baseDelay = min(4096, 7 ms). With n >= 2 voices the rates spread
// evenly over +-5 % * detune, the wet sum is scaled by 1/sqrt(n) and the feedback by 1/n.
// Feedback: 100 Hz high-pass, 9 kHz low-pass, FastTanh, added to the line input.
// P0 Rate 0.05..6 Hz, P1 Depth 0..15 ms, P2 Width 0..2, P3 Feedback 0..0.7, P4 Mix,
// P5 Voices 1..4, P6 Detune 0..1. Width, feedback, mix, the voice scales and each voice's
// share glide over 10 ms (a voice leaving or joining fades; one joining starts at voice 0's
// phase plus its share of the spread, as Reset spreads them), Depth over 30 ms.
class DigitalChorus : public EffectBase {
  public:
    static constexpr int kLineSize = 8192; // samples per line
    static constexpr int kMaxVoices = 4;
    static constexpr double kMaxBaseDelay = 4096.0; // samples
    static constexpr double kDetuneSpread = 0.05;   // +-5 % rate spread at detune 1

    DigitalChorus() {
        Recompute(false);
        Reset();
    }

    void Prepare(double sampleRate) override;
    void Reset() override;
    void SetParam(int index, double value) override;
    void Process(double& left, double& right) override;

  private:
    struct FeedbackFilter {
        double prev = 0.0; // previous input
        double hp = 0.0;   // high-pass state
        double lp = 0.0;   // low-pass state
    };

    enum Glided : std::size_t {
        kWidthNow,
        kFeedbackNow,
        kMixNow,
        kWetScale,      // 1 / sqrt(voices) with 2 or more voices
        kFeedbackScale, // 1 / voices with 2 or more voices
        kVoiceShare,    // kVoiceShare + k: 1 while voice k sounds, else 0
        kGlided = kVoiceShare + kMaxVoices
    };

    // Takes the settings; `glide` false sets everything at once (Prepare, before a sample ran).
    void Recompute(bool glide);
    double Filter(FeedbackFilter& f, double x) const;
    // The voices' taps summed; kGliding: weighted by their shares while the voice count glides.
    template <bool kGliding> void SumVoices(double depth, double& sumL, double& sumR);

    mod::Setting<double> mRateHz{0.5};
    mod::Setting<double> mDepthS{200.0 / mod::kDefaultRate}; // seconds (200 samples at 48 kHz)
    mod::Setting<double> mWidth{1.0};                        // 0..2
    mod::Setting<double> mFeedback{0.0};                     // 0..0.7
    mod::Setting<double> mMix{0.0};                          // 0..1
    mod::Setting<int> mVoices{2};                            // 1..4
    mod::Setting<double> mDetune{0.3};                       // 0..1
    mod::SettingsGeneration mGeneration;

    double mRate = mod::kDefaultRate;
    double mBaseDelay = 0.0; // samples
    double mHpCoeff = 0.0;   // exp(-2 pi 100 / fs)
    double mLpCoeff = 0.0;   // 1 - exp(-2 pi 9000 / fs)
    // Derived on the audio thread from the settings and the rate.
    std::array<double, kMaxVoices> mIncrements{}; // radians per sample
    GlideSet<1> mDepth;                           // samples, min(max(8192 - baseDelay - 4, 0), depth * fs)
    GlideSet<kGlided> mGlide;
    int mVoicesNow = 2;
    int mVoicesRun = 2;    // voices read this sample: the sounding ones and those fading out
    bool mStarted = false; // a sample has run since Prepare or Reset: settings glide

    std::array<double, kMaxVoices> mPhases{}; // radians
    std::array<ZeroedLine<kLineSize>, 2> mLines;
    int mWrite = 0; // shared by both lines
    std::array<FeedbackFilter, 2> mFilters{};
};

} // namespace hlv::dsp
