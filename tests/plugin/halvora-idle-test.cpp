// The idle tick with the host's manual clock: the order of its steps, replays and CC echoes
// with echo suppression, the meters' peak and decay, the performance values on the ticks that
// make a page frame (every second one), and every hand-off ring dropping when full.
#include "plugin/halvora.h"
#include "core/meter-peaks.h"
#include "editor/display-feed.h"
#include "tests/plugin/render-test-support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace hlv {
namespace {

using test::Cc;
using test::NoteOn;

// The SPVFD and SCVFD calls the page received, as {kind, index, value}; a frame's display
// values come as one script of calls joined by semicolons.
struct PageCall {
    std::string kind;
    int index;
    double value;
};

std::vector<PageCall> PageCalls(const platform::RecordingWebView& view) {
    std::vector<PageCall> calls;
    for (const std::string& script : view.Scripts()) {
        std::vector<std::string> found;
        platform::AppendScriptCalls(script, "SPVFD(", found);
        platform::AppendScriptCalls(script, "SCVFD(", found);
        for (const std::string& s : found)
            calls.push_back({s.substr(0, 5), std::atoi(s.c_str() + 6), std::strtod(s.c_str() + s.find(',') + 1, nullptr)});
    }
    return calls;
}

constexpr int kFrameMs = 20 * DisplayFeed::kTicksPerFrame;
const double kDecayDb = 20.0 * std::log10(static_cast<double>(kMeterDecayPerTick));

TEST(HalvoraIdle, StepsRunInOrderWithEchoSuppressed) {
    test::RenderFixture f;
    f.Prepare(48000.0);
    auto& view = f.Host().OpenEditor();
    f.Plugin().OnAllParamsChanged(); // asks for a full resend
    f.Plugin().ParamChangeQueue().Push({Index(ParamId::MasterTune), 0.6});
    f.Plugin().ParamChangeQueue().Push({kNumParams, 0.5}); // not a parameter: dropped
    f.Plugin().BendRangeQueue().Push({Index(ParamId::BendRange), 0.16});
    // CC-map echoes of what the audio thread set.
    for (int i = 0; i < 10; ++i) f.Plugin().CcUiQueue().Push({Index(ParamId::Balance), i / 10.0});
    f.Plugin().CcUiQueue().Push({Index(ParamId::KeyMode), 1.0});
    f.Plugin().GetParam(Index(ParamId::Balance))->SetNormalized(0.9);
    f.Plugin().GetParam(Index(ParamId::KeyMode))->SetNormalized(1.0);
    f.Plugin().CcUiQueue().Push({kNumSoundParams, 1.0}); // CC-map parameters are not echoed
    view.ClearScripts();
    f.Host().ClearReports();
    f.Host().Idle(kFrameMs); // the replays on the first tick, the display values on the second

    // One frame: every parameter once, in index order, with its value after the replays and the
    // echoes (the full resend, the replays and the echoes name the same parameters), then the
    // display values.
    const auto calls = PageCalls(view);
    ASSERT_EQ(calls.size(), static_cast<std::size_t>(kNumParams + 6));
    for (int i = 0; i < kNumParams; ++i) {
        ASSERT_EQ(calls[static_cast<std::size_t>(i)].kind, "SPVFD");
        ASSERT_EQ(calls[static_cast<std::size_t>(i)].index, i);
    }
    const auto valueOf = [&](ParamId id) { return calls[static_cast<std::size_t>(Index(id))].value; };
    EXPECT_NEAR(valueOf(ParamId::MasterTune), 0.6, 1e-6);
    EXPECT_NEAR(valueOf(ParamId::BendRange), 0.16, 1e-6);
    // CC echoes: each parameter with its last value.
    EXPECT_NEAR(valueOf(ParamId::KeyMode), 1.0, 1e-6);
    EXPECT_NEAR(valueOf(ParamId::Balance), 0.9, 1e-6);
    for (int tag = 0; tag < 6; ++tag) {
        const auto k = static_cast<std::size_t>(kNumParams + tag);
        EXPECT_EQ(calls[k].kind, "SCVFD");
        EXPECT_EQ(calls[k].index, tag);
    }
    // The replays set the parameters and sent nothing to the MKS-80.
    EXPECT_NEAR(f.Plugin().GetParam(Index(ParamId::MasterTune))->GetNormalized(), 0.6, 1e-9);
    EXPECT_NEAR(f.Plugin().GetParam(Index(ParamId::BendRange))->Value(), 2.0, 1e-9);
    EXPECT_TRUE(f.Host().SysExOut().empty());

    // Nothing pending and nothing new (no audio ran): the next frame sends nothing.
    view.ClearScripts();
    f.Host().Idle(kFrameMs);
    EXPECT_TRUE(PageCalls(view).empty());
}

TEST(HalvoraIdle, MetersShowTheBlockPeakThenDecayByTick) {
    test::RenderFixture f;
    f.Prepare(48000.0);
    auto& view = f.Host().OpenEditor();
    f.Render(4800, {NoteOn(60)});
    const float peak = f.Plugin().MeterLevel(0);
    ASSERT_GT(peak, 0.01f);
    view.ClearScripts();
    f.Host().Idle(kFrameMs);
    auto calls = PageCalls(view);
    ASSERT_GE(calls.size(), 2u);
    // A frame shows the higher level of its two ticks: the first, before it decayed.
    EXPECT_NEAR(calls[0].value, MeterDb(peak), 1e-5);
    EXPECT_NEAR(calls[1].value, MeterDb(f.Plugin().MeterLevel(1) / (0.93f * 0.93f)), 1e-5);
    // The peak decays by 0.93 a tick, two ticks a frame.
    for (int frame = 1; frame <= 3; ++frame) {
        view.ClearScripts();
        f.Host().Idle(kFrameMs);
        calls = PageCalls(view);
        ASSERT_GE(calls.size(), 1u) << frame;
        EXPECT_NEAR(calls[0].value, MeterDb(peak) + 2 * frame * kDecayDb, 1e-4) << frame;
    }
    // Silence shows the floor.
    test::RenderFixture quiet;
    quiet.Prepare(48000.0);
    auto& quietView = quiet.Host().OpenEditor();
    quiet.Render(4800);
    quiet.Host().Idle(kFrameMs);
    EXPECT_DOUBLE_EQ(PageCalls(quietView).at(0).value, -60.0);
}

TEST(HalvoraIdle, SendsThePerformanceValues) {
    test::RenderFixture f;
    f.Prepare(48000.0);
    auto& view = f.Host().OpenEditor();
    f.Host().Time().tempo = 140.0;
    f.Host().Process(64, {{0, 0xE0, 127, 127}, Cc(1, 64), Cc(7, 100)});
    view.ClearScripts();
    f.Host().Idle(kFrameMs);
    const auto calls = PageCalls(view);
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_NEAR(calls[2].value, (8191.0 / 8192.0 + 1.0) * 0.5, 1e-6);
    EXPECT_NEAR(calls[3].value, 64.0 / 127.0, 1e-6);
    EXPECT_NEAR(calls[4].value, 100.0 / 127.0, 1e-6); // the raw controller, not the curve
    EXPECT_NEAR(calls[5].value, 0.14, 1e-6);
}

TEST(HalvoraIdle, TicksWithoutAudioOrEditor) {
    test::RenderFixture f; // never prepared, no editor
    f.Plugin().ParamChangeQueue().Push({Index(ParamId::MasterTune), 0.25});
    f.Host().Idle(100);
    EXPECT_NEAR(f.Plugin().GetParam(Index(ParamId::MasterTune))->GetNormalized(), 0.25, 1e-9);
}

template <typename Ring, typename Entry>
void ExpectDropsWhenFull(Ring& ring, const Entry& entry, std::size_t usable, const char* name) {
    Entry scratch = entry;
    while (ring.Pop(scratch)) {
    }
    const auto dropped = ring.Dropped();
    for (std::size_t i = 0; i < usable; ++i) ASSERT_TRUE(ring.Push(entry)) << name << " " << i;
    EXPECT_FALSE(ring.Push(entry)) << name;
    EXPECT_EQ(ring.Dropped(), dropped + 1) << name;
}

TEST(HalvoraIdle, EveryHandOffRingDropsWhenFull) {
    test::RenderFixture f;
    Halvora& h = f.Plugin();
    kit::ParamChange change{1, 0.5};
    ExpectDropsWhenFull(h.ParamChangeQueue(), change, kMks80ReplayRingSize, "param");
    ExpectDropsWhenFull(h.BendRangeQueue(), change, 256, "bend");
    ExpectDropsWhenFull(h.CcUiQueue(), change, 256, "cc echo");
    ExpectDropsWhenFull(h.LearnEventQueue(), LearnEvent{5, 7}, 64, "learn");
    ExpectDropsWhenFull(h.PatchStepQueue(), std::int32_t{1}, 32, "patch step");
    ExpectDropsWhenFull(h.HandshakeReplyQueue(), HandshakeReply{0x43, 0}, kHandshakeRingSize, "handshake");
    ExpectDropsWhenFull(h.SysExEventQueue(), SysExEventRecord{}, 64, "sysex event");
    ExpectDropsWhenFull(h.HostSysExQueue(), kit::SysExFrame{}, 64, "host sysex");
    // The tick empties the rings it owns, so they take entries again.
    f.Host().Idle(20);
    EXPECT_TRUE(h.ParamChangeQueue().Empty());
    EXPECT_TRUE(h.BendRangeQueue().Empty());
    EXPECT_TRUE(h.CcUiQueue().Empty());
}

} // namespace
} // namespace hlv
