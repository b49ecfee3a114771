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
    Recompute();
    Reset();
}

void Flanger::Reset() {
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

void Flanger::Recompute() {
    mHpCoeff = mod::HighPassCoeff(kFeedbackHighPassHz, mRate);
    mLpCoeff = mod::LowPassCoeff(kFeedbackLowPassHz, mRate);
    mLfoIncrement = mod::kTwoPi * mRateHz.Get() / mRate;
    mManualSamples = mManualMs.Get() * 0.001 * mRate;
    mDepthNow = mDepth.Get();
    mFeedbackNow = mFeedback.Get();
    mMixNow = mMix.Get();
    mPolarityNow = mPolarity.Get();
    mThroughZeroNow = mThroughZero.Get();
    const bool stereo = mStereo.Get();
    if (stereo != mStereoNow) {
        // Switching Stereo re-aligns the right LFO at once: half a cycle behind, or with the left.
        mStereoNow = stereo;
        mLfoPhaseR = mLfoPhaseL + (stereo ? mod::kPi : 0.0);
        if (mLfoPhaseR >= mod::kTwoPi) mLfoPhaseR -= mod::kTwoPi;
    }
}

void Flanger::Process(double& left, double& right) {
    if (mGeneration.Take()) Recompute();
    const double triL = mod::Triangle(mLfoPhaseL);
    const double triR = mod::Triangle(mLfoPhaseR);
    mod::AdvancePhase(mLfoPhaseL, mLfoIncrement);
    mod::AdvancePhase(mLfoPhaseR, mLfoIncrement);
    const double dL = mod::ClampD(mManualSamples * std::exp2(mDepthNow * triL), kMinDelay, kMaxDelay);
    const double dR = mod::ClampD(mManualSamples * std::exp2(mDepthNow * triR), kMinDelay, kMaxDelay);

    const auto tanh = [](double v) { return FastTanh(v); };
    const double fbL = mFeedbackPaths[0].Run(mLastOutL, mHpCoeff, mLpCoeff, mFeedbackNow, tanh);
    const double fbR = mFeedbackPaths[1].Run(mLastOutR, mHpCoeff, mLpCoeff, mFeedbackNow, tanh);
    const auto w = static_cast<std::size_t>(mWrite);
    mLines[0][w] = fbL * mPolarityNow + left;
    mLines[1][w] = fbR * mPolarityNow + right;

    const double tapL = mod::ReadCubic(mLines[0].data(), kLineSize, mWrite, dL);
    const double tapR = mod::ReadCubic(mLines[1].data(), kLineSize, mWrite, dR);
    mLastOutL = tapL;
    mLastOutR = tapR;

    double refL = left;
    double refR = right;
    if (mThroughZeroNow) {
        const double d = mod::ClampD(mManualSamples, kMinDelay, kMaxDelay);
        refL = mod::ReadCubic(mLines[0].data(), kLineSize, mWrite, d);
        refR = mod::ReadCubic(mLines[1].data(), kLineSize, mWrite, d);
    }
    mWrite = (mWrite + 1) & (kLineSize - 1);

    left = (mPolarityNow * tapL + refL) * 0.5 * mMixNow + (1.0 - mMixNow) * left;
    right = (mPolarityNow * tapR + refR) * 0.5 * mMixNow + (1.0 - mMixNow) * right;
}

} // namespace hlv::dsp
