// Flanger: swept delay with feedback, colour and through-zero mode; see flanger.h.
#include "dsp/flanger.h"

#include "engine/fast-tanh.h"

#include <cmath>

namespace hlv::dsp {

namespace {
constexpr double kMaxFeedback = 0.97;
constexpr double kMaxDepthOctaves = 2.0;
constexpr double kMinRateHz = 0.05; // Rate = 0.05 * 160^v
constexpr double kRateSpan = 160.0;
constexpr double kMinManualMs = 0.5; // Manual = 0.5 * 24^v
constexpr double kManualSpan = 24.0;
constexpr double kFeedbackHighPassHz = 100.0;
constexpr double kFeedbackLowPassHz = 9000.0;
} // namespace

void Flanger::Prepare(double sampleRate) {
    mRate = mod::SanitizeRate(sampleRate);
    mGeneration.Sync();
    mGlide.SetLength(GlideSamples(mRate));
    mManualSamples.SetLength(GlideSamples(mRate, kDelayGlideSeconds));
    Recompute(false);
    Reset();
}

void Flanger::Reset() {
    // From silence the settings need no glide.
    mStarted = false;
    mGlide.Jump(mGlide.Targets());
    mManualSamples.Jump(mManualSamples.Targets());
    for (auto& line : mLines)
        line.Clear();
    mWrite = 0;
    mFeedbackPaths = {};
    mLastOutL = mLastOutR = 0.0;
    mStereoNow = mStereo.Get();
    mLfoPhaseL = 0.0;
    mLfoPhaseR = mStereoNow ? mod::kPi : 0.0;
}

void Flanger::SetParam(int index, double value) {
    const double v = mod::Clamp01(value);
    switch (index) {
    case 0:
        mRateHz.Set(kMinRateHz * std::pow(kRateSpan, v));
        break;
    case 1:
        mDepth.Set(kMaxDepthOctaves * v);
        break;
    case 2:
        mFeedback.Set(kMaxFeedback * v);
        break;
    case 3:
        mManualMs.Set(kMinManualMs * std::pow(kManualSpan, v));
        break;
    case 4:
        mStereo.Set(mod::RoundHalfAway(v) > 0);
        break;
    case 5:
        mMix.Set(v);
        break;
    case 6:
        mPolarity.Set(v >= 0.5 ? -1.0 : 1.0);
        break;
    case 7:
        mThroughZero.Set(v >= 0.5);
        break;
    default:
        return;
    }
    mGeneration.Bump();
}

void Flanger::Recompute(bool glide) {
    mHpCoeff = mod::HighPassCoeff(kFeedbackHighPassHz, mRate);
    mLpCoeff = mod::LowPassCoeff(kFeedbackLowPassHz, mRate);
    mLfoIncrement = mod::kTwoPi * mRateHz.Get() / mRate;
    const bool stereo = mStereo.Get();
    if (stereo != mStereoNow) {
        // Switching Stereo re-aligns the right LFO at once: half a cycle behind, or with the
        // left. The right sweep glides there from where it was.
        const double before = mod::Triangle(mLfoPhaseR) + mGlide[kRightOffset];
        mStereoNow = stereo;
        mLfoPhaseR = mLfoPhaseL + (stereo ? mod::kPi : 0.0);
        if (mLfoPhaseR >= mod::kTwoPi) mLfoPhaseR -= mod::kTwoPi;
        if (glide) mGlide.Jump(kRightOffset, before - mod::Triangle(mLfoPhaseR));
    }
    const GlideSet<kGlided>::Values targets{
        mDepth.Get(), mFeedback.Get(), mMix.Get(), mPolarity.Get(), mThroughZero.Get() ? 1.0 : 0.0, 0.0};
    const GlideSet<1>::Values manual{mManualMs.Get() * 0.001 * mRate};
    mGlide.Set(targets, glide);
    mManualSamples.Set(manual, glide);
}

void Flanger::Process(double& left, double& right) {
    // Until a sample has run nothing has been heard, so settings may jump.
    if (mGeneration.Take()) Recompute(mStarted);
    mStarted = true;
    mGlide.Step();
    mManualSamples.Step();
    const double manual = mManualSamples[0];
    const double depth = mGlide[kDepthNow];
    const double polarity = mGlide[kPolarityNow];
    const double triL = mod::Triangle(mLfoPhaseL);
    const double triR = mod::Triangle(mLfoPhaseR) + mGlide[kRightOffset];
    mod::AdvancePhase(mLfoPhaseL, mLfoIncrement);
    mod::AdvancePhase(mLfoPhaseR, mLfoIncrement);
    const double dL = mod::ClampD(manual * std::exp2(depth * triL), kMinDelay, kMaxDelay);
    const double dR = mod::ClampD(manual * std::exp2(depth * triR), kMinDelay, kMaxDelay);

    const auto tanh = [](double v) { return FastTanh(v); };
    const double feedback = mGlide[kFeedbackNow];
    const double fbL = mFeedbackPaths[0].Run(mLastOutL, mHpCoeff, mLpCoeff, feedback, tanh);
    const double fbR = mFeedbackPaths[1].Run(mLastOutR, mHpCoeff, mLpCoeff, feedback, tanh);
    const auto w = static_cast<std::size_t>(mWrite);
    mLines[0][w] = fbL * polarity + left;
    mLines[1][w] = fbR * polarity + right;

    const double tapL = mod::ReadCubic(mLines[0].data(), kLineSize, mWrite, dL);
    const double tapR = mod::ReadCubic(mLines[1].data(), kLineSize, mWrite, dR);
    mLastOutL = tapL;
    mLastOutR = tapR;

    double refL = left;
    double refR = right;
    const double throughZero = mGlide[kThroughZeroNow];
    if (throughZero > 0.0) {
        const double d = mod::ClampD(manual, kMinDelay, kMaxDelay);
        const double fixedL = mod::ReadCubic(mLines[0].data(), kLineSize, mWrite, d);
        const double fixedR = mod::ReadCubic(mLines[1].data(), kLineSize, mWrite, d);
        refL = throughZero < 1.0 ? left + (fixedL - left) * throughZero : fixedL;
        refR = throughZero < 1.0 ? right + (fixedR - right) * throughZero : fixedR;
    }
    mWrite = (mWrite + 1) & (kLineSize - 1);

    const double mix = mGlide[kMixNow];
    left = (polarity * tapL + refL) * 0.5 * mix + (1.0 - mix) * left;
    right = (polarity * tapR + refR) * 0.5 * mix + (1.0 - mix) * right;
}

} // namespace hlv::dsp
