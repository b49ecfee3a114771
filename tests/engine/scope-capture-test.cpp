// ScopeCapture: column size per rate, gate bookkeeping, min/max columns, publication, cycle
// marks in 16.16 fixed point, and the oscillator the marks follow in a sounding engine.
#include "engine/scope-capture.h"

#include "engine/tone-engine.h"
#include "tests/engine/voice-test-support.h"
#include "tests/support/alloc-counter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace hlv {
namespace {

TEST(ScopeCapture, ColumnsAreHalfAMillisecondAtEveryRate) {
    struct Case {
        double rate;
        int decimation;
        double storedRate;
    };
    const Case cases[] = {{44100.0, 22, 44100.0}, {48000.0, 24, 48000.0}, {96000.0, 48, 96000.0},
                          {192000.0, 96, 192000.0}, {0.0, 24, 48000.0}, {1000.0, 24, 48000.0},
                          {std::nan(""), 24, 48000.0}};
    auto scope = std::make_unique<ScopeCapture>();
    for (const Case& c : cases) {
        scope->Reset(c.rate);
        EXPECT_EQ(scope->Decimation(), c.decimation) << c.rate;
        EXPECT_DOUBLE_EQ(scope->SampleRate(), c.storedRate) << c.rate;
    }
}

TEST(ScopeCapture, GateEventsFollowTheFirstKeyDownAndTheLastKeyUp) {
    auto scope = std::make_unique<ScopeCapture>();
    scope->GateKeyOn(60, 100);
    scope->GateKeyOn(60, 110); // repeated: an event, but still one key held
    EXPECT_EQ(scope->HeldKeyCount(), 1);
    scope->GateKeyOn(64, 120);
    scope->GateKeyOff(60, 130); // one of two released: nothing
    scope->GateKeyOff(61, 135); // never held: nothing
    scope->GateKeyOff(64, 140); // last key up
    scope->GateKeyOn(200, -5);  // out-of-range key: event only, negative time stored as 0
    scope->GateAllOff(150);     // nothing held: nothing
    scope->Publish();
    const std::vector<std::int64_t> expected = {100 * 4 + 1, 110 * 4 + 1, 120 * 4 + 1, 140 * 4 + 2, 0 * 4 + 1};
    ASSERT_EQ(scope->PublishedGateCount(), static_cast<std::int64_t>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(scope->GateEvent(static_cast<std::int64_t>(i)), expected[i]) << i;
    EXPECT_EQ(scope->HeldKeyCount(), 0);

    scope->GateKeyOn(10, 200);
    scope->GateKeyOn(11, 201);
    scope->GateAllOff(300);
    scope->Publish();
    EXPECT_EQ(scope->PublishedGateCount(), 8);
    EXPECT_EQ(scope->GateEvent(7), 300 * 4 + 2);
    EXPECT_EQ(scope->HeldKeyCount(), 0);
}

TEST(ScopeCapture, ColumnsHoldTheMinimumAndMaximumOfEachSource) {
    auto scope = std::make_unique<ScopeCapture>();
    scope->Reset(48000.0); // 24 samples per column
    for (int i = 0; i < 24 * 2 + 5; ++i) {
        const float pre = static_cast<float>(i);
        scope->Capture(pre, -pre);
    }
    EXPECT_EQ(scope->PublishedSampleCount(), 0) << "nothing is visible before the block ends";
    scope->Publish();
    EXPECT_EQ(scope->PublishedSampleCount(), 53);
    EXPECT_EQ(scope->PublishedColumnCount(), 2);
    EXPECT_FLOAT_EQ(scope->ColumnMin(ScopeCapture::kPre, 0), 0.0f);
    EXPECT_FLOAT_EQ(scope->ColumnMax(ScopeCapture::kPre, 0), 23.0f);
    EXPECT_FLOAT_EQ(scope->ColumnMin(ScopeCapture::kPost, 1), -47.0f);
    EXPECT_FLOAT_EQ(scope->ColumnMax(ScopeCapture::kPost, 1), -24.0f);
    EXPECT_FLOAT_EQ(scope->Sample(ScopeCapture::kPre, 52), 52.0f);
    EXPECT_FLOAT_EQ(scope->Sample(ScopeCapture::kPost, 52), -52.0f);
    // The ring wraps at 131072 samples.
    for (std::int64_t i = 53; i < ScopeCapture::kSampleRingSize + 1; ++i) scope->Capture(1.5f, 2.5f);
    EXPECT_FLOAT_EQ(scope->Sample(ScopeCapture::kPre, 0), 1.5f);
    EXPECT_FLOAT_EQ(scope->Sample(ScopeCapture::kPre, 1), 1.0f);
}

TEST(ScopeCapture, ResetClearsCountsAndMovesTheGeneration) {
    auto scope = std::make_unique<ScopeCapture>();
    const auto gen = scope->Generation();
    scope->Capture(1.0f, 1.0f);
    scope->GateKeyOn(60, 0);
    scope->MarkCycle(0, 1, 0.0);
    scope->Publish();
    scope->Reset(96000.0);
    EXPECT_EQ(scope->Generation(), gen + 1);
    EXPECT_EQ(scope->PublishedSampleCount(), 0);
    EXPECT_EQ(scope->PublishedGateCount(), 0);
    EXPECT_EQ(scope->PublishedMarkCount(), 0);
    EXPECT_EQ(scope->SampleCount(), 0);
    EXPECT_EQ(scope->HeldKeyCount(), 0);
}

TEST(ScopeCapture, CycleMarksAreOutputSampleTimesInSixteenDotSixteen) {
    auto scope = std::make_unique<ScopeCapture>();
    for (int i = 0; i < 10; ++i) scope->Capture(0.0f, 0.0f);
    scope->MarkCycle(1, 4, 0.5); // wrap half-way through sub-sample 1 of 4: 10 + 1.5 / 4
    scope->MarkCycle(0, 1, 0.25);
    scope->Publish();
    ASSERT_EQ(scope->PublishedMarkCount(), 2);
    EXPECT_EQ(scope->CycleMark(0), static_cast<std::uint64_t>(std::llround(10.375 * 65536.0)));
    EXPECT_EQ(scope->CycleMark(1), static_cast<std::uint64_t>(std::llround(10.75 * 65536.0)));
}

TEST(ScopeCapture, NeverAllocatesWhileCapturing) {
    auto scope = std::make_unique<ScopeCapture>();
    test::AllocationScope alloc;
    for (int i = 0; i < 1000; ++i) {
        scope->Capture(0.1f, 0.2f);
        scope->MarkCycle(0, 2, 0.3);
        scope->GateKeyOn(i & 127, i);
        scope->GateKeyOff(i & 127, i);
    }
    scope->Publish();
    EXPECT_EQ(alloc.Count(), 0u);
}

// Marks taken the way the render takes them, from the newest voice of an engine at 2x.
std::vector<double> MarkIntervals(ToneEngine& e, int factor, int outputSamples, ScopeCapture& scope) {
    for (int i = 0; i < outputSamples; ++i) {
        for (int s = 0; s < factor; ++s) {
            e.RenderSample(0.0);
            e.UpdateNewestVoice();
            const int v = e.NewestVoice();
            if (v < 0 || !e.VoiceAt(v).IsActive()) continue;
            const Vco* osc = ScopeTriggerOscillator(e.VoiceAt(v));
            if (osc != nullptr && osc->Wrapped()) scope.MarkCycle(s, factor, WrapFraction(*osc));
        }
        scope.Capture(0.0f, 0.0f);
    }
    scope.Publish();
    std::vector<double> intervals;
    for (std::int64_t m = 1; m < scope.PublishedMarkCount(); ++m) {
        intervals.push_back((static_cast<double>(scope.CycleMark(m)) - static_cast<double>(scope.CycleMark(m - 1))) /
                            65536.0);
    }
    return intervals;
}

TEST(ScopeCapture, MarksOfAHeldNoteAreOnePeriodApart) {
    auto e = std::make_unique<ToneEngine>();
    test::SetPlainEngine(*e);
    e->Prepare(96000.0);
    e->NoteOn(43, 1.0); // 97.999 Hz
    auto scope = std::make_unique<ScopeCapture>();
    scope->Reset(48000.0);
    const auto intervals = MarkIntervals(*e, 2, 24000, *scope);
    ASSERT_GT(intervals.size(), 40u);
    const double period = 48000.0 / (440.0 * std::exp2((43 - 69) / 12.0));
    for (std::size_t i = 5; i < intervals.size(); ++i) EXPECT_NEAR(intervals[i], period, 0.05) << i; // 0.2 cent: the voices drift slightly
}

TEST(ScopeCapture, SilentOscillatorsGiveNoMarks) {
    auto e = std::make_unique<ToneEngine>();
    test::SetPlainEngine(*e);
    e->SetVco1Wave(VcoWave::Sawtooth);
    e->SetVco2Wave(VcoWave::Noise);
    e->SetVcoMix(1.0); // VCO1 silent, VCO2 noise
    e->Prepare(48000.0);
    e->NoteOn(60, 1.0);
    auto scope = std::make_unique<ScopeCapture>();
    EXPECT_TRUE(MarkIntervals(*e, 1, 4800, *scope).empty());
    EXPECT_EQ(scope->PublishedMarkCount(), 0);
}

TEST(ScopeCapture, FollowsTheSyncMasterOrTheClearlyLowerOscillator) {
    auto e = std::make_unique<ToneEngine>();
    test::SetPlainEngine(*e);
    e->SetVcoMix(0.5);
    e->SetVco2Range(2); // 16': an octave below VCO1's 8'
    e->Prepare(48000.0);
    e->NoteOn(60, 1.0);
    for (int i = 0; i < 100; ++i) e->RenderSample(0.0);
    const Voice& v = e->VoiceAt(0);
    ASSERT_TRUE(v.IsActive());
    ASSERT_LT(v.Vco2().Increment(), v.Vco1().Increment() * 0.94);
    EXPECT_EQ(ScopeTriggerOscillator(v), &v.Vco2());
    e->SetVcoSync(VcoSync::OneToTwo);
    EXPECT_EQ(ScopeTriggerOscillator(v), &v.Vco1());
    e->SetVcoSync(VcoSync::TwoToOne);
    EXPECT_EQ(ScopeTriggerOscillator(v), &v.Vco2());
}

} // namespace
} // namespace hlv
