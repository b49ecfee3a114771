// DigitalChorus: multi-voice chorus with feedback; see digital-chorus.h.
#include "dsp/digital-chorus.h"

#include "engine/fast-tanh.h"

#include <algorithm>
#include <cmath>

namespace hlv::dsp {

namespace {
constexpr double kMaxDepthS = 0.015; // seconds at Depth 1
constexpr double kMaxFeedback = 0.7;
constexpr double kBaseDelayS = 0.007; // seconds
constexpr double kMinRateHz = 0.05;   // Rate = 0.05 * 120^v
constexpr double kRateSpan = 120.0;
constexpr double kFeedbackHighPassHz = 100.0;
constexpr double kFeedbackLowPassHz = 9000.0;
} // namespace

void DigitalChorus::Prepare(double sampleRate) {
    mRate = mod::SanitizeRate(sampleRate);
    mGeneration.Sync();
    Recompute();
    Reset();
}

void DigitalChorus::Reset() {
    for (auto& line : mLines)
        line.Clear();
    mWrite = 0;
    mFilters = {};
    const int n = mVoices.Get();
    for (int k = 0; k < kMaxVoices; ++k)
        mPhases[static_cast<std::size_t>(k)] = n >= 2 ? std::fmod(k * mod::kTwoPi / n, mod::kTwoPi) : 0.0;
}

void DigitalChorus::SetParam(int index, double value) {
    const double v = mod::Clamp01(value);
    switch (index) {
    case 0:
        mRateHz.Set(kMinRateHz * std::pow(kRateSpan, v));
        break;
    case 1:
        mDepthS.Set(v * kMaxDepthS);
        break;
    case 2:
        mWidth.Set(2.0 * v);
        break;
    case 3:
        mFeedback.Set(kMaxFeedback * v);
        break;
    case 4:
        mMix.Set(v);
        break;
    case 5:
        mVoices.Set(std::clamp(mod::RoundHalfAway(3.0 * v) + 1, 1, kMaxVoices));
        break;
    case 6:
        mDetune.Set(v);
        break;
    default:
        return;
    }
    mGeneration.Bump();
}

void DigitalChorus::Recompute() {
    mBaseDelay = std::min(kMaxBaseDelay, kBaseDelayS * mRate);
    mHpCoeff = mod::HighPassCoeff(kFeedbackHighPassHz, mRate);
    mLpCoeff = mod::LowPassCoeff(kFeedbackLowPassHz, mRate);
    mDepth = std::min(std::max(kLineSize - mBaseDelay - 4.0, 0.0), mDepthS.Get() * mRate);
    mWidthNow = mWidth.Get();
    mFeedbackNow = mFeedback.Get();
    mMixNow = mMix.Get();
    mVoicesNow = mVoices.Get();
    mWetScale = mVoicesNow >= 2 ? 1.0 / std::sqrt(static_cast<double>(mVoicesNow)) : 1.0;
    mFeedbackScale = mVoicesNow >= 2 ? 1.0 / mVoicesNow : 1.0;

    const double base = mod::kTwoPi * mRateHz.Get() / mRate;
    const double detune = mDetune.Get();
    const int n = mVoicesNow;
    for (int k = 0; k < kMaxVoices; ++k) {
        double inc = base;
        if (n >= 2 && k < n) inc = base * (1.0 + (2.0 * k / (n - 1) - 1.0) * detune * kDetuneSpread);
        mIncrements[static_cast<std::size_t>(k)] = inc;
    }
}

double DigitalChorus::Filter(FeedbackFilter& f, double x) const {
    f.hp = mHpCoeff * f.hp + (x - f.prev);
    f.prev = x;
    f.lp += (f.hp - f.lp) * mLpCoeff;
    return f.lp;
}

void DigitalChorus::Process(double& left, double& right) {
    if (mGeneration.Take()) Recompute();
    const int n = mVoicesNow;
    double sumL = 0.0;
    double sumR = 0.0;
    for (int k = 0; k < n; ++k) {
        const auto kk = static_cast<std::size_t>(k);
        const double s = std::sin(mPhases[kk]);
        mod::AdvancePhase(mPhases[kk], mIncrements[kk]);
        // The right channel reads at the opposite LFO phase: sin(p + pi) = -sin(p).
        const double delayL = mBaseDelay + (s + 1.0) * mDepth * 0.5;
        const double delayR = mBaseDelay + (1.0 - s) * mDepth * 0.5;
        sumL += mod::ReadLinear<kLineSize>(mLines[0].data(), mWrite, std::max(delayL, 1.0));
        sumR += mod::ReadLinear<kLineSize>(mLines[1].data(), mWrite, std::max(delayR, 1.0));
    }

    const double wetL = sumL * mWetScale;
    const double wetR = sumR * mWetScale;
    const double fbL = sumL * mFeedbackScale;
    const double fbR = sumR * mFeedbackScale;

    const double lpL = Filter(mFilters[0], fbL);
    const double lpR = Filter(mFilters[1], fbR);
    const auto w = static_cast<std::size_t>(mWrite);
    mLines[0][w] = FastTanh(lpL * mFeedbackNow) + left;
    mLines[1][w] = FastTanh(lpR * mFeedbackNow) + right;
    mWrite = (mWrite + 1) & (kLineSize - 1);

    const double side = (wetL - wetR) * 0.5 * mWidthNow;
    const double mid = (wetL + wetR) * 0.5;
    left = (mid + side) * mMixNow + (1.0 - mMixNow) * left;
    right = (mid - side) * mMixNow + (1.0 - mMixNow) * right;
}

} // namespace hlv::dsp
