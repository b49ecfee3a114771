// Three-band EQ: cookbook shelf and peak designs, hand-over of designs, DF-I processing.
#include "dsp/eq3-band.h"

#include <algorithm>
#include <cmath>

namespace hlv::dsp {

namespace {
constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr double kPi = 3.14159265358979323846;
constexpr double kSqrt2 = 1.41421356237309504880;
constexpr int kShelfStages = 3;

double Clamp01(double v) {
    return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0);
}

double Omega(double hz, double fs) {
    return 2.0 * kPi * std::clamp(hz, 10.0, 0.45 * fs) / fs;
}

EQ3Band::Coeffs Normalised(double b0, double b1, double b2, double a0, double a1, double a2) {
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}
} // namespace

EQ3Band::EQ3Band() {
    for (auto& section : mShared) {
        section[0].store(1.0, kRelaxed);
    }
}

double EQ3Band::GainDbFromKnob(double v) {
    v = Clamp01(v);
    return v < 0.5 ? -36.0 * (1.0 - 2.0 * v) : 24.0 * (v - 0.5);
}

EQ3Band::Coeffs EQ3Band::DesignLowShelf(double gainDb, double hz, double sampleRate) {
    const double w = Omega(hz, sampleRate);
    const double A = std::pow(10.0, gainDb / 40.0);
    const double alpha = std::sin(w) / kSqrt2;
    const double k = 2.0 * std::sqrt(A) * alpha;
    const double c = std::cos(w);
    return Normalised(A * ((A + 1.0) - (A - 1.0) * c + k), 2.0 * A * ((A - 1.0) - (A + 1.0) * c),
                      A * ((A + 1.0) - (A - 1.0) * c - k), (A + 1.0) + (A - 1.0) * c + k,
                      -2.0 * ((A - 1.0) + (A + 1.0) * c), (A + 1.0) + (A - 1.0) * c - k);
}

EQ3Band::Coeffs EQ3Band::DesignHighShelf(double gainDb, double hz, double sampleRate) {
    const double w = Omega(hz, sampleRate);
    const double A = std::pow(10.0, gainDb / 40.0);
    const double alpha = std::sin(w) / kSqrt2;
    const double k = 2.0 * std::sqrt(A) * alpha;
    const double c = std::cos(w);
    return Normalised(A * ((A + 1.0) + (A - 1.0) * c + k), -2.0 * A * ((A - 1.0) + (A + 1.0) * c),
                      A * ((A + 1.0) + (A - 1.0) * c - k), (A + 1.0) - (A - 1.0) * c + k,
                      2.0 * ((A - 1.0) - (A + 1.0) * c), (A + 1.0) - (A - 1.0) * c - k);
}

EQ3Band::Coeffs EQ3Band::DesignPeak(double gainDb, double hz, double sampleRate) {
    const double w = Omega(hz, sampleRate);
    const double A = std::pow(10.0, gainDb / 40.0);
    const double alpha = std::sin(w) / 2.0; // Q = 1
    return Normalised(1.0 + alpha * A, -2.0 * std::cos(w), 1.0 - alpha * A, 1.0 + alpha / A,
                      -2.0 * std::cos(w), 1.0 - alpha / A);
}

std::array<EQ3Band::Coeffs, EQ3Band::kSections> EQ3Band::DesignAll() const {
    std::array<Coeffs, kSections> d{};
    const Coeffs low =
        DesignLowShelf(mLowGainDb.load(kRelaxed) / kShelfStages, mLowFreq.load(kRelaxed), mSampleRate);
    const Coeffs high =
        DesignHighShelf(mHighGainDb.load(kRelaxed) / kShelfStages, mHighFreq.load(kRelaxed), mSampleRate);
    for (int i = 0; i < kShelfStages; ++i) {
        d[static_cast<std::size_t>(i)] = low;
        d[static_cast<std::size_t>(kShelfStages + 1 + i)] = high;
    }
    d[kShelfStages] = DesignPeak(mMidGainDb.load(kRelaxed), mMidFreq.load(kRelaxed), mSampleRate);
    return d;
}

void EQ3Band::Publish(const std::array<Coeffs, kSections>& design) {
    const std::uint32_t seq = mSequence.load(kRelaxed);
    mSequence.store(seq + 1, kRelaxed); // odd: being written
    // Release stores: a reader that sees any new coefficient also sees the odd sequence.
    constexpr auto kRelease = std::memory_order_release;
    for (std::size_t s = 0; s < design.size(); ++s) {
        const Coeffs& c = design[s];
        mShared[s][0].store(c.b0, kRelease);
        mShared[s][1].store(c.b1, kRelease);
        mShared[s][2].store(c.b2, kRelease);
        mShared[s][3].store(c.a1, kRelease);
        mShared[s][4].store(c.a2, kRelease);
    }
    mSequence.store(seq + 2, std::memory_order_release);
}

void EQ3Band::TakeNewDesign(bool glide) {
    const std::uint32_t seq = mSequence.load(std::memory_order_acquire);
    if (seq == mSeenSequence || (seq & 1u) != 0) return;
    // Acquire loads keep the closing sequence check after every coefficient read.
    constexpr auto kAcquire = std::memory_order_acquire;
    GlideSet<kCoeffCount>::Values copy{};
    for (std::size_t i = 0; i < copy.size(); ++i)
        copy[i] = mShared[i / 5][i % 5].load(kAcquire);
    if (mSequence.load(kRelaxed) != seq) return; // torn: try again next sample
    mSeenSequence = seq;
    mGlide.Set(copy, glide);
    if (!glide) CopyGlide();
}

void EQ3Band::CopyGlide() {
    for (std::size_t s = 0; s < mActive.size(); ++s) {
        const std::size_t i = 5 * s;
        mActive[s] = {mGlide[i], mGlide[i + 1], mGlide[i + 2], mGlide[i + 3], mGlide[i + 4]};
    }
}

void EQ3Band::Prepare(double sampleRate) {
    mSampleRate = sampleRate > 0.0 ? sampleRate : 48000.0;
    mGlide.SetLength(GlideSamples(mSampleRate));
    Publish(DesignAll());
    TakeNewDesign(false);
    mResetRequested.store(false, kRelaxed);
    mStarted = false;
    mState = {};
}

void EQ3Band::Reset() {
    mResetRequested.store(true, std::memory_order_release);
}

void EQ3Band::SetParam(int index, double value) {
    const double v = Clamp01(value);
    switch (index) {
    case 0:
        mLowGainDb.store(GainDbFromKnob(v), kRelaxed);
        break;
    case 1:
        mLowFreq.store(50.0 * std::pow(10.0, v), kRelaxed);
        break; // 50..500 Hz
    case 2:
        mMidGainDb.store(GainDbFromKnob(v), kRelaxed);
        break;
    case 3:
        mMidFreq.store(200.0 * std::pow(25.0, v), kRelaxed);
        break; // 200..5000 Hz
    case 4:
        mHighGainDb.store(GainDbFromKnob(v), kRelaxed);
        break;
    case 5:
        mHighFreq.store(2000.0 * std::pow(6.0, v), kRelaxed);
        break; // 2..12 kHz
    default:
        return;
    }
    Publish(DesignAll());
}

void EQ3Band::Process(double& left, double& right) {
    if (mResetRequested.load(kRelaxed) && mResetRequested.exchange(false, std::memory_order_acquire)) {
        // From silence the design needs no glide.
        mState = {};
        mStarted = false;
        mGlide.Jump(mGlide.Targets());
        CopyGlide();
    }
    // Until a sample has run nothing has been heard, so a new design may apply at once.
    TakeNewDesign(mStarted);
    mStarted = true;
    if (mGlide.Moving()) {
        mGlide.Step();
        CopyGlide();
    }
    double io[2] = {left, right};
    for (std::size_t s = 0; s < mActive.size(); ++s) {
        const Coeffs& c = mActive[s];
        for (std::size_t ch = 0; ch < 2; ++ch) {
            State& st = mState[s][ch];
            const double x = io[ch];
            const double y = c.b0 * x + c.b1 * st.x1 + c.b2 * st.x2 - c.a1 * st.y1 - c.a2 * st.y2;
            st.x2 = st.x1;
            st.x1 = x;
            st.y2 = st.y1;
            st.y1 = y;
            io[ch] = y;
        }
    }
    left = io[0];
    right = io[1];
}

} // namespace hlv::dsp
