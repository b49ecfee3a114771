// Reverb effect: pre-delay, algorithm crossfade, tone, width and mix around the cores.
#include "dsp/reverb.h"

#include "dsp/reverb-math.h"

#include <algorithm>
#include <cmath>

namespace hlv::dsp {

namespace {
constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr double kTwoPi = 2.0 * kReverbPi;
constexpr double kPreLowPassHz = 9000.0;
constexpr double kMaxPreDelaySeconds = 0.2;
constexpr double kPreDelayFadeSeconds = 0.02;

double Clamp01(double v) {
    return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0);
}
} // namespace

Reverb::Reverb() {
    Reverb::Prepare(48000.0);
}

ReverbCore& Reverb::Core(int index) {
    switch (index) {
    case 0:
        return mHall;
    case 1:
        return mPlate;
    default:
        return mRoom;
    }
}

void Reverb::Prepare(double sampleRate) {
    mSampleRate = sampleRate > 0.0 ? sampleRate : 48000.0;
    mPreLpCoeff = 1.0 - std::exp(-kTwoPi * kPreLowPassHz / mSampleRate);
    mCrossfadeStep = 1.0 / std::max(1.0, std::round(kCrossfadeSeconds * mSampleRate));
    // Times and cutoffs are kept as such: a new rate recomputes their sample counts.
    mPreDelaySamples.store(
        std::min(mPreDelayKnob.load(kRelaxed) * kMaxPreDelaySeconds * mSampleRate, kMaxPreDelaySamples),
        kRelaxed);
    const double toneHz = mToneHz.load(kRelaxed);
    mToneCoeff.store(toneHz > 0.0 ? 1.0 - std::exp(-kTwoPi * toneHz / mSampleRate) : 1.0, kRelaxed);
    mPreDelayFade.SetLength(GlideSamples(mSampleRate, kPreDelayFadeSeconds));
    for (int i = 0; i < kCores; ++i)
        Core(i).Prepare(mSampleRate);
    ApplyMode(mRequestedMode.load(kRelaxed));
    mResetRequested.store(false, kRelaxed);
    ClearState();
}

void Reverb::ClearState() {
    mPreFresh.Restart();
    mPrePos = 0;
    mPreLp = 0.0;
    mToneL = mToneR = 0.0;
    for (int i = 0; i < kCores; ++i)
        Core(i).Reset();
    mLevel = mTarget;
    // From silence the settings need no glide.
    mGlide.Restart(GlideSamples(mSampleRate), [this] { return Settings(); });
    mPreDelayFade.Jump(mPreDelaySamples.load(kRelaxed));
    mStarted = false;
}

GlideSet<Reverb::kGlided>::Values Reverb::Settings() const {
    return {mToneCoeff.load(kRelaxed), mWidth.load(kRelaxed), mDryGain.load(kRelaxed),
            mWetGain.load(kRelaxed)};
}

void Reverb::Reset() {
    mResetRequested.store(true, std::memory_order_release);
}

void Reverb::ApplyMode(int mode) {
    if (mode == mMode) return;
    // A core still fading out keeps its tail and fades back in; a silent one starts empty
    // so it never replays a stale tail.
    if (mLevel[static_cast<std::size_t>(mode)] <= 0.0) Core(mode).Reset();
    mMode = mode;
    for (int i = 0; i < kCores; ++i)
        mTarget[static_cast<std::size_t>(i)] = i == mode ? 1.0 : 0.0;
}

void Reverb::SetParam(int index, double value) {
    const double v = Clamp01(value);
    switch (index) {
    case 0:
        mRequestedMode.store(std::clamp(static_cast<int>(std::round(2.0 * v)), 0, 2), kRelaxed);
        break;
    case 1:
        mPreDelayKnob.store(v, kRelaxed);
        mPreDelaySamples.store(std::min(v * kMaxPreDelaySeconds * mSampleRate, kMaxPreDelaySamples),
                               kRelaxed);
        mGlide.Changed();
        break;
    case 2: {
        const double seconds = 0.3 * std::pow(100.0 / 3.0, v); // 0.3..10 s
        for (int i = 0; i < kCores; ++i)
            Core(i).SetDecay(seconds);
        break;
    }
    case 3:
        for (int i = 0; i < kCores; ++i)
            Core(i).SetDamping(v);
        break;
    case 4:
        for (int i = 0; i < kCores; ++i)
            Core(i).SetDiffusion(v);
        break;
    case 5: {
        const double hz = 1000.0 * std::pow(16.0, v); // 1..16 kHz
        mToneHz.store(hz, kRelaxed);
        mToneCoeff.store(1.0 - std::exp(-kTwoPi * hz / mSampleRate), kRelaxed);
        mGlide.Changed();
        break;
    }
    case 6:
        mWidth.store(2.0 * v, kRelaxed);
        mGlide.Changed();
        break;
    case 7:
        mDryGain.store(std::cos(v * kReverbPi / 2.0), kRelaxed);
        mWetGain.store(std::sin(v * kReverbPi / 2.0), kRelaxed);
        mGlide.Changed();
        break;
    default:
        break;
    }
}

void Reverb::Process(double& left, double& right) {
    ApplyMode(mRequestedMode.load(kRelaxed));
    if (mResetRequested.load(kRelaxed) && mResetRequested.exchange(false, std::memory_order_acquire)) {
        ClearState();
    }

    // The pre-delay changes with the other settings. Until a sample has run nothing has been
    // heard, so it may jump.
    if (mGlide.Follow([this] { return Settings(); })) {
        const double preDelay = mPreDelaySamples.load(kRelaxed);
        if (mStarted) {
            mPreDelayFade.Retarget(preDelay);
        } else {
            mPreDelayFade.Jump(preDelay);
        }
    }
    mStarted = true;
    mPreDelayFade.Advance();

    // Pre-delay: write first, so a delay of 0 reads the sample just written.
    mPreDelay.Write(mPrePos, (left + right) * 0.5);
    ++mPrePos;
    mPreFresh.Advance();
    const std::uint32_t writes = mPreFresh.Writes();
    double delayed = mPreDelay.TapFrac(mPrePos, mPreDelayFade.To() + 1.0, writes);
    if (mPreDelayFade.Fading()) {
        const double old = mPreDelay.TapFrac(mPrePos, mPreDelayFade.From() + 1.0, writes);
        delayed = old + (delayed - old) * mPreDelayFade.Mix();
    }
    mPreLp += (delayed - mPreLp) * mPreLpCoeff;

    double wetL = 0.0;
    double wetR = 0.0;
    for (int i = 0; i < kCores; ++i) {
        const auto k = static_cast<std::size_t>(i);
        double coreL = 0.0;
        double coreR = 0.0;
        if (mLevel[k] > 0.0 || mTarget[k] > 0.0) Core(i).Process(mPreLp, &coreL, &coreR);
        if (mLevel[k] < mTarget[k]) {
            mLevel[k] = std::min(mTarget[k], mLevel[k] + mCrossfadeStep);
        } else if (mLevel[k] > mTarget[k]) {
            mLevel[k] = std::max(mTarget[k], mLevel[k] - mCrossfadeStep);
        }
        wetL += mLevel[k] * coreL;
        wetR += mLevel[k] * coreR;
    }
    const double toneCoeff = mGlide[kToneCoeffNow];
    mToneL += (wetL - mToneL) * toneCoeff;
    mToneR += (wetR - mToneR) * toneCoeff;

    const double side = (mToneL - mToneR) * 0.5 * mGlide[kWidthNow];
    const double mid = (mToneL + mToneR) * 0.5;
    const double wet = mGlide[kWetGainNow];
    const double dry = mGlide[kDryGainNow];
    left = (mid + side) * wet + left * dry;
    right = (mid - side) * wet + right * dry;
}

} // namespace hlv::dsp
