// DigitalChorus: multi-voice chorus with feedback; see digital-chorus.h.
#include "dsp/digital-chorus.h"

#include "engine/fast-tanh.h"

#include <algorithm>
#include <cmath>

namespace hlv::dsp {

namespace {
// Depth reaches 15 ms, which is 720 samples at 48 kHz. Rate spans 0.05..6 Hz.
constexpr double kMaxDepthS = 0.015; // seconds at Depth 1
constexpr double kMaxFeedback = 0.7;
constexpr double kBaseDelayS = 0.007; // seconds
constexpr double kMinRateHz = 0.05;   // Rate = 0.05 * 120^v
constexpr double kRateSpan = 120.0;
constexpr double kFeedbackHighPassHz = 100.0;
constexpr double kFeedbackLowPassHz = 9000.0;
} // namespace

// The glide lengths are set before Recompute(false) jumps to the targets. Reset then clears the
// lines and spreads the phases.
void DigitalChorus::Prepare(double sampleRate) {
    mRate = mod::SanitizeRate(sampleRate);
    mGeneration.Sync();
    mGlide.SetLength(GlideSamples(mRate));
    mDepth.SetLength(GlideSamples(mRate, kDelayGlideSeconds));
    Recompute(false);
    Reset();
}

// Voice phases are spread evenly: n=3 gives 0, 2π/3 and 4π/3. Slots beyond n get k*2π/n wrapped,
// and with fewer than 2 voices all phases are 0.
void DigitalChorus::Reset() {
    // From silence the settings need no glide.
    mStarted = false;
    mGlide.Jump(mGlide.Targets());
    mDepth.Jump(mDepth.Targets());
    mVoicesRun = mVoicesNow;
    for (auto& line : mLines)
        line.Clear();
    mWrite = 0;
    mFilters = {};
    const int n = mVoices.Get();
    for (int k = 0; k < kMaxVoices; ++k)
        mPhases[static_cast<std::size_t>(k)] = n >= 2 ? std::fmod(k * mod::kTwoPi / n, mod::kTwoPi) : 0.0;
}

// Voices are RoundHalfAway(3v)+1, so v=0.5 gives 1.5, rounded to 2, plus 1, making 3 voices. An
// unknown index returns without bumping the generation.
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

// The base delay of 7 ms (336 samples at 48 kHz) is capped at kMaxBaseDelay. Wet is scaled by
// 1/sqrt(n) and feedback by 1/n. Shares stay 0 for k≥n because targets{} is value-initialised, so
// removed voices fade out.
void DigitalChorus::Recompute(bool glide) {
    mBaseDelay = std::min(kMaxBaseDelay, kBaseDelayS * mRate);
    mHpCoeff = mod::HighPassCoeff(kFeedbackHighPassHz, mRate);
    mLpCoeff = mod::LowPassCoeff(kFeedbackLowPassHz, mRate);
    mVoicesNow = mVoices.Get();
    const int n = mVoicesNow;
    GlideSet<kGlided>::Values targets{};
    targets[kWidthNow] = mWidth.Get();
    targets[kFeedbackNow] = mFeedback.Get();
    targets[kMixNow] = mMix.Get();
    targets[kWetScale] = n >= 2 ? 1.0 / std::sqrt(static_cast<double>(n)) : 1.0;
    targets[kFeedbackScale] = n >= 2 ? 1.0 / n : 1.0;
    for (int k = 0; k < n; ++k)
        targets[kVoiceShare + static_cast<std::size_t>(k)] = 1.0;
    const GlideSet<1>::Values depth{
        std::min(std::max(kLineSize - mBaseDelay - 4.0, 0.0), mDepthS.Get() * mRate)};
    if (glide) {
        // Voices that join start spread from voice 0 as a reset would spread them: at the
        // phases they were left at they would sound together, up to twice as loud as the
        // steady chorus.
        for (int k = mVoicesRun; k < n; ++k) {
            mPhases[static_cast<std::size_t>(k)] = std::fmod(mPhases[0] + k * mod::kTwoPi / n, mod::kTwoPi);
        }
    }
    mGlide.Set(targets, glide);
    mDepth.Set(depth, glide);
    // While gliding, voices that are fading out are still read.
    mVoicesRun = glide ? std::max(mVoicesRun, n) : n;

    const double base = mod::kTwoPi * mRateHz.Get() / mRate;
    const double detune = mDetune.Get();
    for (int k = 0; k < kMaxVoices; ++k) {
        double inc = base;
        // Increments spread linearly from base*(1-detune*kDetuneSpread) to
        // base*(1+detune*kDetuneSpread); with n=3 the factors are -1, 0 and +1.
        if (n >= 2 && k < n) inc = base * (1.0 + (2.0 * k / (n - 1) - 1.0) * detune * kDetuneSpread);
        mIncrements[static_cast<std::size_t>(k)] = inc;
    }
}

// The high-pass stage followed by the one-pole low-pass bands the feedback between 100 Hz and 9
// kHz.
double DigitalChorus::Filter(FeedbackFilter& f, double x) const {
    f.hp = mHpCoeff * f.hp + (x - f.prev);
    f.prev = x;
    f.lp += (f.hp - f.lp) * mLpCoeff;
    return f.lp;
}

// The template skips the per-voice share multiply when no glide runs.
template <bool kGliding> void DigitalChorus::SumVoices(double depth, double& sumL, double& sumR) {
    for (int k = 0; k < mVoicesRun; ++k) {
        const auto kk = static_cast<std::size_t>(k);
        const double s = std::sin(mPhases[kk]);
        mod::AdvancePhase(mPhases[kk], mIncrements[kk]);
        // The right channel reads at the opposite LFO phase: sin(p + pi) = -sin(p).
        const double delayL = mBaseDelay + (s + 1.0) * depth * 0.5;
        const double delayR = mBaseDelay + (1.0 - s) * depth * 0.5;
        const double tapL = mod::ReadLinear<kLineSize>(mLines[0].data(), mWrite, std::max(delayL, 1.0));
        const double tapR = mod::ReadLinear<kLineSize>(mLines[1].data(), mWrite, std::max(delayR, 1.0));
        if constexpr (kGliding) {
            sumL += mGlide[kVoiceShare + kk] * tapL;
            sumR += mGlide[kVoiceShare + kk] * tapR;
        } else {
            sumL += tapL;
            sumR += tapR;
        }
    }
}

void DigitalChorus::Process(double& left, double& right) {
    // Until a sample has run nothing has been heard, so settings may jump.
    if (mGeneration.Take()) Recompute(mStarted);
    mStarted = true;
    // The flag is sampled before Step, so the sample on which a glide ends still uses the weighted
    // sum.
    const bool gliding = mGlide.Moving();
    mGlide.Step();
    mDepth.Step();
    if (!gliding) {
        mVoicesRun = mVoicesNow; // voices that faded out stop being read
    } else {
        // A glide of other settings can run on long after a voice has faded out.
        while (mVoicesRun > mVoicesNow &&
               mGlide[kVoiceShare + static_cast<std::size_t>(mVoicesRun - 1)] == 0.0 &&
               mGlide.Targets()[kVoiceShare + static_cast<std::size_t>(mVoicesRun - 1)] == 0.0)
            --mVoicesRun;
    }
    double sumL = 0.0;
    double sumR = 0.0;
    if (gliding) {
        SumVoices<true>(mDepth[0], sumL, sumR);
    } else {
        SumVoices<false>(mDepth[0], sumL, sumR);
    }

    const double wetL = sumL * mGlide[kWetScale];
    const double wetR = sumR * mGlide[kWetScale];
    const double fbL = sumL * mGlide[kFeedbackScale];
    const double fbR = sumR * mGlide[kFeedbackScale];

    const double lpL = Filter(mFilters[0], fbL);
    const double lpR = Filter(mFilters[1], fbR);
    const auto w = static_cast<std::size_t>(mWrite);
    const double feedback = mGlide[kFeedbackNow];
    // The recirculated part passes FastTanh before the dry input is added.
    mLines[0][w] = FastTanh(lpL * feedback) + left;
    mLines[1][w] = FastTanh(lpR * feedback) + right;
    // The mask wrap relies on kLineSize being a power of two.
    mWrite = (mWrite + 1) & (kLineSize - 1);

    // Width 0 collapses the wet signal to mono, 1 leaves it as is, and 2 doubles the side.
    const double side = (wetL - wetR) * 0.5 * mGlide[kWidthNow];
    const double mid = (wetL + wetR) * 0.5;
    const double mix = mGlide[kMixNow];
    left = (mid + side) * mix + (1.0 - mix) * left;
    right = (mid - side) * mix + (1.0 - mix) * right;
}

} // namespace hlv::dsp
