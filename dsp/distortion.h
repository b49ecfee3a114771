// Memoryless waveshaper: five curves, drive 0..36 dB, output -24..+12 dB and a dry/wet mix.
#pragma once

#include "dsp/effect-base.h"
#include "dsp/glide.h"
#include "dsp/mod-common.h"

#include <atomic>

namespace hlv::dsp {

enum class DistortionAlgo : int {
    kClip = 0,       // clamp(x, -1, 1)
    kOverdrive = 1,  // tanh(x)
    kWaveshaper = 2, // x / (1 + |x|)
    kTube = 3,       // tanh(1.2 x) above 0, tanh(0.7 x) below: asymmetric, even harmonics
    kTape = 4,       // x / sqrt(1 + x^2)
};

// No signal state; the curves are not band-limited. Drive, output and mix glide over 10 ms
// and an Algo change crossfades the two curves, which is all Prepare and Reset look after.
class Distortion : public EffectBase {
  public:
    static constexpr double kMaxDriveDb = 36.0;
    static constexpr std::size_t kAlgoCount = 5;

    Distortion() { Distortion::Prepare(mod::kDefaultRate); }

    void Prepare(double sampleRate) override;
    void Reset() override;
    void SetParam(int index, double value) override;
    void Process(double& left, double& right) override;

    // The transfer curve of an algorithm, y(x).
    static double Shape(DistortionAlgo algo, double x);

  private:
    enum Glided : std::size_t { kDriveNow, kWetNow, kDryNow, kGlided }; // wet = output x mix

    // Takes the settings; `glide` false sets them at once (Prepare, before a sample ran).
    void TakeSettings(bool glide);

    std::atomic<int> mAlgo{static_cast<int>(DistortionAlgo::kOverdrive)};
    std::atomic<double> mDriveGain{2.0};  // linear, 10^(0..36 dB / 20)
    std::atomic<double> mOutputGain{1.0}; // linear, 10^(-24..+12 dB / 20)
    std::atomic<double> mMix{1.0};
    mod::SettingsGeneration mGeneration; // bumped by every setting
    std::atomic<bool> mResetRequested{false};

    // Audio-thread state.
    GlideSet<kGlided> mGlide;
    ChoiceBlend<kAlgoCount> mAlgos;
    bool mStarted = false; // a sample has run since Prepare or Reset: settings glide
};

} // namespace hlv::dsp
