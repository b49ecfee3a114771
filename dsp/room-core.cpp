// Room reverb: input diffusion, early reflections and a short modulated eight-line network.
#include "dsp/room-core.h"

#include "dsp/reverb-math.h"

#include <algorithm>
#include <cmath>

namespace hlv::dsp {

namespace {
constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr double kTwoPi = 2.0 * kReverbPi;
constexpr std::array<double, 3> kInputSeconds{0.0007, 0.00885, 0.0217};
constexpr std::array<double, 3> kInputGains{0.5, 0.5, 0.625};
constexpr std::array<double, 6> kTapLeftSeconds{0.005, 0.0097, 0.0142, 0.0186, 0.0234, 0.0301};
constexpr std::array<double, 6> kTapRightSeconds{0.0063, 0.0115, 0.0159, 0.021, 0.0267, 0.0335};
constexpr std::array<double, 8> kLineSeconds{0.019, 0.022, 0.025, 0.028, 0.031, 0.034, 0.037, 0.041};
constexpr std::array<double, 8> kLfoHz{0.71, 0.83, 0.97, 1.13, 1.27, 1.41, 1.55, 0.89};
constexpr double kModDepth = 5.0;          // samples
constexpr double kLoopConstant = 0.088875; // 3 x mean loop time 0.029625 s
constexpr double kErLowPassHz = 9000.0;
constexpr double kLateShare = 0.5 * 0.35; // four lines per side, late level 0.35
constexpr double kEarlyShare = 0.65;

double Clamp01(double v) {
    return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0);
}
} // namespace

RoomCore::RoomCore()
    : mInput(LinesIn<kLineSize, kInputs>(mMemory.data())), mEarly(mMemory.data() + kInputs * kLineSize),
      mLines(LinesIn<kLineSize, kLines>(mMemory.data() + (kInputs + 1) * kLineSize)) {
    RoomCore::Prepare(48000.0);
}

void RoomCore::UpdateInputGains() {
    const double d = mDiffusion.load(kRelaxed);
    for (std::size_t i = 0; i < mInputGain.size(); ++i)
        mInputGain[i].store(d * kInputGains[i], kRelaxed);
    mGlide.Changed();
}

GlideSet<RoomCore::kGlided>::Values RoomCore::Settings() const {
    GlideSet<kGlided>::Values v{};
    v[0] = mFeedbackGain.load(kRelaxed);
    for (std::size_t i = 0; i < mInputGain.size(); ++i)
        v[1 + i] = mInputGain[i].load(kRelaxed);
    for (std::size_t k = 0; k < kLines; ++k)
        v[1 + mInputGain.size() + k] = mDampCoeff[k].load(kRelaxed);
    return v;
}

void RoomCore::UpdateDamping() {
    const double a = std::pow(mDamping.load(kRelaxed), 0.85);
    const double fc = 200.0 * std::pow(40.0, 1.0 - a);
    for (std::size_t k = 0; k < mDampCoeff.size(); ++k) {
        mDampCoeff[k].store(1.0 - std::exp(-kTwoPi * fc * kLineDampingMultipliers[k] / mSampleRate),
                            kRelaxed);
    }
    mGlide.Changed();
}

double RoomCore::DampingCutoffHz(int line) const {
    const double c = mDampCoeff[static_cast<std::size_t>(std::clamp(line, 0, kLines - 1))].load(kRelaxed);
    return -std::log(1.0 - c) * mSampleRate / kTwoPi;
}

void RoomCore::Prepare(double sampleRate) {
    mSampleRate = sampleRate > 0.0 ? sampleRate : 48000.0;
    const double fs = mSampleRate;
    auto samples = [fs](double seconds, double hi) {
        return static_cast<std::uint32_t>(std::clamp(std::round(seconds * fs), 1.0, hi));
    };
    for (std::size_t i = 0; i < mInputLen.size(); ++i)
        mInputLen[i] = samples(kInputSeconds[i], 8188.0);
    for (std::size_t i = 0; i < mTapLeft.size(); ++i) {
        mTapLeft[i] = samples(kTapLeftSeconds[i], 8188.0);
        mTapRight[i] = samples(kTapRightSeconds[i], 8188.0);
    }
    for (std::size_t k = 0; k < mLineLen.size(); ++k) {
        mLineLen[k] = samples(kLineSeconds[k], 8184.0);
        mLfo[k].Start(static_cast<double>(k) * kReverbPi / 4.0, kTwoPi * kLfoHz[k] / fs);
    }
    UpdateInputGains();
    mFeedbackGain.store(std::clamp(std::pow(10.0, -kLoopConstant / mDecaySeconds.load(kRelaxed)), 0.05, 0.97),
                        kRelaxed);
    UpdateDamping(); // the damping amount is kept; its coefficients belong to the rate
    mErLpCoeff = 1.0 - std::exp(-kTwoPi * kErLowPassHz / fs);
    Reset();
}

void RoomCore::Reset() {
    mFresh.Restart();
    mPos = 0;
    mDampState.fill(0.0);
    mErL = mErR = 0.0;
    // From silence the settings need no glide.
    mGlide.Restart(GlideSamples(mSampleRate), [this] { return Settings(); });
}

void RoomCore::SetDecay(double seconds) {
    const double t = std::max((std::isnan(seconds) ? 0.0 : seconds) / 2.0, 1e-6);
    mDecaySeconds.store(t, kRelaxed);
    mFeedbackGain.store(std::clamp(std::pow(10.0, -kLoopConstant / t), 0.05, 0.97), kRelaxed);
    mGlide.Changed();
}

void RoomCore::SetDamping(double amount) {
    mDamping.store(Clamp01(amount), kRelaxed);
    UpdateDamping();
}

void RoomCore::SetDiffusion(double amount) {
    mDiffusion.store(Clamp01(amount), kRelaxed);
    UpdateInputGains();
}

void RoomCore::Process(double monoIn, double* outLeft, double* outRight) {
    mGlide.Follow([this] { return Settings(); });
    const std::uint32_t writes = mFresh.Writes();
    double u = monoIn;
    for (std::size_t i = 0; i < mInput.size(); ++i) {
        u = mInput[i].AllPass(mPos, mInputLen[i], mGlide[1 + i], u, writes);
    }

    // Early reflections are read after the write, so their taps count from the new sample.
    mEarly.Write(mPos, u);
    double erL = 0.0;
    double erR = 0.0;
    for (std::size_t i = 0; i < mTapLeft.size(); ++i) {
        erL += mEarly.Tap(mPos + 1, mTapLeft[i], writes + 1);
        erR += mEarly.Tap(mPos + 1, mTapRight[i], writes + 1);
    }
    const double erNorm = 1.0 / std::sqrt(6.0);
    mErL += (erL * erNorm - mErL) * mErLpCoeff;
    mErR += (erR * erNorm - mErR) * mErLpCoeff;

    std::array<double, kLines> s{};
    for (std::size_t k = 0; k < s.size(); ++k) {
        const double tap = mLines[k].TapFrac(mPos, mLineLen[k] + kModDepth * mLfo[k].Next(), writes);
        mDampState[k] += (tap - mDampState[k]) * mGlide[1 + mInputGain.size() + k];
        s[k] = mDampState[k];
    }
    const double late = kLateShare;
    *outLeft = (s[0] + s[2] + s[4] + s[6]) * late + mErL * kEarlyShare;
    *outRight = (s[1] + s[3] + s[5] + s[7]) * late + mErR * kEarlyShare;

    Hadamard8(s);
    const double g = mGlide[0] / std::sqrt(8.0);
    for (std::size_t k = 0; k < s.size(); ++k)
        mLines[k].Write(mPos, g * s[k] + u);
    ++mPos;
    mFresh.Advance();
}

} // namespace hlv::dsp
