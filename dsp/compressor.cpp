// Stereo-linked peak compressor with soft knee, make-up gain and four characters.
#include "dsp/compressor.h"

#include <algorithm>
#include <cmath>

namespace hlv::dsp {

namespace {
constexpr auto kRelaxed = std::memory_order_relaxed;

// A NaN parameter value maps to 0, the bottom of every range below, instead of passing NaN into
// the settings.
double Clamp01(double v) {
    return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0);
}
// Gives the one-pole coefficient exp(-1/n), with n floored at 1 sample so a zero or tiny time
// cannot divide by zero. For example, 10 ms at 48 kHz is 480 samples, giving about 0.99792.
double OnePole(double samples) {
    return std::exp(-1.0 / std::max(1.0, samples));
}
} // namespace

// Runs on the parameter thread from SetParam and also from Prepare. The opto releases are 5x and
// 15x the release length: 100 ms at 48 kHz is 4800 samples, so they become 24000 and 72000
// samples.
void Compressor::UpdateCoefficients() {
    const double fs = mSampleRate;
    const double release = mReleaseMs.load(kRelaxed) * 0.001 * fs;
    mAttackCoeff.store(OnePole(mAttackMs.load(kRelaxed) * 0.001 * fs), kRelaxed);
    mReleaseCoeff.store(OnePole(release), kRelaxed);
    mOptoFastCoeff.store(OnePole(5.0 * release), kRelaxed);
    mOptoSlowCoeff.store(OnePole(15.0 * release), kRelaxed);
}

Compressor::Compressor() {
    Compressor::Prepare(48000.0);
}

// Order matters here: the coefficients need the rate, and the glide length must be set before
// TakeSettings(false) jumps to the targets. A pending reset is dropped because the state is
// cleared here anyway.
void Compressor::Prepare(double sampleRate) {
    mSampleRate = sampleRate > 0.0 ? sampleRate : 48000.0;
    UpdateCoefficients();
    mProgramRiseCoeff = OnePole(mSampleRate);       // 1 s
    mProgramFallCoeff = OnePole(3.0 * mSampleRate); // 3 s
    mResetRequested.store(false, kRelaxed);
    mReductionEnv = mOptoEnv = mProgramLevel = 0.0;
    mGlide.SetLength(GlideSamples(mSampleRate));
    mGeneration.Sync();
    TakeSettings(false);
    mStarted = false;
}

void Compressor::TakeSettings(bool glide) {
    const auto mode = static_cast<CompressorMode>(mMode.load(kRelaxed));
    // Mode is spread into three 0/1 shares, with Clean leaving all three at 0. Gliding the shares
    // crossfades one character into another.
    const GlideSet<kGlided>::Values targets{mThresholdDb.load(kRelaxed),
                                            mSlope.load(kRelaxed),
                                            mKneeDb.load(kRelaxed),
                                            mMix.load(kRelaxed),
                                            mode == CompressorMode::kOpto ? 1.0 : 0.0,
                                            mode == CompressorMode::kFet ? 1.0 : 0.0,
                                            mode == CompressorMode::kVariMu ? 1.0 : 0.0};
    if (!glide) {
        mGlide.Jump(targets);
        return;
    }
    // The opto envelope of a character not heard for a while is stale: Opto joins from where
    // the main envelope is.
    if (targets[kOptoShare] > 0.0 && mGlide[kOptoShare] == 0.0) mOptoEnv = mReductionEnv;
    mGlide.Retarget(targets);
}

void Compressor::Reset() {
    mResetRequested.store(true, std::memory_order_release);
}

void Compressor::SetParam(int index, double value) {
    const double v = Clamp01(value);
    switch (index) {
    case 0:
        mThresholdDb.store(60.0 * v - 60.0, kRelaxed);
        break;
    case 1:
        mSlope.store(1.0 - 1.0 / (1.0 + 19.0 * v * v), kRelaxed);
        break;
    case 2:
        mAttackMs.store(0.1 * std::pow(2000.0, v), kRelaxed);
        UpdateCoefficients();
        break;
    case 3:
        mReleaseMs.store(5.0 * std::pow(200.0, v), kRelaxed);
        UpdateCoefficients();
        break;
    case 4:
        mMix.store(v, kRelaxed);
        break;
    case 5:
        mMode.store(std::clamp(static_cast<int>(std::round(3.0 * v)), 0, 3), kRelaxed);
        break;
    case 6:
        mKneeDb.store(24.0 * v, kRelaxed);
        break;
    default:
        return;
    }
    mGeneration.Bump();
}

// Uses the targets, not the glided values. At threshold -12 dB and slope 0.75 it gives 4.5 dB; at
// -60 dB and slope 0.95 it gives 28.5 dB, capped to 18.
double Compressor::MakeupDb() const {
    return std::min(mSlope.load(kRelaxed) * -mThresholdDb.load(kRelaxed) / 2.0, kMaxMakeupDb);
}

void Compressor::Process(double& left, double& right) {
    // The cheap relaxed load skips the read-modify-write when nothing is pending. The acquire
    // pairs with the release store in Reset.
    if (mResetRequested.load(kRelaxed) && mResetRequested.exchange(false, std::memory_order_acquire)) {
        // From silence the settings need no glide.
        mReductionEnv = mOptoEnv = mProgramLevel = 0.0;
        mStarted = false;
        mGlide.Jump(mGlide.Targets());
    }
    // Until a sample has run nothing has been heard, so settings may jump.
    if (mGeneration.Take()) TakeSettings(mStarted);
    mStarted = true;
    mGlide.Step();
    const double threshold = mGlide[kThresholdNow];
    const double slope = mGlide[kSlopeNow];
    const double attack = mAttackCoeff.load(kRelaxed);

    // The louder channel's peak drives both channels, floored at 1e-6 (-120 dB) so log10 never
    // sees zero.
    const double level = 20.0 * std::log10(std::max(1e-6, std::max(std::fabs(left), std::fabs(right))));
    const double knee = mGlide[kKneeNow] + kVariMuExtraKneeDb * mGlide[kVariMuShare];
    const double over = level - threshold;

    double target = 0.0;
    if (knee <= 0.0) {
        target = level <= threshold ? 0.0 : slope * over;
    } else {
        // The quadratic knee runs over ±h. At over=-h it gives 0, and at over=+h it gives slope*h,
        // meeting the straight line; with a 6 dB knee and over=0 it gives 0.75*9/12 = 0.5625 dB.
        const double h = knee / 2.0;
        if (over > h) {
            target = slope * over;
        } else if (over >= -h) {
            target = slope * (over + h) * (over + h) / (2.0 * knee);
        }
    }

    // Takes the attack coefficient while the reduction grows and the release coefficient while it
    // shrinks.
    mReductionEnv =
        target + (mReductionEnv - target) * (target > mReductionEnv ? attack : mReleaseCoeff.load(kRelaxed));
    double reduction = mReductionEnv;
    const double opto = mGlide[kOptoShare];
    if (opto > 0.0) {
        // Reduction is normalised to 18 dB and capped at 1. A sustained level moves the opto
        // release from 5x toward 15x.
        const double p = std::min(mReductionEnv / 18.0, 1.0);
        mProgramLevel = p + (mProgramLevel - p) * (mProgramLevel < p ? mProgramRiseCoeff : mProgramFallCoeff);
        const double fast = mOptoFastCoeff.load(kRelaxed);
        const double slow = mOptoSlowCoeff.load(kRelaxed);
        const double release = fast + (slow - fast) * mProgramLevel;
        mOptoEnv = target + (mOptoEnv - target) * (target > mOptoEnv ? attack : release);
        // The max keeps opto from ever reducing less than the plain envelope.
        const double optoReduction = std::max(mReductionEnv, mOptoEnv);
        reduction = opto < 1.0 ? reduction + (optoReduction - reduction) * opto : optoReduction;
    }

    // Follows the glided threshold and slope, so the make-up gain moves smoothly.
    const double makeup = std::min(slope * -threshold / 2.0, kMaxMakeupDb);
    const double gain = std::pow(10.0, (makeup - reduction) / 20.0);
    double yL = gain * left;
    double yR = gain * right;
    const double fet = mGlide[kFetShare];
    if (fet > 0.0) {
        // Bias of 0.08 gives even harmonics; tanh(0.096) removes the offset it adds at rest.
        const double rest = std::tanh(0.096);
        // Dividing by 1.2 keeps the small-signal slope near unity.
        const double fetL = (std::tanh(1.2 * (yL + 0.08)) - rest) / 1.2;
        const double fetR = (std::tanh(1.2 * (yR + 0.08)) - rest) / 1.2;
        yL = fet < 1.0 ? yL + (fetL - yL) * fet : fetL;
        yR = fet < 1.0 ? yR + (fetR - yR) * fet : fetR;
    }
    const double variMu = mGlide[kVariMuShare];
    if (variMu > 0.0) {
        // This odd-symmetric term, with variMu at 1, maps an input of 1.0 to 0.928.
        yL -= 0.072 * yL * std::fabs(yL) * variMu;
        yR -= 0.072 * yR * std::fabs(yR) * variMu;
    }
    const double mix = mGlide[kMixNow];
    // The dry part is the untouched input sample.
    left = (1.0 - mix) * left + mix * yL;
    right = (1.0 - mix) * right + mix * yR;
}

} // namespace hlv::dsp
