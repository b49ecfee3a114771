// PitchChorus: two slightly pitch-shifted, delayed copies of the mono input, A on the left
// and B on the right, with sine modulation of the read position, feedback and an
// equal-power mix. Delays in samples, pitch in cents.
#pragma once

#include "dsp/effect-base.h"
#include "dsp/glide.h"
#include "dsp/mod-common.h"
#include "dsp/zeroed-buffer.h"


namespace hlv::dsp {

// One copy: a two-grain delay-line pitch shifter. Two read heads half a grain apart glide
// at the pitch ratio (their delay falls by ratio - 1 samples per sample), jump back to 1024
// samples at the end of their 2048-sample grain, and are crossfaded with half-sine windows.
struct PitchChorusVoice {
    ZeroedBuffer line; // grown by Prepare only
    int write = 0;
    double grainPhase1 = 0.0; // 0..1
    double grainPhase2 = 0.5;
    double grainDelay1 = 0.0; // samples; 1024 after Prepare
    double grainDelay2 = 0.0;
    double ratio = 1.0;     // 2^(cents / 1200)
    double baseDelay = 0.0; // samples
    double headBase1 = 0.0; // the base delay each head took at its grain start
    double headBase2 = 0.0;
    double lfoPhase = 0.0; // radians
    double lastOut = 0.0;  // previous output, the feedback source
    double fbLp = 0.0;     // feedback low-pass state
};

// P0 Pitch A, P1 Pitch B (-50..+50 cents), P2 Delay A, P3 Delay B (0..500 ms), P4 Mod Depth
// (0..2 ms), P5 Mod Rate 0.05..6 Hz, P6 Feedback 0..0.7 (6 kHz low-pass), P7 Mix
// (equal power: sin(mix pi/2) wet, cos(mix pi/2) dry). B's LFO runs half a cycle from A's.
// Mod Depth, Feedback and Mix glide over 10 ms.
class PitchChorus : public EffectBase {
  public:
    static constexpr int kGrainSize = 2048;         // samples
    static constexpr double kGrainRestart = 1024.0; // delay of a head at its grain start
    static constexpr int kDelayHeadroom = 4112;     // line samples kept beyond the base delay
    static constexpr int kLinePadding = 4160;       // line samples beyond 2 ms + 500 ms

    PitchChorus() { Recompute(false); }

    void Prepare(double sampleRate) override;
    void Reset() override;
    void SetParam(int index, double value) override;
    void Process(double& left, double& right) override;

  private:
    enum Glided : std::size_t {
        kModDepthSamples, // modDepth * 2 ms * fs
        kFeedbackNow,
        kWetGain, // sin(mix pi / 2)
        kDryGain, // cos(mix pi / 2)
        kGlided
    };

    // Takes the settings; `glide` false sets everything at once (Prepare, before a sample ran).
    void Recompute(bool glide);
    double RunVoice(PitchChorusVoice& voice, double x, double mod) const;
    double BaseDelayFor(const PitchChorusVoice& voice, double delayMs) const;

    mod::Setting<double> mPitchCentsA{9.0};
    mod::Setting<double> mPitchCentsB{-9.0};
    mod::Setting<double> mDelayMsA{0.0};
    mod::Setting<double> mDelayMsB{25.0};
    mod::Setting<double> mModDepth{0.0}; // 0..1
    mod::Setting<double> mModRateHz{0.5};
    mod::Setting<double> mFeedback{0.0}; // 0..0.7
    mod::Setting<double> mMix{0.5};      // 0..1
    mod::SettingsGeneration mGeneration;

    double mRate = mod::kDefaultRate;
    // Derived on the audio thread from the settings, the rate and the line lengths.
    double mLfoIncrement = 0.0; // 2 pi modRate / fs
    double mFbLpCoeff = 0.0;    // 1 - exp(-2 pi 6000 / fs)
    GlideSet<kGlided> mGlide;
    bool mStarted = false; // a sample has run since Prepare or Reset: settings glide

    PitchChorusVoice mVoiceA;
    PitchChorusVoice mVoiceB;
};

} // namespace hlv::dsp
