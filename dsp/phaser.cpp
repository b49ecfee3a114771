// Phaser: swept all-pass cascade with feedback; see phaser.h.
#include "dsp/phaser.h"

#include "engine/fast-tanh.h"

#include <algorithm>
#include <cmath>

namespace hlv::dsp {

namespace {
constexpr std::array<int, 4> kSectionChoices{2, 3, 4, 6};
constexpr double kMaxFeedback = 0.97;
constexpr double kSweepOctaves = 3.0; // each way at depth 1
constexpr double kMinRateHz = 0.05;   // Rate = 0.05 * 200^v
constexpr double kRateSpan = 200.0;
constexpr double kMinCenterHz = 200.0; // Center = 200 * 20^v
constexpr double kCenterSpan = 20.0;
constexpr double kMinSharpness = 0.5; // Sharp = 0.5 * 8^v
constexpr double kSharpnessSpan = 8.0;
constexpr double kFeedbackHighPassHz = 140.0;
constexpr double kFeedbackLowPassHz = 9000.0;
} // namespace

double Phaser::SweepFrequency(double centerHz, double depth, double tri, double sampleRate) {
    const double f = centerHz * std::exp2(kSweepOctaves * depth * tri);
    return mod::ClampD(f, kMinSweepHz, kMaxSweepFraction * sampleRate);
}

void Phaser::Prepare(double sampleRate) {
    mRate = mod::SanitizeRate(sampleRate);
    mGeneration.Sync();
    mGlide.SetLength(GlideSamples(mRate));
    mStages.SetLength(GlideSamples(mRate));
    Recompute(false);
    Reset();
}

void Phaser::Reset() {
    // From silence the settings need no glide.
    mStarted = false;
    mGlide.Jump(mGlide.Targets());
    mStages.Jump(mStages.Choice());
    mCascades = {};
    UpdateRunningSections();
    mFeedbackPaths = {};
    mLastOutL = mLastOutR = 0.0;
    mStereoNow = mStereo.Get();
    mLfoPhaseL = 0.0;
    mLfoPhaseR = mStereoNow ? mod::kPi : 0.0;
}

void Phaser::SetParam(int index, double value) {
    const double v = mod::Clamp01(value);
    switch (index) {
    case 0:
        mRateHz.Set(kMinRateHz * std::pow(kRateSpan, v));
        break;
    case 1:
        mDepth.Set(v);
        break;
    case 2:
        mFeedback.Set(kMaxFeedback * v);
        break;
    case 3:
        mSections.Set(
            kSectionChoices[static_cast<std::size_t>(std::clamp(mod::RoundHalfAway(3.0 * v), 0, 3))]);
        break;
    case 4:
        mCenterHz.Set(kMinCenterHz * std::pow(kCenterSpan, v));
        break;
    case 5:
        mStereo.Set(mod::RoundHalfAway(v) > 0);
        break;
    case 6:
        mMix.Set(v);
        break;
    case 7:
        mSharpness.Set(kMinSharpness * std::pow(kSharpnessSpan, v));
        break;
    default:
        return;
    }
    mGeneration.Bump();
}

void Phaser::Recompute(bool glide) {
    mHpCoeff = mod::HighPassCoeff(kFeedbackHighPassHz, mRate);
    mLpCoeff = mod::LowPassCoeff(kFeedbackLowPassHz, mRate);
    mLfoIncrement = mod::kTwoPi * mRateHz.Get() / mRate;
    const int sections = mSections.Get();
    const auto choice = static_cast<std::size_t>(
        std::find(kSectionChoices.begin(), kSectionChoices.end(), sections) - kSectionChoices.begin());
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
    const GlideSet<kGlided>::Values targets{mDepth.Get(), mFeedback.Get(),        std::log2(mCenterHz.Get()),
                                            mMix.Get(),   0.5 / mSharpness.Get(), 0.0};
    mGlide.Set(targets, glide);
    mStages.Set(choice, glide);
    UpdateRunningSections();
}

void Phaser::UpdateRunningSections() {
    int needed = kSectionChoices[mStages.Choice()];
    if (mStages.Moving()) {
        for (std::size_t c = 0; c < kSectionChoices.size(); ++c)
            if (mStages.Weight(c) > 0.0) needed = std::max(needed, kSectionChoices[c]);
    }
    // Sections that join the cascade start from silence rather than from whatever they held
    // when they were last in use: stale states ring loudly at low sweep frequencies.
    if (needed > mRunSections)
        for (Cascade& c : mCascades)
            for (int k = mRunSections; k < needed; ++k)
                c[static_cast<std::size_t>(k)] = Section{};
    mRunSections = needed;
}

template <bool kBlending> double Phaser::RunCascade(Cascade& cascade, double x, double tri) const {
    const double f = mod::ClampD(std::exp2(mGlide[kLogCenterNow] + kSweepOctaves * mGlide[kDepthNow] * tri),
                                 kMinSweepHz, kMaxSweepFraction * mRate);
    const double w = mod::kTwoPi * f / mRate;
    const double alpha = std::sin(w) * mGlide[kHalfOverSharpnessNow];
    const double a = (1.0 - alpha) / (1.0 + alpha);
    const double b = -(1.0 + a) * std::cos(w);
    double blended = 0.0;
    for (int k = 0; k < mRunSections; ++k) {
        Section& s = cascade[static_cast<std::size_t>(k)];
        const double y = a * x + b * s.x1 + s.x2 - b * s.y1 - a * s.y2;
        s.x2 = s.x1;
        s.x1 = x;
        s.y2 = s.y1;
        s.y1 = y;
        x = y;
        if constexpr (kBlending) {
            // The output after each selectable number of sections, weighted by its share.
            const auto* at = std::find(kSectionChoices.begin(), kSectionChoices.end(), k + 1);
            if (at != kSectionChoices.end())
                blended += mStages.Weight(static_cast<std::size_t>(at - kSectionChoices.begin())) * y;
        }
    }
    return kBlending ? blended : x;
}

void Phaser::Process(double& left, double& right) {
    // Until a sample has run nothing has been heard, so settings may jump.
    if (mGeneration.Take()) Recompute(mStarted);
    mStarted = true;
    mGlide.Step();
    // The cascade lengths change only while Stages crossfades (and when a setting is taken).
    const bool blending = mStages.Moving();
    if (blending) {
        mStages.Step();
        UpdateRunningSections();
    }
    const double triL = mod::Triangle(mLfoPhaseL);
    const double triR = mod::Triangle(mLfoPhaseR) + mGlide[kRightOffset];
    mod::AdvancePhase(mLfoPhaseL, mLfoIncrement);
    mod::AdvancePhase(mLfoPhaseR, mLfoIncrement);

    const auto tanh = [](double v) { return FastTanh(v); };
    const double feedback = mGlide[kFeedbackNow];
    const double inL = left + mFeedbackPaths[0].Run(mLastOutL, mHpCoeff, mLpCoeff, feedback, tanh);
    const double inR = right + mFeedbackPaths[1].Run(mLastOutR, mHpCoeff, mLpCoeff, feedback, tanh);
    const double outL =
        blending ? RunCascade<true>(mCascades[0], inL, triL) : RunCascade<false>(mCascades[0], inL, triL);
    const double outR =
        blending ? RunCascade<true>(mCascades[1], inR, triR) : RunCascade<false>(mCascades[1], inR, triR);
    mLastOutL = outL;
    mLastOutR = outR;

    const double mix = mGlide[kMixNow];
    left = (outL + left) * 0.5 * mix + (1.0 - mix) * left;
    right = (outR + right) * 0.5 * mix + (1.0 - mix) * right;
}

} // namespace hlv::dsp
