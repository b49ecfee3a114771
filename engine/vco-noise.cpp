// Coloured noise generator of the oscillator's Noise waveform.
#include "engine/vco-noise.h"

#include <cmath>
#include <numbers>

namespace hlv {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kReferenceRate = 96000.0; // rate at which the noise gain is 0.632
constexpr double kBaseGain = 0.632;
constexpr double kSlowRateHz = 29.3;     // level-cycle rate
constexpr double kWobbleRateHz = 1000.0; // wobble register step rate
constexpr double kWobbleMix = 0.082;     // wobble weight in the output
constexpr double kAmplitudeCutoffHz = 1000.0;
constexpr double kOutputCutoffHz = 1.0e6;

constexpr std::uint32_t kWhiteTaps = 0xD0000001u;
constexpr std::uint8_t kSlowTaps = 0xB8u;
constexpr std::uint32_t kWobbleTaps = 0xE10000u;
constexpr std::uint32_t kWobbleMask = 0xFFFFFFu;
constexpr std::int32_t kWobbleCentre = 0x800000;

// One-pole smoothing coefficient T / (T + 1 / (2 pi fc)) with T = 1 / rate.
double OnePoleCoef(double rate, double cutoffHz) {
    const double t = 1.0 / rate;
    return t / (t + 1.0 / (kTwoPi * cutoffHz));
}

} // namespace

VcoNoise::VcoNoise() {
    Prepare(mSampleRate);
}

void VcoNoise::Prepare(double rate) {
    mSampleRate = rate;
    mGain = kBaseGain * std::sqrt(rate / kReferenceRate);
    mWhiteStepRate = 1.0;
    mSlowIncrement = kSlowRateHz / rate;
    mWobbleIncrement = kWobbleRateHz / rate;
    mAmplitudeCoef = OnePoleCoef(rate, kAmplitudeCutoffHz);
    mOutputCoef = OnePoleCoef(rate, kOutputCutoffHz);

    mLowShelf.DesignLowShelf(rate, 62.0, 10.7, 0.94);
    mAirShelf.DesignHighShelf(rate, 14678.61, -7.91, 0.799);
    mPresenceShelf.DesignHighShelf(rate, 2931.0, -15.6, 0.53);
    mWobbleLowPass.DesignLowPass(rate, 35.0, 5.0);
    mWobblePeak.DesignPeaking(rate, 55.0, -3.0, 2.0);
    mWhiteRegister = kWhiteSeed;
    mSlowRegister = kSlowSeed;
    mWobbleRegister = kWobbleSeed;
    Reset();
}

void VcoNoise::Reset() {
    mWhiteAccumulator = 0.0;
    mWhite = 0.0;
    mSlowPhase = 0.0;
    mLevel = 0.5;
    mAmplitude = 0.0;
    mWobblePhase = 0.0;
    mWobble = 0.0;
    mOutput = 0.0;
    mLowShelf.Clear();
    mAirShelf.Clear();
    mPresenceShelf.Clear();
    mWobbleLowPass.Clear();
    mWobblePeak.Clear();
}

double VcoNoise::Sample() {
    mWhiteAccumulator += mWhiteStepRate;
    while (mWhiteAccumulator >= 1.0) {
        mWhiteAccumulator -= 1.0;
        const std::uint32_t out = mWhiteRegister & 1u;
        mWhiteRegister = (mWhiteRegister >> 1) ^ (out != 0u ? kWhiteTaps : 0u);
        mWhite = static_cast<double>(static_cast<std::int32_t>(mWhiteRegister)) * 0x1p-31;
    }

    mSlowPhase += mSlowIncrement;
    if (mSlowPhase >= 1.0) {
        mSlowPhase -= std::floor(mSlowPhase); // one step per wrap, even at absurdly low rates
        const unsigned out = mSlowRegister & 1u;
        mSlowRegister = static_cast<std::uint8_t>((mSlowRegister >> 1) ^ (out != 0u ? kSlowTaps : 0u));
        const int s = static_cast<std::int8_t>(mSlowRegister);
        mLevel = std::abs(static_cast<double>(s)) / 128.0 * 0.4 + 0.6;
    }
    const double target = 0.5 + (0.5 - 0.5 * std::cos(kTwoPi * mSlowPhase)) * mLevel * 0.5;
    mAmplitude += (target - mAmplitude) * mAmplitudeCoef;

    const double x = mWhite * mAmplitude * mGain;
    // Two pass-through sections sit between the low shelf and the air shelf in the voicing; they
    // change nothing and are left out.
    const double n = mPresenceShelf.Process(mAirShelf.Process(mLowShelf.Process(x)));

    mWobblePhase += mWobbleIncrement;
    if (mWobblePhase >= 1.0) {
        mWobblePhase -= std::floor(mWobblePhase);
        const std::uint32_t out = mWobbleRegister & 1u;
        mWobbleRegister = (mWobbleRegister >> 1) ^ (out != 0u ? kWobbleTaps : 0u);
        const auto centred = static_cast<std::int32_t>(mWobbleRegister & kWobbleMask) - kWobbleCentre;
        mWobble = static_cast<double>(centred) * 0x1p-23;
    }
    const double m = mWobblePeak.Process(mWobbleLowPass.Process(mWobble));

    mOutput += (kWobbleMix * m + n - mOutput) * mOutputCoef;
    return mOutput;
}

} // namespace hlv
