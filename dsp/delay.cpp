// Stereo / ping-pong delay: time, crossfaded re-timing, tone, width and mix.
#include "dsp/delay.h"

#include "dsp/note-division.h"

#include <algorithm>
#include <cmath>

namespace hlv::dsp {

namespace {
constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr double kPi = 3.14159265358979323846;
constexpr double kHalfPi = kPi / 2.0;

double Clamp01(double v) {
    return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0);
}
} // namespace

double Delay::ToneCoeffFor(double hz) const {
    if (hz <= 0.0) return 1.0; // never set: open
    return 1.0 - std::exp(-2.0 * kPi * hz / mSampleRate);
}

void Delay::Prepare(double sampleRate) {
    mSampleRate = sampleRate > 0.0 ? sampleRate : 48000.0;
    mLength = std::max(64, static_cast<int>(std::ceil(kLineSeconds * mSampleRate)));
    mLineL.Grow(static_cast<std::size_t>(mLength));
    mLineR.Grow(static_cast<std::size_t>(mLength));
    mCrossfadeLen = std::max(1, static_cast<int>(kCrossfadeSeconds * mSampleRate));
    mRetimeRequested.store(false, kRelaxed);
    mResetRequested.store(false, kRelaxed);
    mRetimePending = false;
    UpdateDelayTime(false);
    // The tone keeps its frequency across rate changes; only its coefficient is rate-bound.
    mToneCoeff.store(ToneCoeffFor(mToneHz.load(kRelaxed)), kRelaxed);
    mGlide.SetLength(GlideSamples(mSampleRate));
    mGeneration.Sync();
    TakeSettings(false);
    mWriteIndex = 0;
    mWritten = 0;
    ClearState();
}

void Delay::ClearState() {
    // The lines are not touched: reads older than mWritten return 0, as from a cleared line,
    // so a reset costs the same at any line length.
    mWriteIndex = 0;
    mWritten = 0;
    mPreviousDelay = mCurrentDelay;
    mCrossfadePos = mCrossfadeLen;
    mToneStateL = 0.0;
    mToneStateR = 0.0;
    // From silence the settings need no glide.
    mStarted = false;
    mGlide.Jump(mGlide.Targets());
}

void Delay::TakeSettings(bool glide) {
    const GlideSet<kGlided>::Values targets{mFeedback.load(kRelaxed), mToneCoeff.load(kRelaxed),
                                            mWidth.load(kRelaxed),    mDryGain.load(kRelaxed),
                                            mWetGain.load(kRelaxed),  mPingPong.load(kRelaxed) ? 1.0 : 0.0};
    mGlide.Set(targets, glide);
}

void Delay::Reset() {
    mResetRequested.store(true, std::memory_order_release);
}

void Delay::SetParam(int index, double value) {
    const double v = Clamp01(value);
    switch (index) {
    case 0:
        mFree.store(std::round(v) > 0.0, kRelaxed);
        mRetimeRequested.store(true, std::memory_order_release);
        break;
    case 1:
        mSyncIndex.store(std::clamp(static_cast<int>(std::round(11.0 * v)), 0, 11), kRelaxed);
        if (!mFree.load(kRelaxed)) mRetimeRequested.store(true, std::memory_order_release);
        break;
    case 2:
        mFreeMs.store(std::pow(2000.0, v), kRelaxed);
        if (mFree.load(kRelaxed)) mRetimeRequested.store(true, std::memory_order_release);
        break;
    case 3:
        mPingPong.store(std::round(v) > 0.0, kRelaxed);
        break;
    case 4:
        mFeedback.store(kMaxFeedback * v, kRelaxed);
        break;
    case 5: {
        const double hz = 500.0 * std::pow(36.0, v); // 500..18000 Hz
        mToneHz.store(hz, kRelaxed);
        mToneCoeff.store(ToneCoeffFor(hz), kRelaxed);
        break;
    }
    case 6:
        mWidth.store(2.0 * v, kRelaxed);
        break;
    case 7:
        mDryGain.store(std::cos(v * kHalfPi), kRelaxed);
        mWetGain.store(std::sin(v * kHalfPi), kRelaxed);
        break;
    default:
        return;
    }
    mGeneration.Bump();
}

void Delay::SetTempo(double bpm) {
    if (!(bpm > 0.0)) return;
    if (std::fabs(bpm - mTempo.load(kRelaxed)) < 1e-6) return;
    mTempo.store(bpm, kRelaxed);
    if (!mFree.load(kRelaxed)) mRetimeRequested.store(true, std::memory_order_release);
}

void Delay::UpdateDelayTime(bool crossfade) {
    double seconds = 0.0;
    if (mFree.load(kRelaxed)) {
        seconds = mFreeMs.load(kRelaxed) * 0.001;
    } else {
        double tempo = mTempo.load(kRelaxed);
        if (!(tempo > 0.0)) tempo = 120.0;
        seconds = 60.0 / tempo * NoteDivisionBeats(mSyncIndex.load(kRelaxed));
    }
    const double maximum = mLength < 5 ? 1.0 : static_cast<double>(mLength - 4);
    const double samples = std::max(1.0, std::min(maximum, seconds * mSampleRate));
    if (crossfade && mCrossfadeLen > 0) {
        if (std::fabs(samples - mCurrentDelay) < 1.0) return;
        mPreviousDelay = mCurrentDelay;
        mCurrentDelay = samples;
        mCrossfadePos = 0;
    } else {
        mCurrentDelay = mPreviousDelay = samples;
        mCrossfadePos = mCrossfadeLen;
    }
}

void Delay::ApplyRequests() {
    if (mResetRequested.load(kRelaxed) && mResetRequested.exchange(false, std::memory_order_acquire)) {
        ClearState();
    }
    if (mRetimeRequested.load(kRelaxed) && mRetimeRequested.exchange(false, std::memory_order_acquire)) {
        mRetimePending = true;
    }
    // Restarting a running crossfade would drop the half-faded tap at once (a jump); the new
    // time instead starts when the running fade has reached its destination.
    if (mRetimePending && mCrossfadePos >= mCrossfadeLen) {
        mRetimePending = false;
        UpdateDelayTime(true);
    }
}

double Delay::ReadInterpolated(const ZeroedBuffer& line, double delay) const {
    double r = static_cast<double>(mWriteIndex) - delay;
    if (r < 0.0) r += mLength;
    if (r >= mLength) r -= mLength;
    int i0 = static_cast<int>(r);
    if (i0 >= mLength) i0 = mLength - 1;
    const double frac = r - i0;
    const int i1 = i0 + 1 == mLength ? 0 : i0 + 1;
    // Age of a slot: how many writes ago it was written (1 = latest); older than the writes
    // since the last reset means cleared.
    int age0 = mWriteIndex - i0;
    if (age0 <= 0) age0 += mLength;
    int age1 = mWriteIndex - i1;
    if (age1 <= 0) age1 += mLength;
    const double s0 = age0 <= mWritten ? line[static_cast<std::size_t>(i0)] : 0.0;
    const double s1 = age1 <= mWritten ? line[static_cast<std::size_t>(i1)] : 0.0;
    return s0 + (s1 - s0) * frac;
}

void Delay::Process(double& left, double& right) {
    if (mLength == 0) return;
    ApplyRequests();
    // Until a sample has run nothing has been heard, so settings may jump.
    if (mGeneration.Take()) TakeSettings(mStarted);
    mStarted = true;
    mGlide.Step();

    double tapL = 0.0;
    double tapR = 0.0;
    if (mCrossfadePos < mCrossfadeLen) {
        const double a = static_cast<double>(mCrossfadePos) / mCrossfadeLen * kHalfPi;
        const double fadeOut = std::cos(a);
        const double fadeIn = std::sin(a);
        tapL = ReadInterpolated(mLineL, mPreviousDelay) * fadeOut +
               ReadInterpolated(mLineL, mCurrentDelay) * fadeIn;
        tapR = ReadInterpolated(mLineR, mPreviousDelay) * fadeOut +
               ReadInterpolated(mLineR, mCurrentDelay) * fadeIn;
        ++mCrossfadePos;
    } else {
        tapL = ReadInterpolated(mLineL, mCurrentDelay);
        tapR = ReadInterpolated(mLineR, mCurrentDelay);
    }

    const double toneCoeff = mGlide[kToneCoeffNow];
    mToneStateL += (tapL - mToneStateL) * toneCoeff;
    mToneStateR += (tapR - mToneStateR) * toneCoeff;

    const double feedback = mGlide[kFeedbackNow];
    const double pingPong = mGlide[kPingPongNow];
    const double mono = (left + right) * 0.5;
    const auto w = static_cast<std::size_t>(mWriteIndex);
    if (pingPong == 1.0) {
        // The input enters the left line only and each repeat crosses to the other side.
        mLineL[w] = mono + mToneStateR * feedback;
        mLineR[w] = mToneStateL * feedback;
    } else if (pingPong == 0.0) {
        mLineL[w] = mono + mToneStateL * feedback;
        mLineR[w] = mono + mToneStateR * feedback;
    } else {
        // Between the two routings while Stereo glides.
        mLineL[w] = mono + (mToneStateL + (mToneStateR - mToneStateL) * pingPong) * feedback;
        mLineR[w] =
            mono * (1.0 - pingPong) + (mToneStateR + (mToneStateL - mToneStateR) * pingPong) * feedback;
    }
    mWriteIndex = mWriteIndex + 1 == mLength ? 0 : mWriteIndex + 1;
    if (mWritten < mLength) ++mWritten;

    // The taps are heard unfiltered; only the feedback passes the tone filter.
    const double mid = (tapL + tapR) * 0.5;
    const double side = (tapL - tapR) * 0.5 * mGlide[kWidthNow];
    const double wet = mGlide[kWetGainNow];
    const double dry = mGlide[kDryGainNow];
    left = (mid + side) * wet + left * dry;
    right = (mid - side) * wet + right * dry;
}

} // namespace hlv::dsp
