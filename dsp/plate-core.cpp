// Plate reverb: Dattorro's figure-eight tank with input diffusion and output taps.
#include "dsp/plate-core.h"

#include "dsp/reverb-math.h"

#include <algorithm>
#include <cmath>

namespace hlv::dsp {

namespace {
constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr double kTwoPi = 2.0 * kReverbPi;
constexpr std::array<double, 4> kInputLen{142, 107, 379, 277};
constexpr std::array<double, 4> kInputGains{0.75, 0.75, 0.625, 0.625};
// Tank order: all-pass 1, delay 1, all-pass 2, delay 2, all-pass 3, delay 3, all-pass 4, delay 4.
constexpr std::array<double, 8> kTankLen{672, 4453, 1800, 3720, 908, 4217, 2656, 3163};
constexpr std::array<double, 7> kTapLeft{266, 2974, 1913, 1996, 1990, 187, 1066};
constexpr std::array<double, 7> kTapRight{353, 3627, 1228, 2673, 2111, 335, 121};
constexpr double kExcursion = 8.0;      // reference samples
constexpr double kModulatedGain = -0.7; // all-passes 1 and 3
constexpr double kPlainGain = 0.5;      // all-passes 2 and 4
constexpr double kLfoHz = 0.7;
constexpr double kOutputGain = 0.6;
// 3 x 0.18135 s, the mean time between two decay multipliers in the tank.
constexpr double kLoopConstant = 0.54405;

double Clamp01(double v) {
    return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0);
}
} // namespace

PlateCore::PlateCore()
    : mInput(LinesIn<kInputSize, kInputs>(mMemory.data())),
      mTank(LinesIn<kTankSize, kTankLines>(mMemory.data() + kInputs * kInputSize)) {
    PlateCore::Prepare(48000.0);
}

void PlateCore::UpdateInputGains() {
    const double d = mDiffusion.load(kRelaxed);
    for (std::size_t i = 0; i < mInputGain.size(); ++i)
        mInputGain[i].store(d * kInputGains[i], kRelaxed);
    mGlide.Changed();
}

GlideSet<PlateCore::kGlided>::Values PlateCore::Settings() const {
    return {mFeedbackGain.load(kRelaxed), mDampingCoeff.load(kRelaxed), mInputGain[0].load(kRelaxed),
            mInputGain[1].load(kRelaxed), mInputGain[2].load(kRelaxed), mInputGain[3].load(kRelaxed)};
}

void PlateCore::UpdateDamping() {
    const double amount = mDamping.load(kRelaxed);
    if (amount < 0.0) return; // never set: the constructor's coefficient stays
    const double fc = 200.0 * std::pow(80.0, 1.0 - amount);
    mDampingCoeff.store(1.0 - std::exp(-kTwoPi * fc / mSampleRate), kRelaxed);
    mGlide.Changed();
}

double PlateCore::DampingCutoffHz() const {
    return -std::log(1.0 - mDampingCoeff.load(kRelaxed)) * mSampleRate / kTwoPi;
}

void PlateCore::Prepare(double sampleRate) {
    mSampleRate = sampleRate > 0.0 ? sampleRate : 48000.0;
    const double scale = mSampleRate / kReferenceRate;
    auto scaled = [scale](double n, double hi) { return std::clamp(std::round(n * scale), 1.0, hi); };
    for (std::size_t i = 0; i < mInputLen.size(); ++i) {
        mInputLen[i] = static_cast<std::uint32_t>(scaled(kInputLen[i], 4092.0));
    }
    for (std::size_t i = 0; i < mTankLen.size(); ++i)
        mTankLen[i] = scaled(kTankLen[i], 65532.0);
    for (std::size_t i = 0; i < mTapLeft.size(); ++i) {
        mTapLeft[i] = static_cast<std::uint32_t>(scaled(kTapLeft[i], 65532.0));
        mTapRight[i] = static_cast<std::uint32_t>(scaled(kTapRight[i], 65532.0));
    }
    mExcursion = std::round(kExcursion * scale);
    mPhaseInc = kTwoPi * kLfoHz / mSampleRate;
    UpdateInputGains();
    SetDecay(mDecaySeconds.load(kRelaxed));
    UpdateDamping();
    Reset();
}

void PlateCore::Reset() {
    mFresh.Restart();
    mPos = 0;
    mLp1 = mLp2 = 0.0;
    mCross2 = mCross4 = 0.0;
    mPhase = 0.0;
    // From silence the settings need no glide.
    mGlide.Restart(GlideSamples(mSampleRate), [this] { return Settings(); });
}

void PlateCore::SetDecay(double seconds) {
    const double t = std::max(std::isnan(seconds) ? 0.0 : seconds, 1e-6);
    mDecaySeconds.store(t, kRelaxed);
    mFeedbackGain.store(std::clamp(std::pow(10.0, -kLoopConstant / t), 0.05, 0.95), kRelaxed);
    mGlide.Changed();
}

void PlateCore::SetDamping(double amount) {
    mDamping.store(Clamp01(amount), kRelaxed);
    UpdateDamping();
}

void PlateCore::SetDiffusion(double amount) {
    mDiffusion.store(Clamp01(amount), kRelaxed);
    UpdateInputGains();
}

double PlateCore::ModulatedAllPass(Tank line, double base, double mod, double in, std::uint32_t writes) {
    const double delay = std::max(1.0, base + mExcursion * mod);
    auto& l = mTank[line];
    const double d = l.TapFrac(mPos, delay, writes);
    const double v = in - kModulatedGain * d;
    l.Write(mPos, v);
    return kModulatedGain * v + d;
}

void PlateCore::Process(double monoIn, double* outLeft, double* outRight) {
    mGlide.Follow([this] { return Settings(); });
    const std::uint32_t writes = mFresh.Writes();
    const double decay = mGlide[0];
    const double damping = mGlide[1];
    const double m1 = std::sin(mPhase);
    const double m2 = -m1; // sin(phase + pi)
    mPhase += mPhaseInc;
    if (mPhase >= kTwoPi) mPhase -= kTwoPi;

    double u = monoIn;
    for (std::size_t i = 0; i < mInput.size(); ++i) {
        u = mInput[i].AllPass(mPos, mInputLen[i], mGlide[2 + i], u, writes);
    }
    auto len = [this](Tank t) { return static_cast<std::uint32_t>(mTankLen[t]); };

    // Left half.
    const double a = ModulatedAllPass(kAp1, mTankLen[kAp1], m1, u + decay * mCross4, writes);
    const double b = mTank[kDelay1].Tap(mPos, len(kDelay1), writes);
    mTank[kDelay1].Write(mPos, a);
    mLp1 += (b - mLp1) * damping;
    const double ap2 = mTank[kAp2].AllPass(mPos, len(kAp2), kPlainGain, mLp1 * decay, writes);
    const double c = mTank[kDelay2].Tap(mPos, len(kDelay2), writes);
    mTank[kDelay2].Write(mPos, ap2);

    // Right half.
    const double e = ModulatedAllPass(kAp3, mTankLen[kAp3], m2, u + decay * mCross2, writes);
    const double f = mTank[kDelay3].Tap(mPos, len(kDelay3), writes);
    mTank[kDelay3].Write(mPos, e);
    mLp2 += (f - mLp2) * damping;
    const double ap4 = mTank[kAp4].AllPass(mPos, len(kAp4), kPlainGain, mLp2 * decay, writes);
    const double h = mTank[kDelay4].Tap(mPos, len(kDelay4), writes);
    mTank[kDelay4].Write(mPos, ap4);

    mCross2 = c;
    mCross4 = h;
    ++mPos;
    mFresh.Advance();

    const std::uint32_t w = mFresh.Writes();
    auto tap = [this, w](Tank t, std::uint32_t age) { return mTank[t].Tap(mPos, age, w); };
    *outLeft = kOutputGain * (tap(kDelay3, mTapLeft[0]) + tap(kDelay3, mTapLeft[1]) - tap(kAp4, mTapLeft[2]) +
                              tap(kDelay4, mTapLeft[3]) - tap(kDelay1, mTapLeft[4]) - tap(kAp2, mTapLeft[5]) -
                              tap(kDelay2, mTapLeft[6]));
    *outRight =
        kOutputGain * (tap(kDelay1, mTapRight[0]) + tap(kDelay1, mTapRight[1]) - tap(kAp2, mTapRight[2]) +
                       tap(kDelay2, mTapRight[3]) - tap(kDelay3, mTapRight[4]) - tap(kAp4, mTapRight[5]) -
                       tap(kDelay4, mTapRight[6]));
}

} // namespace hlv::dsp
