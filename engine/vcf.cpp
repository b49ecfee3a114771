// Vcf: resonance tables, coefficient updates, the scalar ladder kernel and the output section.
#include "engine/vcf.h"

#include "engine/cpu-features.h"
#include "engine/fast-log2.h"
#include "engine/fast-tanh.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace hlv {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Feedback k and gain compensation at resonance 0, 1/40, ..., 1.
constexpr std::array<double, 41> kBaseFeedback{
    0.136, 0.2,   0.27,  0.3,   0.42,  0.55,  0.58,  0.6,   1.376, 1.584, 1.793, 2.083, 2.372, 2.484,
    2.595, 2.74,  2.885, 3.005, 3.124, 3.217, 3.31,  3.433, 3.555, 3.645, 3.734, 3.766, 3.798, 3.831,
    3.864, 3.907, 3.949, 4.005, 4.061, 4.087, 4.112, 4.156, 4.2,   4.2,   4.2,   4.2,   4.2};
constexpr std::array<double, 41> kGainComp{
    1,      1,      1,      1,      1,      1,      1,      1,      0.8242, 0.7558, 0.6873,
    0.6426, 0.598,  0.5543, 0.5105, 0.4793, 0.448,  0.4148, 0.3816, 0.3585, 0.3355, 0.3101,
    0.2848, 0.2692, 0.2537, 0.239,  0.2242, 0.2158, 0.2075, 0.1949, 0.1823, 0.1738, 0.1654,
    0.1568, 0.1482, 0.144,  0.1398, 0.1367, 0.1336, 0.132,  0.1304};

struct LevelPoint {
    double hz;
    double db;
};
// Output level of the self-oscillating filter against cutoff (dB, log2-interpolated).
constexpr std::array<LevelPoint, 11> kSelfOscLevel{{{200, 2.5},
                                                    {530, 4},
                                                    {1300, 4.8},
                                                    {2000, 6},
                                                    {3300, 7},
                                                    {5000, 6},
                                                    {8000, 3},
                                                    {12000, 0.5},
                                                    {16000, 0},
                                                    {22000, -10},
                                                    {30000, -18}}};

// Feedback tilt: the feedback falls by up to 34 % from 500 Hz to 14 kHz (log2 scale).
const double kLog2TiltLow = std::log2(Vcf::kTiltLowHz);
const double kLog2TiltHigh = std::log2(Vcf::kTiltHighHz);
const double kInverseTiltSpan = 1.0 / (kLog2TiltHigh - kLog2TiltLow);

[[maybe_unused]] constexpr double kCutoffScale = Vcf::kCutoffScale;
[[maybe_unused]] constexpr double kTiltDepth = Vcf::kTiltDepth;
[[maybe_unused]] constexpr double kFeedbackFadeStart = Vcf::kFeedbackFadeStart;
[[maybe_unused]] constexpr double kFeedbackFadeEnd = Vcf::kFeedbackFadeEnd;
constexpr double kJitterDepth = 0.012;      // relative cutoff jitter at full resonance (RMS)
constexpr double kJitterHz = 3.0;
constexpr double kSmoothHz = 5000.0;
constexpr double kLeakHz = 9000.0;
[[maybe_unused]] constexpr double kLeakLevel = Vcf::kLeakLevel;

double Smoothstep(double t) {
    t = std::clamp(t, 0.0, 1.0);
    return (3.0 - 2.0 * t) * t * t;
}

double TableAt(const std::array<double, 41>& table, double resonance) {
    if (!(resonance > 0.0)) return table.front();
    if (resonance >= 1.0) return table.back();
    const double pos = resonance * 40.0;
    const auto i = static_cast<std::size_t>(pos);
    const double frac = pos - static_cast<double>(i);
    return table[i] + (table[i + 1] - table[i]) * frac;
}

} // namespace

void LadderStepsScalar(double* stage, double x, double k, double g, int steps) {
    double s0 = stage[0], s1 = stage[1], s2 = stage[2], s3 = stage[3];
    for (int n = 0; n < steps; ++n) {
        const double u = x - k * s3;
        const double tu = FastTanh(u);
        const double t0 = FastTanh(s0);
        const double t1 = FastTanh(s1);
        const double t2 = FastTanh(s2);
        const double t3 = FastTanh(s3);
        s0 = s0 + g * (tu - t0);
        s1 = s1 + g * (t0 - t1);
        s2 = s2 + g * (t1 - t2);
        s3 = s3 + g * (t2 - t3);
    }
    stage[0] = s0;
    stage[1] = s1;
    stage[2] = s2;
    stage[3] = s3;
}

double Vcf::SelfOscillationLevelDb(double hz) {
    if (!(hz > kSelfOscLevel.front().hz)) return kSelfOscLevel.front().db;
    if (hz >= kSelfOscLevel.back().hz) return kSelfOscLevel.back().db;
    std::size_t i = 1;
    while (hz > kSelfOscLevel[i].hz)
        ++i;
    const LevelPoint& a = kSelfOscLevel[i - 1];
    const LevelPoint& b = kSelfOscLevel[i];
    const double t = (std::log2(hz) - std::log2(a.hz)) / (std::log2(b.hz) - std::log2(a.hz));
    return a.db + (b.db - a.db) * t;
}

double Vcf::BaseFeedbackAt(double resonance) {
    return TableAt(kBaseFeedback, resonance);
}
double Vcf::GainCompAt(double resonance) {
    return TableAt(kGainComp, resonance);
}

Vcf::Vcf() {
    SetKernel(VcfKernel::Avx2);
    Prepare(kDefaultRate);
}

void Vcf::SetKernel(VcfKernel kernel) {
    mKernel = (kernel == VcfKernel::Avx2 && CpuHasAvx2()) ? VcfKernel::Avx2 : VcfKernel::Scalar;
}

void Vcf::Prepare(double rate) {
    if (!(rate > 0.0)) rate = kDefaultRate;
    mSampleRate = rate;
    mFactor = static_cast<int>(std::clamp(std::round(kInnerRate / rate), 1.0, double(kMaxFactor)));
    mSteps = mFactor;
    const double innerRate = static_cast<double>(mFactor) * rate;
    mStepScale = kTwoPi / innerRate;
    mMaxStepHz = kMaxStepCoefficient * innerRate / kTwoPi;
    mInverseFadeSpan = 1.0 / (kFeedbackFadeEnd * rate - kFeedbackFadeStart * rate);
    mJitterCoef = std::exp(-kTwoPi * kJitterHz / rate);
    mJitterScale = std::sqrt(3.0 * (1.0 + mJitterCoef) / (1.0 - mJitterCoef));
    mSmoothCoef = 1.0 - std::exp(-kTwoPi * kSmoothHz / rate);
    mLeakCoef = std::exp(-kTwoPi * kLeakHz / rate);
    mLcg = kLcgSeed;
    mJitter = 0.0;
    mCachedCutoff = -1.0;
    mCachedLevelCutoff = -1.0;
    UpdateResonance();
    StepJitter();
    UpdateCoefficients();
    Reset();
}

void Vcf::SetCutoff(double hz, double resonance) {
    // Written so that NaN requests land on the floor instead of reaching the state.
    const double cutoff = hz >= kMinCutoff ? std::min(hz, kMaxCutoffRatio * mSampleRate) : kMinCutoff;
    const double res = resonance > 0.0 ? std::min(resonance, 1.0) : 0.0;
    const bool cutoffChanged = cutoff != mCutoff;
    const bool resonanceChanged = res != mResonance;
    mCutoff = cutoff;
    mResonance = res;
    if (resonanceChanged) UpdateResonance();
    StepJitter();
    if (!cutoffChanged && !resonanceChanged && mJitterAmount <= 0.0) return;
    UpdateCoefficients();
}

void Vcf::UpdateResonance() {
    mJitterAmount = Smoothstep((mResonance - 0.6) / 0.4) * kJitterDepth;
    mBaseFeedback = BaseFeedbackAt(mResonance);
    mGainComp = GainCompAt(mResonance);
    mHighResBlend = Smoothstep((mBaseFeedback - 3.5) / 0.6);
    mOscBlend = Smoothstep((mBaseFeedback - 4.05) / 0.15);
}

void Vcf::StepJitter() {
    mLcg = mLcg * 1664525u + 1013904223u;          // Numerical Recipes LCG, modulo 2^32
    constexpr double kToUnit = 2.0 / 4294967295.0; // 0 .. 2^32 - 1 -> 0 .. 2
    const double uniform = static_cast<double>(mLcg) * kToUnit - 1.0;
    mJitter = uniform * (1.0 - mJitterCoef) + mJitterCoef * mJitter;
}

void Vcf::UpdateCoefficients() {
    const double fs = mSampleRate;
    const double c = mCutoff;
    double fj = c * kCutoffScale * (1.0 + mJitterScale * mJitter * mJitterAmount);
    fj = fj < 1.0 ? 1.0 : std::min(fj, kMaxCutoffRatio * fs);
    mG = std::min(fj, mMaxStepHz) * mStepScale;
    mSteps = mFactor;

    if (c != mCachedCutoff) {
        mCachedCutoff = c;
        const double t = (FastLog2(std::max(c, 1.0)) - kLog2TiltLow) * kInverseTiltSpan;
        mCachedTrack = Smoothstep(t);
    }
    const double v = (c - kFeedbackFadeStart * fs) * mInverseFadeSpan;
    mK = (1.0 - Smoothstep(v)) * (1.0 - kTiltDepth * mCachedTrack) * mBaseFeedback;
    mOutputGain = mGainComp;
    if (mOscBlend > 0.0) {
        // Only near self-oscillation; below it a moving cutoff skips the table and its pow.
        if (c != mCachedLevelCutoff) {
            mCachedLevelCutoff = c;
            mCachedLevelGain = std::pow(10.0, SelfOscillationLevelDb(c) / 20.0);
        }
        mOutputGain = ((mCachedLevelGain - 1.0) * mOscBlend + 1.0) * mGainComp;
    }
}

double Vcf::Process(double x) {
    if (mKernel == VcfKernel::Avx2) {
        LadderStepsAvx2(mStage, x, mK, mG, mSteps);
    } else {
        LadderStepsScalar(mStage, x, mK, mG, mSteps);
    }
    const double y = (1.0 + mK) * mStage[3] * mOutputGain;
    mSmooth1 += (y - mSmooth1) * mSmoothCoef;
    mSmooth2 += (mSmooth1 - mSmooth2) * mSmoothCoef;
    const double h1 = (x + mLeakOut1 - mLeakIn1) * mLeakCoef;
    const double h2 = (h1 + mLeakOut2 - mLeakOut1) * mLeakCoef;
    mLeakIn1 = x;
    mLeakOut1 = h1;
    mLeakOut2 = h2;
    return y + (mSmooth2 - y) * mHighResBlend + kLeakLevel * h2;
}

void Vcf::Reset() {
    for (double& s : mStage)
        s = 0.0;
    mSmooth1 = 0.0;
    mSmooth2 = 0.0;
    mLeakIn1 = 0.0;
    mLeakOut1 = 0.0;
    mLeakOut2 = 0.0;
}

} // namespace hlv
