// Reset and activation (log lines, engine rate and polyphony, what a reset clears, re-preparing
// on a new rate) and the oscilloscope capture as the render feeds it.
#include "plugin/halvora.h"
#include "tests/support/log-capture.h"
#include "tests/plugin/render-test-support.h"

#include <gtest/gtest.h>

namespace hlv {
namespace {

using test::NoteOff;
using test::NoteOn;

TEST(HalvoraReset, PreparesBothEnginesAtTheOversampledRateWithThePolyphony) {
    test::LogCapture log;
    test::RenderFixture f;
    f.SetOversampling(4);
    f.SetChoice(Index(ParamId::GlobalPolyphony), 4, 5); // 24 voices
    f.Prepare(48000.0);
    EXPECT_TRUE(log.Has("OnReset: sampleRate=48000.0")) << testing::PrintToString(log.Lines());
    EXPECT_TRUE(log.Has("OnReset: done (OS=4x, poly=24)"));
    EXPECT_EQ(f.Plugin().Oversampling(), 4);
    EXPECT_DOUBLE_EQ(f.Plugin().UpperTone().SampleRate(), 192000.0);
    EXPECT_DOUBLE_EQ(f.Plugin().LowerTone().SampleRate(), 192000.0);
    EXPECT_EQ(f.Plugin().UpperTone().Polyphony(), 24);
    EXPECT_EQ(f.Plugin().LowerTone().Polyphony(), 24);
}

TEST(HalvoraReset, ActivationReRunsTheResetOnlyForANewRate) {
    test::LogCapture log;
    test::RenderFixture f;
    f.Prepare(48000.0);
    log.Clear();
    f.Plugin().SetActive(true); // same rate
    f.Plugin().SetActive(false);
    EXPECT_TRUE(log.Lines().empty());
    f.Plugin().SetSampleRateAndBlockSize(96000.0, 256);
    f.Plugin().SetActive(true);
    EXPECT_TRUE(log.Has("OnActivate: sampleRate 48000.0 -> 96000.0 without OnReset, re-preparing"));
    EXPECT_TRUE(log.Has("OnReset: sampleRate=96000.0"));
    EXPECT_DOUBLE_EQ(f.Plugin().UpperTone().SampleRate(), 96000.0);
}

TEST(HalvoraReset, ClearsMetersAndQueuedNotes) {
    test::RenderFixture f;
    f.Prepare(48000.0, 256);
    f.Host().Process(256, {NoteOn(60)});
    EXPECT_GT(f.Plugin().MeterLevel(0), 0.0f);
    f.Host().Process(0, {NoteOn(64, 100)}); // waits in the queue for a later block
    f.Host().Prepare(48000.0, 256);
    EXPECT_EQ(f.Plugin().MeterLevel(0), 0.0f);
    EXPECT_EQ(f.Plugin().MeterLevel(1), 0.0f);
    f.Render(96000, {NoteOff(60)});
    EXPECT_LT(test::Rms(f.Render(4800)), 1e-5) << "the queued note was dropped by the reset";

}

TEST(HalvoraReset, ScopeCapturesOnlyWhileActive) {
    test::RenderFixture f;
    f.Prepare(48000.0, 256);
    const auto generation = f.Plugin().Scope().Generation();
    f.Host().Process(256, {NoteOn(57)});
    EXPECT_EQ(f.Plugin().Scope().SampleCount(), 0) << "inactive: nothing written";

    f.Plugin().SetScopeActive(true);
    f.Host().Process(256, {NoteOn(60, 10)}); // gate-on at 0 + 10
    f.Render(48000);
    f.Host().Process(256, {NoteOff(57, 0), NoteOff(60, 20)});
    const ScopeCapture& scope = f.Plugin().Scope();
    const std::int64_t blockStart = 256 + 48000;
    EXPECT_EQ(scope.PublishedSampleCount(), blockStart + 256);
    EXPECT_EQ(scope.PublishedColumnCount(), (blockStart + 256) / 24);
    ASSERT_EQ(scope.PublishedGateCount(), 2);
    EXPECT_EQ(scope.GateEvent(0), 10 * 4 + ScopeCapture::kGateOn);
    EXPECT_EQ(scope.GateEvent(1), (blockStart + 20) * 4 + ScopeCapture::kGateOff);
    // The newest voice (key 60, 261.6 Hz) marks its cycles: one period apart.
    const std::int64_t marks = scope.PublishedMarkCount();
    ASSERT_GT(marks, 100);
    const double period = 48000.0 / 261.6255653005986;
    const double interval =
        (static_cast<double>(scope.CycleMark(marks - 1)) - static_cast<double>(scope.CycleMark(marks - 41))) / 65536.0 / 40.0;
    EXPECT_NEAR(interval, period, 0.05);
    // The pre-chain ring holds the output's mono mean (chain empty, gains at unity before it).
    EXPECT_NE(scope.Sample(ScopeCapture::kPre, blockStart - 1), 0.0f);

    f.Host().Prepare(48000.0, 256);
    EXPECT_EQ(f.Plugin().Scope().Generation(), generation + 1);
    EXPECT_EQ(f.Plugin().Scope().PublishedSampleCount(), 0);
}

} // namespace
} // namespace hlv
