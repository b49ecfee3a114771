// Waveshaping distortion: the five curves, drive, output level and mix.
#include "dsp/distortion.h"

#include <algorithm>
#include <cmath>

namespace hlv::dsp {

namespace {
constexpr auto kRelaxed = std::memory_order_relaxed;

double Clamp01(double v) {
    return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0);
}
} // namespace

double Distortion::Shape(DistortionAlgo algo, double x) {
    switch (algo) {
    case DistortionAlgo::kClip:
        return std::clamp(x, -1.0, 1.0);
    case DistortionAlgo::kOverdrive:
        return std::tanh(x);
    case DistortionAlgo::kWaveshaper:
        return x / (1.0 + std::fabs(x));
    case DistortionAlgo::kTube:
        return x > 0.0 ? std::tanh(1.2 * x) : std::tanh(0.7 * x);
    case DistortionAlgo::kTape:
        return x / std::sqrt(1.0 + x * x);
    }
    return x;
}

void Distortion::Prepare(double sampleRate) {
    const int samples = GlideSamples(mod::SanitizeRate(sampleRate));
    mGlide.SetLength(samples);
    mAlgos.SetLength(samples);
    mGeneration.Sync();
    TakeSettings(false);
    mResetRequested.store(false, kRelaxed);
    mStarted = false;
}

void Distortion::Reset() {
    mResetRequested.store(true, std::memory_order_release);
}

void Distortion::TakeSettings(bool glide) {
    const double mix = mMix.load(kRelaxed);
    const GlideSet<kGlided>::Values targets{mDriveGain.load(kRelaxed), mOutputGain.load(kRelaxed) * mix,
                                            1.0 - mix};
    const auto algo = static_cast<std::size_t>(mAlgo.load(kRelaxed));
    mGlide.Set(targets, glide);
    mAlgos.Set(algo, glide);
}

void Distortion::SetParam(int index, double value) {
    const double v = Clamp01(value);
    switch (index) {
    case 0:
        mAlgo.store(std::clamp(static_cast<int>(std::round(4.0 * v)), 0, 4), kRelaxed);
        break;
    case 1:
        mDriveGain.store(std::pow(10.0, kMaxDriveDb * v / 20.0), kRelaxed);
        break;
    case 2: {
        const double db = v < 0.5 ? 48.0 * v - 24.0 : 24.0 * (v - 0.5);
        mOutputGain.store(std::pow(10.0, db / 20.0), kRelaxed);
        break;
    }
    case 3:
        mMix.store(v, kRelaxed);
        break;
    default:
        return;
    }
    mGeneration.Bump();
}

void Distortion::Process(double& left, double& right) {
    if (mResetRequested.load(kRelaxed) && mResetRequested.exchange(false, std::memory_order_acquire)) {
        // From silence the settings need no glide.
        mGlide.Jump(mGlide.Targets());
        mAlgos.Jump(mAlgos.Choice());
        mStarted = false;
    }
    // Until a sample has run nothing has been heard, so settings may jump.
    if (mGeneration.Take()) TakeSettings(mStarted);
    mStarted = true;
    mGlide.Step();
    mAlgos.Step();
    const double drive = mGlide[kDriveNow];
    const double wet = mGlide[kWetNow];
    const double dry = mGlide[kDryNow];
    if (!mAlgos.Moving()) {
        const auto algo = static_cast<DistortionAlgo>(mAlgos.Choice());
        left = Shape(algo, drive * left) * wet + dry * left;
        right = Shape(algo, drive * right) * wet + dry * right;
        return;
    }
    // While Algo glides: the curves weighted by their shares.
    double shapedL = 0.0;
    double shapedR = 0.0;
    for (std::size_t a = 0; a < kAlgoCount; ++a) {
        const double share = mAlgos.Weight(a);
        if (share <= 0.0) continue;
        shapedL += share * Shape(static_cast<DistortionAlgo>(a), drive * left);
        shapedR += share * Shape(static_cast<DistortionAlgo>(a), drive * right);
    }
    left = shapedL * wet + dry * left;
    right = shapedR * wet + dry * right;
}

} // namespace hlv::dsp
