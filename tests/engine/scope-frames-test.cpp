// ScopeFrameBuilder over a hand-filled capture: the waveform view locks to cycle marks, falls
// back to a trigger or free-running, and the envelope view rolls, fills, completes once and
// expires; the packet carries it all little-endian.
#include "engine/scope-frames.h"

#include "tests/support/alloc-counter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

namespace hlv {
namespace {

constexpr double kRate = 48000.0;
constexpr std::int64_t kPeriod100Hz = 480; // samples at 48 kHz

// Feeds `count` samples with pre = f(n) and post = -f(n), a cycle mark at each multiple of
// `period` (0: none), and publishes them as one block would.
template <typename F>
void Feed(ScopeCapture& c, std::int64_t count, F f, std::int64_t period = 0) {
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t n = c.SampleCount();
        if (period > 0 && n % period == 0) c.MarkCycle(0, 1, 1.0); // a mark at exactly n
        const float v = f(n);
        c.Capture(v, -v);
    }
    c.Publish();
}

// A sine of amplitude 0.5 that rises through zero at every multiple of `period`.
auto Sine(std::int64_t period) {
    return [period](std::int64_t n) {
        return static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * static_cast<double>(n % period) / period));
    };
}
float Silence(std::int64_t) { return 0.0f; }

struct Scope {
    std::unique_ptr<ScopeCapture> capture = std::make_unique<ScopeCapture>();
    ScopeFrameBuilder builder{*capture};
    ScopeSettings settings;
    Scope() { capture->Reset(kRate); }
    const ScopeFrameHeader& H() const { return builder.Header(); }
};

// The packet read back field by field from its bytes.
struct Packet {
    std::uint32_t magic = 0;
    std::uint8_t kind = 0, source = 0, status = 0, pad = 0;
    std::uint16_t points = 0, cycles = 0;
    float fields[6]{}; // frequency, window, peak, progress, release, rate
    float mins[ScopeFrameBuilder::kPoints]{};
    float maxs[ScopeFrameBuilder::kPoints]{};
};
Packet Read(const std::uint8_t* p) {
    const auto u32 = [p](std::size_t at) {
        return static_cast<std::uint32_t>(p[at]) | static_cast<std::uint32_t>(p[at + 1]) << 8 |
               static_cast<std::uint32_t>(p[at + 2]) << 16 | static_cast<std::uint32_t>(p[at + 3]) << 24;
    };
    const auto f32 = [&u32](std::size_t at) {
        const std::uint32_t bits = u32(at);
        float f = 0.0f;
        std::memcpy(&f, &bits, 4);
        return f;
    };
    Packet r;
    r.magic = u32(0);
    r.kind = p[4];
    r.source = p[5];
    r.status = p[6];
    r.pad = p[7];
    r.points = static_cast<std::uint16_t>(p[8] | p[9] << 8);
    r.cycles = static_cast<std::uint16_t>(p[10] | p[11] << 8);
    for (std::size_t i = 0; i < 6; ++i) r.fields[i] = f32(12 + 4 * i);
    for (std::size_t k = 0; k < ScopeFrameBuilder::kPoints; ++k) {
        r.mins[k] = f32(36 + 4 * k);
        r.maxs[k] = f32(2084 + 4 * k);
    }
    return r;
}

TEST(ScopeWaveFrame, LocksToA100HzMarkTrainWithASmoothTwoCycleWindow) {
    Scope s;
    Feed(*s.capture, 48000, Sine(kPeriod100Hz), kPeriod100Hz);
    for (const int source : {ScopeCapture::kPre, ScopeCapture::kPost}) {
        s.settings.source = source;
        ASSERT_TRUE(s.builder.BuildFrame(s.settings));
        EXPECT_EQ(s.H().status, ScopeStatus::kLocked);
        EXPECT_EQ(s.H().source, source);
        EXPECT_FLOAT_EQ(s.H().frequency, 100.0f);
        EXPECT_FLOAT_EQ(s.H().windowSeconds, 0.02f); // 960 samples: 1.875 per point, interpolated
        EXPECT_EQ(s.H().cycles, 2);
        EXPECT_NEAR(s.H().peak, 0.5f, 1e-3f);
        // Each point is the sine at its centre, starting at a rising zero crossing.
        const double sign = source == ScopeCapture::kPost ? -1.0 : 1.0;
        for (int k = 0; k < ScopeFrameBuilder::kPoints; ++k) {
            const double expected = sign * 0.5 * std::sin(2.0 * std::numbers::pi * (k + 0.5) / 256.0);
            ASSERT_NEAR(s.builder.MinPoints()[k], expected, 1e-3) << k;
            ASSERT_EQ(s.builder.MinPoints()[k], s.builder.MaxPoints()[k]) << k;
        }
    }
}

TEST(ScopeWaveFrame, ShowsPowersOfTwoCyclesWithinHalfASecond) {
    struct Case {
        int cycles;
        std::int64_t period;
        int shown;
        float windowSeconds;
    };
    const Case cases[] = {
        {1, 480, 1, 0.01f}, {2, 480, 2, 0.02f}, {3, 480, 4, 0.04f},  {4, 480, 4, 0.04f},
        {5, 480, 8, 0.08f}, {6, 480, 8, 0.08f}, {7, 480, 8, 0.08f},  {8, 480, 8, 0.08f},
        {0, 480, 1, 0.01f}, {9, 480, 8, 0.08f}, {8, 6000, 8, 0.5f}, // 8 x 125 ms capped at fs / 2
    };
    for (const Case& c : cases) {
        Scope s;
        Feed(*s.capture, 96000, Sine(c.period), c.period);
        s.settings.cycles = c.cycles;
        ASSERT_TRUE(s.builder.BuildWaveFrame(s.settings)) << c.cycles;
        EXPECT_EQ(s.H().status, ScopeStatus::kLocked) << c.cycles;
        EXPECT_EQ(s.H().cycles, c.shown) << c.cycles;
        EXPECT_FLOAT_EQ(s.H().windowSeconds, c.windowSeconds) << c.cycles;
    }
}

TEST(ScopeWaveFrame, FallsBackToTheTriggerOnceMarksStopForThreePeriodsOrAQuarterSecond) {
    struct Case {
        std::int64_t period;
        std::int64_t hold;    // max(3T, fs / 4)
        ScopeStatus fallback; // an 8 Hz wave has no crossing in the 50 ms the trigger searches
    };
    for (const Case c : {Case{480, 12000, ScopeStatus::kEdge}, Case{6000, 18000, ScopeStatus::kFree}}) {
        Scope s;
        Feed(*s.capture, 48000, Sine(c.period), c.period);
        const std::int64_t lastMark = (48000 - 1) / c.period * c.period;
        Feed(*s.capture, lastMark + c.hold - 1 - 48000, Sine(c.period)); // the marks stop
        ASSERT_TRUE(s.builder.BuildWaveFrame(s.settings));
        EXPECT_EQ(s.H().status, ScopeStatus::kLocked) << c.period;
        Feed(*s.capture, 1, Sine(c.period));
        ASSERT_TRUE(s.builder.BuildWaveFrame(s.settings));
        EXPECT_EQ(s.H().status, c.fallback) << c.period;
        EXPECT_EQ(s.H().frequency, 0.0f);
    }
}

TEST(ScopeWaveFrame, WithoutMarksTriggersOnARisingCrossingOrRunsFree) {
    struct Case {
        const char* name;
        std::int64_t samples;
        float (*signal)(std::int64_t);
        ScopeStatus status;
    };
    const auto sine = [](std::int64_t n) { return Sine(kPeriod100Hz)(n); };
    const Case cases[] = {
        {"sine", 48000, +sine, ScopeStatus::kEdge},
        {"silence", 48000, Silence, ScopeStatus::kFree},
        {"nothing captured", 0, Silence, ScopeStatus::kNone},
        {"less than one search span", 100, +sine, ScopeStatus::kNone},
    };
    for (const Case& c : cases) {
        Scope s;
        Feed(*s.capture, c.samples, c.signal);
        ASSERT_TRUE(s.builder.BuildFrame(s.settings)) << c.name;
        EXPECT_EQ(s.H().status, c.status) << c.name;
        EXPECT_FLOAT_EQ(s.H().windowSeconds, 0.02f) << c.name; // 2 x 10 ms
        EXPECT_EQ(s.H().frequency, 0.0f) << c.name;
        if (c.status != ScopeStatus::kEdge) {
            EXPECT_EQ(s.H().peak, 0.0f) << c.name;
        }
    }
    // The triggered trace starts at the crossing, as the locked one would.
    Scope s;
    Feed(*s.capture, 48000, Sine(kPeriod100Hz));
    ASSERT_TRUE(s.builder.BuildFrame(s.settings));
    for (int k = 0; k < ScopeFrameBuilder::kPoints; k += 7) {
        EXPECT_NEAR(s.builder.MinPoints()[k], 0.5 * std::sin(2.0 * std::numbers::pi * (k + 0.5) / 256.0), 1e-3) << k;
    }
}

TEST(ScopeWaveFrame, TriggerSkipsRipplesAroundZero) {
    Scope s;
    // Newest last: a real rise at 10..11, a peak, then a ripple through zero that never dips
    // below -5 % of the peak before the rise above it.
    const float x[] = {-0.6f, -0.6f, -0.6f, -0.6f, -0.6f, -0.6f, -0.6f, -0.8f, -0.9f, -1.0f,
                       -1.0f, 0.2f,  0.8f,  1.0f,  0.3f,  -0.01f, 0.01f, 0.02f, 0.02f, 0.02f};
    Feed(*s.capture, 20, [&x](std::int64_t n) { return x[n]; });
    ASSERT_TRUE(s.builder.CopyWindow(ScopeCapture::kPre, 0, 20));
    const auto trigger = s.builder.FindTrigger(0, 0, 20);
    ASSERT_TRUE(trigger.has_value());
    EXPECT_NEAR(*trigger, 10.0 + 1.0 / 1.2, 1e-6); // between samples 10 and 11
    EXPECT_EQ(s.builder.FindTrigger(0, 0, 11), std::nullopt) << "no crossing";
    EXPECT_EQ(s.builder.FindTrigger(0, 11, 15), std::nullopt) << "no crossing";
    Feed(*s.capture, 20, [](std::int64_t n) { return n % 2 ? 5e-6f : -5e-6f; });
    ASSERT_TRUE(s.builder.CopyWindow(ScopeCapture::kPre, 20, 20));
    EXPECT_EQ(s.builder.FindTrigger(20, 0, 20), std::nullopt) << "silence";
}

TEST(ScopeWaveFrame, CopiesOnlyTrustedSamples) {
    Scope s;
    Feed(*s.capture, 200000, Sine(kPeriod100Hz));
    const std::int64_t oldest = 200000 - ScopeFrameBuilder::kTrustedSamples;
    EXPECT_TRUE(s.builder.CopyWindow(0, oldest, 1000));
    EXPECT_FALSE(s.builder.CopyWindow(0, oldest - 1, 1000));
    EXPECT_FALSE(s.builder.CopyWindow(0, oldest, 0));
    EXPECT_FALSE(s.builder.CopyWindow(0, oldest, ScopeFrameBuilder::kWindowCapacity + 1));
    ASSERT_TRUE(s.builder.CopyWindow(1, 150000, 3));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s.builder.Window()[i], -Sine(kPeriod100Hz)(150000 + i));
}

TEST(ScopeWaveFrame, PeriodIsTheMedianOfTheNewestEightIntervalsAboveHalfASample) {
    struct Case {
        const char* name;
        std::vector<double> intervals; // oldest first
        double median;
    };
    const Case cases[] = {
        {"newest eight only", {400, 400, 400, 400, 400, 400, 400, 400, 500, 500, 500, 500, 500}, 500},
        {"near-duplicate marks skipped", {480, 0.25, 0.25}, 480},
        {"odd count", {470, 480, 490}, 480},
        {"nothing qualifies", {0.5, 0.1}, 0},
        {"one mark", {}, 0},
    };
    for (const Case& c : cases) {
        Scope s;
        double time = 0.0;
        s.capture->MarkCycle(0, 1, 1.0); // at 0
        for (const double interval : c.intervals) {
            time += interval;
            const auto whole = static_cast<std::int64_t>(std::floor(time));
            Feed(*s.capture, whole - s.capture->SampleCount(), Silence);
            s.capture->MarkCycle(0, 1, 1.0 - (time - static_cast<double>(whole))); // at `time`
        }
        s.capture->Publish();
        EXPECT_NEAR(s.builder.MedianPeriod(), c.median, 1e-4) << c.name;
    }
}

TEST(ScopeEnvelopeFrame, RollsFillsAndSendsTheCompleteRecordingOnce) {
    Scope s;
    s.settings.mode = ScopeSettings::kEnvelope;
    s.settings.envSeconds = 0.25; // 12000 samples
    const auto tick = [&s] { return s.builder.BuildFrame(s.settings); };
    Feed(*s.capture, 24000, Sine(kPeriod100Hz));
    ASSERT_TRUE(tick());
    EXPECT_EQ(s.H().status, ScopeStatus::kEnvRoll);
    EXPECT_FLOAT_EQ(s.H().progress, 1.0f);
    ASSERT_TRUE(tick()) << "rolling frames go out every tick";

    s.capture->GateKeyOn(60, 24000);
    Feed(*s.capture, 6000, Sine(kPeriod100Hz));
    ASSERT_TRUE(tick());
    EXPECT_EQ(s.H().status, ScopeStatus::kEnvFilling);
    EXPECT_FLOAT_EQ(s.H().progress, 0.5f);
    EXPECT_FLOAT_EQ(s.H().releaseAt, -1.0f);
    ASSERT_TRUE(tick());

    Feed(*s.capture, 6000, Sine(kPeriod100Hz));
    ASSERT_TRUE(tick());
    EXPECT_EQ(s.H().status, ScopeStatus::kEnvComplete);
    EXPECT_FLOAT_EQ(s.H().windowSeconds, 0.25f);
    EXPECT_EQ(s.H().cycles, 0);
    EXPECT_FALSE(tick()) << "complete: sent once";
    Feed(*s.capture, 2400, Sine(kPeriod100Hz));
    EXPECT_FALSE(tick());

    // The key's release, inside the window: the frame goes again with the release marked.
    s.capture->GateKeyOff(60, 24000 + 3000);
    s.capture->Publish();
    ASSERT_TRUE(tick());
    EXPECT_EQ(s.H().status, ScopeStatus::kEnvComplete);
    EXPECT_FLOAT_EQ(s.H().releaseAt, 0.25f);
    EXPECT_FALSE(tick());

    // A settings change sends it again, once.
    s.builder.InvalidateEnvelope();
    EXPECT_TRUE(tick());
    EXPECT_FALSE(tick());
    s.settings.source = ScopeCapture::kPost;
    EXPECT_TRUE(tick());
    EXPECT_FALSE(tick());
    s.settings.envSeconds = 0.1;
    EXPECT_TRUE(tick());
    EXPECT_FALSE(tick());

    // A new note starts a new recording.
    s.capture->GateKeyOn(62, 38400);
    Feed(*s.capture, 100, Sine(kPeriod100Hz));
    ASSERT_TRUE(tick());
    EXPECT_EQ(s.H().status, ScopeStatus::kEnvFilling);
}

TEST(ScopeEnvelopeFrame, PointsFollowTheLevelAndItsDrop) {
    Scope s;
    s.settings.mode = ScopeSettings::kEnvelope;
    s.settings.envSeconds = 0.25; // 500 columns of 24 samples
    Feed(*s.capture, 2400, Silence);
    s.capture->GateKeyOn(60, 2400);
    // A loud half then a quieter one, alternating in sign every sample.
    Feed(*s.capture, 12000, [](std::int64_t n) { return (n % 2 ? 1.0f : -1.0f) * (n < 2400 + 6000 ? 0.5f : 0.25f); });
    ASSERT_TRUE(s.builder.BuildFrame(s.settings));
    ASSERT_EQ(s.H().status, ScopeStatus::kEnvComplete);
    EXPECT_FLOAT_EQ(s.H().peak, 0.5f);
    for (int k = 0; k < 240; ++k) {
        ASSERT_FLOAT_EQ(s.builder.MaxPoints()[k], 0.5f) << k;
        ASSERT_FLOAT_EQ(s.builder.MinPoints()[k], -0.5f) << k;
    }
    for (int k = 272; k < ScopeFrameBuilder::kPoints; ++k) {
        ASSERT_FLOAT_EQ(s.builder.MaxPoints()[k], 0.25f) << k;
        ASSERT_FLOAT_EQ(s.builder.MinPoints()[k], -0.25f) << k;
    }
}

TEST(ScopeEnvelopeFrame, ExpiresOnceTheGateOnIsPastTheTrustedColumns) {
    Scope s;
    s.settings.mode = ScopeSettings::kEnvelope;
    s.settings.envSeconds = 10.0;
    s.capture->GateKeyOn(60, 0);
    Feed(*s.capture, ScopeFrameBuilder::kTrustedColumns * 24, Sine(kPeriod100Hz));
    ASSERT_TRUE(s.builder.BuildFrame(s.settings));
    EXPECT_EQ(s.H().status, ScopeStatus::kEnvComplete);
    EXPECT_GT(s.H().peak, 0.4f);
    Feed(*s.capture, 24, Sine(kPeriod100Hz)); // one more column: the gate-on's first one is gone
    EXPECT_FALSE(s.builder.BuildFrame(s.settings)) << "the page keeps the recording it has";
    s.settings.envSeconds = 5.0; // a new look at the old note finds nothing
    for (int tick = 0; tick < 2; ++tick) {
        ASSERT_TRUE(s.builder.BuildFrame(s.settings)) << "sent every tick";
        EXPECT_EQ(s.H().status, ScopeStatus::kEnvExpired);
        EXPECT_EQ(s.H().peak, 0.0f);
        EXPECT_EQ(s.H().progress, 0.0f);
        EXPECT_EQ(s.H().releaseAt, -1.0f);
        EXPECT_EQ(s.builder.MaxPoints()[100], 0.0f);
    }
}

TEST(ScopeFramePacket, CarriesTheHeaderAndPointsLittleEndian) {
    Scope s;
    Feed(*s.capture, 48000, Sine(kPeriod100Hz), kPeriod100Hz);
    s.settings.source = ScopeCapture::kPost;
    ASSERT_TRUE(s.builder.BuildFrame(s.settings));
    const Packet p = Read(s.builder.Packet());
    EXPECT_EQ(p.magic, 0x31504353u);
    EXPECT_EQ(std::memcmp(s.builder.Packet(), "SCP1", 4), 0);
    EXPECT_EQ(p.kind, 0);
    EXPECT_EQ(p.source, 1);
    EXPECT_EQ(p.status, 1);
    EXPECT_EQ(p.pad, 0);
    EXPECT_EQ(p.points, 512);
    EXPECT_EQ(p.cycles, 2);
    const ScopeFrameHeader& h = s.H();
    const float expected[6] = {h.frequency, h.windowSeconds, h.peak, h.progress, h.releaseAt, h.sampleRate};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(p.fields[i], expected[i]) << i;
    EXPECT_EQ(p.fields[0], 100.0f);
    EXPECT_EQ(p.fields[3], 1.0f);
    EXPECT_EQ(p.fields[4], -1.0f);
    EXPECT_EQ(p.fields[5], 48000.0f);
    for (int k = 0; k < ScopeFrameBuilder::kPoints; ++k) {
        ASSERT_EQ(p.mins[k], s.builder.MinPoints()[k]) << k;
        ASSERT_EQ(p.maxs[k], s.builder.MaxPoints()[k]) << k;
    }
}

TEST(ScopeFrameBuilder, AllocatesAtItsFirstFrameOnly) {
    Scope s;
    EXPECT_FALSE(s.builder.HasBuffers());
    Feed(*s.capture, 48000, Sine(kPeriod100Hz), kPeriod100Hz);
    ASSERT_TRUE(s.builder.BuildFrame(s.settings));
    EXPECT_TRUE(s.builder.HasBuffers());
    test::AllocationScope alloc;
    s.settings.mode = ScopeSettings::kEnvelope;
    s.builder.BuildFrame(s.settings);
    s.settings.mode = ScopeSettings::kWaveform;
    s.builder.BuildFrame(s.settings);
    EXPECT_EQ(alloc.Count(), 0u);
}

TEST(ScopeFrameBuilder, ACaptureResetForgetsTheSentRecording) {
    Scope s;
    s.settings.mode = ScopeSettings::kEnvelope;
    s.settings.envSeconds = 0.05;
    s.capture->GateKeyOn(60, 0);
    Feed(*s.capture, 4800, Sine(kPeriod100Hz));
    ASSERT_TRUE(s.builder.BuildFrame(s.settings));
    ASSERT_FALSE(s.builder.BuildFrame(s.settings));
    // A new recording at the same time stamps after a reset is a new one.
    s.capture->Reset(kRate);
    s.capture->GateKeyOn(60, 0);
    Feed(*s.capture, 4800, Sine(kPeriod100Hz));
    EXPECT_TRUE(s.builder.BuildFrame(s.settings));
    EXPECT_EQ(s.H().status, ScopeStatus::kEnvComplete);
}

} // namespace
} // namespace hlv
