// Hall reverb: input diffusion, modulated eight-line feedback network, taps and low cut.
#include "dsp/hall-core.h"

#include "dsp/reverb-math.h"

#include <algorithm>
#include <cmath>

namespace hlv::dsp {

namespace {
constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr double kTwoPi = 2.0 * kReverbPi;
constexpr std::array<double, 4> kInputSeconds{0.0047, 0.0098, 0.0175, 0.0314};
constexpr std::array<double, 4> kInputGains{0.65, 0.60, 0.55, 0.50};
constexpr std::array<double, 8> kLineSeconds{0.065, 0.078, 0.092, 0.107, 0.121, 0.134, 0.149, 0.165};
constexpr std::array<double, 8> kLfoHz{0.41, 0.59, 0.71, 0.89, 1.03, 1.19, 1.31, 1.49};
constexpr double kModDepth = 3.0;          // samples
constexpr double kLoopConstant = 0.341625; // 3 x mean loop time 0.113875 s
constexpr double kLowCutHz = 180.0;
constexpr double kLowCutAmount = 0.108749; // share of the low band removed
constexpr std::array<double, 3> kTapFactors{0.6, 0.85, 1.0};

double Clamp01(double v) {
    return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0);
}
} // namespace

HallCore::HallCore()
    : mInput(LinesIn<kInputSize, kInputAllPasses>(mMemory.data())),
      mLines(LinesIn<kLineSize, kLines>(mMemory.data() + kInputAllPasses * kInputSize)) {
    HallCore::Prepare(48000.0);
}

void HallCore::UpdateInputGains() {
    const double d = mDiffusion.load(kRelaxed);
    for (std::size_t i = 0; i < mInputGain.size(); ++i)
        mInputGain[i].store(d * kInputGains[i], kRelaxed);
    mGlide.Changed();
}

GlideSet<HallCore::kGlided>::Values HallCore::Settings() const {
    GlideSet<kGlided>::Values v{};
    v[0] = mFeedbackGain.load(kRelaxed);
    for (std::size_t i = 0; i < kInputAllPasses; ++i)
        v[1 + i] = mInputGain[i].load(kRelaxed);
    for (std::size_t k = 0; k < kLines; ++k)
        v[1 + kInputAllPasses + k] = mDampCoeff[k].load(kRelaxed);
    return v;
}

void HallCore::UpdateDamping() {
    const double fc = 200.0 * std::pow(80.0, 1.0 - mDamping.load(kRelaxed));
    for (std::size_t k = 0; k < mDampCoeff.size(); ++k) {
        mDampCoeff[k].store(1.0 - std::exp(-kTwoPi * fc * kLineDampingMultipliers[k] / mSampleRate),
                            kRelaxed);
    }
    mGlide.Changed();
}

double HallCore::DampingCutoffHz(int line) const {
    const double c = mDampCoeff[static_cast<std::size_t>(std::clamp(line, 0, kLines - 1))].load(kRelaxed);
    return -std::log(1.0 - c) * mSampleRate / kTwoPi;
}

void HallCore::Prepare(double sampleRate) {
    mSampleRate = sampleRate > 0.0 ? sampleRate : 48000.0;
    const double fs = mSampleRate;
    for (std::size_t i = 0; i < mInputLen.size(); ++i) {
        mInputLen[i] = static_cast<std::uint32_t>(std::clamp(std::round(kInputSeconds[i] * fs), 1.0, 8188.0));
    }
    for (std::size_t k = 0; k < mLineLen.size(); ++k) {
        mLineLen[k] = std::clamp(std::round(kLineSeconds[k] * fs), 1.0, 32760.0);
        mLfo[k].Start(static_cast<double>(k) * kReverbPi / 4.0, kTwoPi * kLfoHz[k] / fs);
        for (std::size_t t = 0; t < kTapFactors.size(); ++t)
            mOutputTapAge[t][k] = mLineLen[k] * kTapFactors[t];
    }
    UpdateInputGains();
    SetDecay(mDecaySeconds.load(kRelaxed));
    UpdateDamping(); // the damping amount is kept; its coefficients belong to the rate
    mLowCutCoeff = 1.0 - std::exp(-kTwoPi * kLowCutHz / fs);
    Reset();
}

void HallCore::Reset() {
    mFresh.Restart();
    mPos = 0;
    mDampState.fill(0.0);
    mLowL = mLowR = 0.0;
    // From silence the settings need no glide.
    mGlide.Restart(GlideSamples(mSampleRate), [this] { return Settings(); });
}

void HallCore::SetDecay(double seconds) {
    const double t = std::max(std::isnan(seconds) ? 0.0 : seconds, 1e-6);
    mDecaySeconds.store(t, kRelaxed);
    mFeedbackGain.store(std::clamp(std::pow(10.0, -kLoopConstant / t), 0.3, 0.99), kRelaxed);
    mGlide.Changed();
}

void HallCore::SetDamping(double amount) {
    mDamping.store(Clamp01(amount), kRelaxed);
    UpdateDamping();
}

void HallCore::SetDiffusion(double amount) {
    mDiffusion.store(Clamp01(amount), kRelaxed);
    UpdateInputGains();
}

void HallCore::Process(double monoIn, double* outLeft, double* outRight) {
    mGlide.Follow([this] { return Settings(); });
    const std::uint32_t writes = mFresh.Writes();
    double x = monoIn;
    for (std::size_t i = 0; i < mInput.size(); ++i) {
        x = mInput[i].AllPass(mPos, mInputLen[i], mGlide[1 + i], x, writes);
    }

    std::array<double, kLines> s{};
    for (std::size_t k = 0; k < s.size(); ++k) {
        const double tap = mLines[k].TapFrac(mPos, mLineLen[k] + kModDepth * mLfo[k].Next(), writes);
        mDampState[k] += (tap - mDampState[k]) * mGlide[1 + kInputAllPasses + k];
        s[k] = mDampState[k];
    }
    Hadamard8(s);
    const double g = mGlide[0] / std::sqrt(8.0);
    for (std::size_t k = 0; k < s.size(); ++k)
        mLines[k].Write(mPos, g * s[k] + x);
    ++mPos;
    mFresh.Advance();

    const std::uint32_t after = mFresh.Writes();
    double left = 0.0;
    double right = 0.0;
    for (std::size_t t = 0; t < kTapFactors.size(); ++t) {
        for (std::size_t k = 0; k < s.size(); k += 2) {
            left += mLines[k].TapFrac(mPos, mOutputTapAge[t][k], after);
            right += mLines[k + 1].TapFrac(mPos, mOutputTapAge[t][k + 1], after);
        }
    }
    left /= std::sqrt(12.0);
    right /= std::sqrt(12.0);
    mLowL += (left - mLowL) * mLowCutCoeff;
    mLowR += (right - mLowR) * mLowCutCoeff;
    *outLeft = left - kLowCutAmount * mLowL;
    *outRight = right - kLowCutAmount * mLowR;
}

} // namespace hlv::dsp
