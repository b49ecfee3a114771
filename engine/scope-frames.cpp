// ScopeFrameBuilder; see scope-frames.h. Times are capture sample indices (doubles where they
// fall between samples), lengths in samples unless named seconds.
#include "engine/scope-frames.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <numbers>

namespace hlv {

namespace {
constexpr double kMarkScale = 65536.0;        // cycle marks are 16.16 fixed point
constexpr double kMaxWindowSamples = 131048.0; // the window plus its resampling margins
constexpr int kMarginBefore = 6;               // samples copied before a locked window
constexpr int kMarginTotal = 13;               // ... and before plus after it
constexpr int kMaxIntervals = 8;               // cycle-mark intervals in the median
constexpr double kSilence = 1e-5;              // no trigger below this peak
constexpr double kTriggerHysteresis = 0.05;    // of the peak, to confirm or discard a crossing
constexpr double kSincLobes = 4.0;

// cos and sin of j pi / 4 for j = -4..3: the sinc's window at whole samples from a first tap.
struct Turn {
    double cos, sin;
};
constexpr double kHalfRoot2 = 0.70710678118654752440;
constexpr Turn kQuarterTurns[8] = {{-1.0, 0.0},         {-kHalfRoot2, -kHalfRoot2}, {0.0, -1.0}, {kHalfRoot2, -kHalfRoot2},
                                   {1.0, 0.0},          {kHalfRoot2, kHalfRoot2},   {0.0, 1.0},  {-kHalfRoot2, kHalfRoot2}};

std::size_t At(std::int64_t i) { return static_cast<std::size_t>(i); }
} // namespace

int ScopeCyclesShown(int cycles) {
    if (cycles <= 1) return 1;
    if (cycles <= 2) return 2;
    if (cycles <= 4) return 4;
    return 8;
}

void ScopeFrameBuilder::EnsureBuffers() {
    if (mWindow) return;
    mWindow = std::make_unique<float[]>(At(kWindowCapacity));
    mPoints = std::make_unique<float[]>(2 * kPoints);
    mPacket = std::make_unique<ScopeFramePacket>();
}

std::int64_t ScopeFrameBuilder::OldestUsableSample(std::int64_t published) const {
    return published > kTrustedSamples ? published - kTrustedSamples : 0;
}

bool ScopeFrameBuilder::BuildFrame(const ScopeSettings& settings) {
    EnsureBuffers();
    const std::int32_t generation = mCapture.Generation();
    if (generation != mLastGeneration) {
        mLastGeneration = generation;
        mLastPeriod = 0.0;
        mEnvCache.valid = false;
    }
    // Read before the build: a frame built from newer audio than this still counts as new.
    mFrameSamples = mCapture.PublishedSampleCount();
    const bool ready =
        settings.mode == ScopeSettings::kEnvelope ? BuildEnvelopeFrame(settings) : BuildWaveFrame(settings);
    // A reset while building mixed two recordings: the next tick starts over.
    return ready && mCapture.Generation() == generation;
}

bool ScopeFrameBuilder::CopyWindow(int source, std::int64_t start, std::int64_t count) {
    if (count < 1 || count > kWindowCapacity) return false;
    EnsureBuffers();
    if (start < OldestUsableSample(mCapture.PublishedSampleCount())) return false;
    float* window = mWindow.get();
    for (std::int64_t i = 0; i < count; ++i) window[i] = mCapture.Sample(source, start + i);
    // A slot the writer overwrote while we copied comes with a published count that shows it.
    mCapture.OrderAfterCopy();
    return start >= OldestUsableSample(mCapture.PublishedSampleCount());
}

double ScopeFrameBuilder::MedianPeriod() const {
    const std::int64_t marks = mCapture.PublishedMarkCount();
    std::array<double, kMaxIntervals> intervals{};
    int count = 0;
    const std::int64_t oldest = std::max<std::int64_t>(marks - kMarkLookBack, 0) + 1;
    for (std::int64_t i = marks - 1; i >= oldest && count < kMaxIntervals; --i) {
        // Signed: a mark overwritten meanwhile may be newer than the one after it.
        const auto ticks = static_cast<std::int64_t>(mCapture.CycleMark(i) - mCapture.CycleMark(i - 1));
        const double interval = static_cast<double>(ticks) / kMarkScale;
        if (interval > 0.5) intervals[At(count++)] = interval;
    }
    if (count == 0) return 0.0;
    std::sort(intervals.begin(), intervals.begin() + count);
    return intervals[At(count / 2)];
}

std::optional<double> ScopeFrameBuilder::FindTrigger(std::int64_t windowStart, std::int64_t from,
                                                     std::int64_t to) const {
    from = std::max<std::int64_t>(from, 0);
    to = std::min(to, kWindowCapacity);
    if (!mWindow || to - from < 2) return std::nullopt;
    const float* x = mWindow.get();
    double peak = 0.0;
    for (std::int64_t i = from; i < to; ++i) peak = std::max(peak, std::fabs(static_cast<double>(x[i])));
    if (peak < kSilence) return std::nullopt;
    const double threshold = kTriggerHysteresis * peak;
    std::int64_t candidate = -1; // crossing between candidate - 1 and candidate
    for (std::int64_t i = to - 1; i >= from; --i) {
        if (candidate >= 0) {
            const double v = static_cast<double>(x[i]);
            if (v < -threshold) {
                const double before = static_cast<double>(x[candidate - 1]);
                const double after = static_cast<double>(x[candidate]);
                const double fraction = after == before ? 0.0 : -before / (after - before);
                return static_cast<double>(windowStart + candidate - 1) + fraction;
            }
            if (v > threshold) candidate = -1; // a ripple, not the waveform's rise
        }
        if (candidate < 0 && i - 1 >= from && x[i - 1] < 0.0f && x[i] >= 0.0f) candidate = i;
    }
    return std::nullopt;
}

float ScopeFrameBuilder::ResampleWindow(double start, double length, std::int64_t windowStart, std::int64_t count) {
    EnsureBuffers();
    const float* x = mWindow.get();
    float* mins = mPoints.get();
    float* maxs = mins + kPoints;
    const double step = length / kPoints;
    float peak = 0.0f;
    for (int k = 0; k < kPoints; ++k) {
        const double t = start + k * step;
        float lo = 0.0f;
        float hi = 0.0f;
        if (step <= 2.0) {
            // A point per sample or two: interpolate, so the trace is smooth between samples.
            const double c = t + step / 2.0 - static_cast<double>(windowStart);
            const auto base = static_cast<std::int64_t>(std::floor(c));
            // The taps lie whole samples apart: the sines of their distances are those of the
            // first tap's, turned by pi (the sinc) and by pi / 4 (its window), so one point
            // takes three sines, not sixteen.
            const double f = c - static_cast<double>(base); // 0..1: the distance to tap `base`
            const double sinF = std::sin(std::numbers::pi * f);
            const double sinQ = std::sin(std::numbers::pi * f / kSincLobes);
            const double cosQ = std::cos(std::numbers::pi * f / kSincLobes);
            double sum = 0.0;
            double weights = 0.0;
            for (std::int64_t m = std::max<std::int64_t>(base - 3, 0); m <= std::min(base + 4, count - 1); ++m) {
                const auto j = static_cast<int>(base - m); // -4..3: tap m lies f + j away
                const double d = f + j;
                const double ad = std::fabs(d);
                double w = 0.0;
                if (ad < 1e-9) {
                    w = 1.0;
                } else if (ad < kSincLobes) {
                    const double sinD = (j % 2 == 0 ? sinF : -sinF);
                    const double sinDq = sinQ * kQuarterTurns[j + 4].cos + cosQ * kQuarterTurns[j + 4].sin;
                    w = (sinD / (std::numbers::pi * d)) * (sinDq / (std::numbers::pi * d / kSincLobes));
                }
                sum += w * static_cast<double>(x[m]);
                weights += w;
            }
            lo = hi = weights > 1e-9 ? static_cast<float>(sum / weights) : 0.0f;
        } else {
            // Many samples per point: keep every peak visible.
            const std::int64_t first = std::max<std::int64_t>(static_cast<std::int64_t>(std::floor(t)) - windowStart, 0);
            const std::int64_t last =
                std::min<std::int64_t>(static_cast<std::int64_t>(std::ceil(t + step)) - windowStart, count - 1);
            if (first <= last) {
                lo = hi = x[first];
                for (std::int64_t m = first + 1; m <= last; ++m) {
                    lo = std::min(lo, x[m]);
                    hi = std::max(hi, x[m]);
                }
            }
        }
        mins[k] = lo;
        maxs[k] = hi;
        peak = std::max({peak, std::fabs(lo), std::fabs(hi)});
    }
    return peak;
}

void ScopeFrameBuilder::ClearPoints() {
    EnsureBuffers();
    std::fill(mPoints.get(), mPoints.get() + 2 * kPoints, 0.0f);
}

bool ScopeFrameBuilder::BuildWaveFrame(const ScopeSettings& settings) {
    EnsureBuffers();
    const double fs = mCapture.SampleRate();
    const std::int64_t n = mCapture.PublishedSampleCount();
    const std::int64_t marks = mCapture.PublishedMarkCount();
    const int source = settings.source == ScopeCapture::kPost ? ScopeCapture::kPost : ScopeCapture::kPre;
    const int shown = ScopeCyclesShown(settings.cycles);
    const double maxWindow = std::min(kMaxWindowSamples, fs / 2.0);
    const std::int64_t oldest = OldestUsableSample(n);

    ScopeFrameHeader h;
    h.kind = 0;
    h.source = static_cast<std::uint8_t>(source);
    h.points = kPoints;
    h.cycles = static_cast<std::uint16_t>(shown);
    h.progress = 1.0f;
    h.releaseAt = -1.0f;
    h.sampleRate = static_cast<float>(fs);

    double window = 0.0;
    bool locked = false;
    if (marks > 1) {
        const double newest = static_cast<double>(mCapture.CycleMark(marks - 1)) / kMarkScale;
        double period = MedianPeriod();
        if (period > 0.0 && static_cast<double>(n) - newest < std::max(3.0 * period, fs / 4.0)) {
            // Small drifts are eased in, so the locked trace does not breathe with jitter.
            if (mLastPeriod > 0.0 && std::fabs(period - mLastPeriod) < 0.02 * mLastPeriod) {
                period = mLastPeriod + (period - mLastPeriod) * 0.25;
            }
            mLastPeriod = period;
            window = std::min(maxWindow, shown * period);
            const std::int64_t last = std::max<std::int64_t>(marks - kMarkLookBack, 0);
            for (std::int64_t i = marks - 1; i >= last; --i) {
                const double start = static_cast<double>(mCapture.CycleMark(i)) / kMarkScale;
                if (static_cast<double>(n) < start + window + kMarginBefore) continue; // not complete yet
                if (start < static_cast<double>(oldest + kMarginBefore)) break;
                const std::int64_t copyStart = static_cast<std::int64_t>(std::floor(start)) - kMarginBefore;
                const std::int64_t copyCount = static_cast<std::int64_t>(std::ceil(window)) + kMarginTotal;
                if (!CopyWindow(source, copyStart, copyCount)) return false;
                h.peak = ResampleWindow(start, window, copyStart, copyCount);
                h.status = ScopeStatus::kLocked;
                h.frequency = static_cast<float>(fs / period);
                locked = true;
                break;
            }
        }
    }
    if (!locked) {
        mLastPeriod = 0.0;
        window = std::min(maxWindow, shown * 0.01 * fs); // 10 ms per cycle
        const auto whole = static_cast<std::int64_t>(std::ceil(window));
        // The trigger may sit up to 50 ms (or one window) before the newest whole window.
        const std::int64_t span = static_cast<std::int64_t>(std::floor(std::min(0.05 * fs, window))) + whole + 15;
        const std::int64_t start = n - span;
        if (n < 1 || start < oldest) {
            ClearPoints();
            h.status = ScopeStatus::kNone;
            h.peak = 0.0f;
        } else {
            if (!CopyWindow(source, start, span)) return false;
            const std::int64_t searchEnd = span - whole - kMarginBefore;
            const std::optional<double> trigger = FindTrigger(start, kMarginBefore, searchEnd);
            h.status = trigger ? ScopeStatus::kEdge : ScopeStatus::kFree;
            const double begin = trigger ? *trigger : static_cast<double>(start + searchEnd - 1);
            h.peak = ResampleWindow(begin, window, start, span);
        }
    }
    h.windowSeconds = static_cast<float>(window / fs);
    mHeader = h;
    WritePacket();
    return true;
}

void ScopeFrameBuilder::WritePacket() {
    std::uint8_t* p = mPacket->data();
    const auto u16 = [p](std::size_t at, std::uint16_t v) {
        p[at] = static_cast<std::uint8_t>(v);
        p[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    const auto u32 = [p](std::size_t at, std::uint32_t v) {
        for (std::size_t b = 0; b < 4; ++b) p[at + b] = static_cast<std::uint8_t>(v >> (8 * b));
    };
    const auto f32 = [&u32](std::size_t at, float v) { u32(at, std::bit_cast<std::uint32_t>(v)); };
    const ScopeFrameHeader& h = mHeader;
    u32(0, kMagic);
    p[4] = h.kind;
    p[5] = h.source;
    p[6] = static_cast<std::uint8_t>(h.status);
    p[7] = 0;
    u16(8, h.points);
    u16(10, h.cycles);
    f32(12, h.frequency);
    f32(16, h.windowSeconds);
    f32(20, h.peak);
    f32(24, h.progress);
    f32(28, h.releaseAt);
    f32(32, h.sampleRate);
    const float* points = mPoints.get();
    for (std::size_t k = 0; k < 2 * static_cast<std::size_t>(kPoints); ++k) f32(36 + 4 * k, points[k]);
}

} // namespace hlv
