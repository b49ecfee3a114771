// ScopeCapture; see scope-capture.h.
#include "engine/scope-capture.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace hlv {

namespace {
constexpr std::int64_t kSampleMask = ScopeCapture::kSampleRingSize - 1;
constexpr std::int64_t kColumnMask = ScopeCapture::kColumnRingSize - 1;
constexpr std::int64_t kMarkMask = ScopeCapture::kMarkRingSize - 1;
constexpr std::int64_t kGateMask = ScopeCapture::kGateRingSize - 1;
constexpr double kAudibleGain = 0.05; // a VCO below this mix gain gives no usable cycles
constexpr double kClearlyLower = 0.94; // VCO2 must run at least ~6 % (one semitone) lower

std::size_t Slot(int source, std::int64_t index, std::int64_t size, std::int64_t mask) {
    return static_cast<std::size_t>((source & 1) * size + (index & mask));
}
} // namespace

ScopeCapture::ScopeCapture()
    : mSamples(2 * kSampleRingSize), mMin(2 * kColumnRingSize), mMax(2 * kColumnRingSize),
      mMarks(kMarkRingSize), mGates(kGateRingSize) {
    Reset(48000.0);
}

void ScopeCapture::Reset(double rate) {
    if (!(rate > 1000.0) || !std::isfinite(rate)) rate = 48000.0;
    mSampleRate.store(rate, std::memory_order_relaxed);
    mDecimation.store(std::max(1, static_cast<int>(std::lround(rate / 2000.0))), std::memory_order_relaxed);
    mSampleCount = mColumnCount = mMarkCount = mGateCount = 0;
    mColumnFill = 0;
    for (int s = 0; s < 2; ++s) {
        mRunMin[s] = FLT_MAX;
        mRunMax[s] = -FLT_MAX;
    }
    for (bool& h : mHeld) h = false;
    mHeldCount = 0;
    mPubSamples.store(0, std::memory_order_release);
    mPubColumns.store(0, std::memory_order_release);
    mPubMarks.store(0, std::memory_order_release);
    mPubGates.store(0, std::memory_order_release);
    mGeneration.fetch_add(1, std::memory_order_acq_rel);
}

void ScopeCapture::AppendGate(std::int64_t time, std::int64_t kind) {
    const std::int64_t t = time < 0 ? 0 : time;
    mGates[static_cast<std::size_t>(mGateCount & kGateMask)].store(t * 4 + kind, std::memory_order_relaxed);
    ++mGateCount;
}

void ScopeCapture::GateKeyOn(int key, std::int64_t time) {
    if (key >= 0 && key < 128 && !mHeld[key]) {
        mHeld[key] = true;
        ++mHeldCount;
    }
    AppendGate(time, kGateOn);
}

void ScopeCapture::GateKeyOff(int key, std::int64_t time) {
    if (key < 0 || key >= 128 || !mHeld[key]) return;
    mHeld[key] = false;
    if (--mHeldCount == 0) AppendGate(time, kGateOff);
}

void ScopeCapture::GateAllOff(std::int64_t time) {
    if (mHeldCount == 0) return;
    for (bool& h : mHeld) h = false;
    mHeldCount = 0;
    AppendGate(time, kGateOff);
}

void ScopeCapture::Capture(float pre, float post) {
    const std::int64_t n = mSampleCount;
    mSamples[Slot(kPre, n, kSampleRingSize, kSampleMask)].store(pre, std::memory_order_relaxed);
    mSamples[Slot(kPost, n, kSampleRingSize, kSampleMask)].store(post, std::memory_order_relaxed);
    mSampleCount = n + 1;
    mRunMin[kPre] = std::fmin(mRunMin[kPre], pre);
    mRunMax[kPre] = std::fmax(mRunMax[kPre], pre);
    mRunMin[kPost] = std::fmin(mRunMin[kPost], post);
    mRunMax[kPost] = std::fmax(mRunMax[kPost], post);
    if (++mColumnFill < mDecimation.load(std::memory_order_relaxed)) return;
    for (int s = 0; s < 2; ++s) {
        const std::size_t slot = Slot(s, mColumnCount, kColumnRingSize, kColumnMask);
        mMin[slot].store(mRunMin[s], std::memory_order_relaxed);
        mMax[slot].store(mRunMax[s], std::memory_order_relaxed);
        mRunMin[s] = FLT_MAX;
        mRunMax[s] = -FLT_MAX;
    }
    ++mColumnCount;
    mColumnFill = 0;
}

void ScopeCapture::MarkCycle(int subSample, int factor, double fraction) {
    if (factor < 1) factor = 1;
    const double time = static_cast<double>(mSampleCount) + (subSample + 1 - fraction) / factor;
    const auto mark = static_cast<std::uint64_t>(std::llround(time * 65536.0));
    mMarks[static_cast<std::size_t>(mMarkCount & kMarkMask)].store(mark, std::memory_order_relaxed);
    ++mMarkCount;
}

void ScopeCapture::Publish() {
    mPubSamples.store(mSampleCount, std::memory_order_release);
    mPubColumns.store(mColumnCount, std::memory_order_release);
    mPubMarks.store(mMarkCount, std::memory_order_release);
    mPubGates.store(mGateCount, std::memory_order_release);
    // Every later slot write stays behind these counts: a reader that copied an overwritten slot
    // and then calls OrderAfterCopy sees at least these counts, and so knows its copy is too old.
    mOrder.fetch_add(0, std::memory_order_acq_rel);
}

float ScopeCapture::Sample(int source, std::int64_t index) const {
    return mSamples[Slot(source, index, kSampleRingSize, kSampleMask)].load(std::memory_order_relaxed);
}

float ScopeCapture::ColumnMin(int source, std::int64_t column) const {
    return mMin[Slot(source, column, kColumnRingSize, kColumnMask)].load(std::memory_order_relaxed);
}

float ScopeCapture::ColumnMax(int source, std::int64_t column) const {
    return mMax[Slot(source, column, kColumnRingSize, kColumnMask)].load(std::memory_order_relaxed);
}

std::uint64_t ScopeCapture::CycleMark(std::int64_t index) const {
    return mMarks[static_cast<std::size_t>(index & kMarkMask)].load(std::memory_order_relaxed);
}

std::int64_t ScopeCapture::GateEvent(std::int64_t index) const {
    return mGates[static_cast<std::size_t>(index & kGateMask)].load(std::memory_order_relaxed);
}

const Vco* ScopeTriggerOscillator(const Voice& voice) {
    switch (voice.Sync()) {
    case VcoSync::OneToTwo: return &voice.Vco1();
    case VcoSync::TwoToOne: return &voice.Vco2();
    case VcoSync::Off: break;
    }
    const Vco& v1 = voice.Vco1();
    const Vco& v2 = voice.Vco2();
    const bool vco2Audible = voice.Vco2Gain() > kAudibleGain && v2.Waveform() != VcoWave::Noise;
    if (voice.Vco1Gain() > kAudibleGain) {
        if (vco2Audible && v1.Increment() * kClearlyLower > v2.Increment()) return &v2;
        return &v1;
    }
    return vco2Audible ? &v2 : nullptr;
}

double WrapFraction(const Vco& vco) {
    const double inc = vco.Increment();
    if (inc == 0.0) return 0.0;
    const double f = vco.Phase() / inc;
    return (f >= 0.0 && f < 1.0) ? f : 0.0;
}

} // namespace hlv
