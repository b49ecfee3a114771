// The orders of calls hosts make around an instance, as a saved session reopens: processing set
// up at one rate and block limit and then run at another, set up again while active, the state
// restored before setup or between activation and the first block. In each order a held A4 sounds
// at 440 Hz at the rate the host's blocks run at, and what the host did out of order is logged
// once.
#include "formats/vst3/vst3-plugin.h"
#include "tests/formats/vst3/wrapper-fixture.h"

#include "tests/engine/signal-measure.h"
#include "tests/support/log-capture.h"
#include "tools/vst3-host/module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace hlv::vst3 {
namespace {

using namespace Steinberg;
using harness::Wrapper;
using vst3host::Block;

constexpr int kHostBlock = 512;
constexpr int kA4 = 69;

// One call of the host's, in the order the row lists them.
struct Call {
    enum class Kind { kSetup, kActivate, kDeactivate, kRestore, kProcessing };
    Kind kind;
    double rate = 0.0;
    int maxBlock = 0;
};

Call SetUpAt(double rate, int maxBlock) {
    return {Call::Kind::kSetup, rate, maxBlock};
}
const Call kActivate{Call::Kind::kActivate};
const Call kDeactivate{Call::Kind::kDeactivate};
const Call kRestore{Call::Kind::kRestore};
const Call kProcessing{Call::Kind::kProcessing};

struct OrderCase {
    const char* name;
    std::vector<Call> calls;
    double hostRate; // the rate the host's blocks then run at
};

const std::vector<OrderCase>& Orders() {
    static const std::vector<OrderCase> orders = {
        {"prepared for at most 64 frames, then 512-frame blocks",
         {SetUpAt(44100, 64), kActivate, kProcessing},
         44100},
        {"prepared at 44100, then blocks at 48000 with no new setup",
         {SetUpAt(44100, 64), kActivate, kRestore, kProcessing},
         48000},
        {"set up again at 48000 while active",
         {SetUpAt(44100, 64), kActivate, kProcessing, SetUpAt(48000, kHostBlock)},
         48000},
        {"state restored between activation and the first block",
         {SetUpAt(48000, kHostBlock), kActivate, kRestore, kProcessing},
         48000},
        {"state restored before processing is set up",
         {kRestore, SetUpAt(48000, kHostBlock), kActivate, kProcessing},
         48000},
        {"set up twice at different rates without deactivation",
         {SetUpAt(44100, 64), kActivate, SetUpAt(96000, 64), SetUpAt(48000, kHostBlock), kProcessing},
         48000},
        {"a reopened session: restored while active, set up again, then deactivated and activated",
         {SetUpAt(44100, 64), kActivate, kRestore, kProcessing, SetUpAt(48000, kHostBlock), kProcessing, kDeactivate,
          kActivate, kProcessing},
         48000},
    };
    return orders;
}

// The session's saved state: what a fresh instance gives.
std::vector<std::uint8_t> SavedState() {
    Wrapper w(InstrumentClass());
    vst3host::MemoryStream saved;
    EXPECT_EQ(w.in.component->getState(&saved), kResultOk);
    return saved.Bytes();
}

void MakeCalls(Wrapper& w, const std::vector<Call>& calls, const std::vector<std::uint8_t>& state) {
    for (const Call& c : calls) {
        switch (c.kind) {
        case Call::Kind::kSetup: {
            Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, c.maxBlock, c.rate};
            // Refusing is allowed; playing at the rate the host runs at is what counts.
            w.in.processor->setupProcessing(setup);
            break;
        }
        case Call::Kind::kActivate: EXPECT_EQ(w.in.component->setActive(true), kResultOk); break;
        case Call::Kind::kDeactivate: EXPECT_EQ(w.in.component->setActive(false), kResultOk); break;
        case Call::Kind::kRestore: {
            vst3host::MemoryStream stream(state);
            EXPECT_EQ(w.in.component->setState(&stream), kResultOk);
            break;
        }
        case Call::Kind::kProcessing: EXPECT_EQ(w.in.processor->setProcessing(true), kResultOk); break;
        }
    }
}

// The host's 512-frame blocks at `rate`: a few silent ones as the session opens, then half a
// second of a held A4 (left channel, returned). The wrapper's UI side runs between blocks, as its
// idle thread does beside a real audio thread.
std::vector<double> HeldA4(Wrapper& w, double rate) {
    constexpr int kSilentBlocks = 4;
    Block block(0, 2, kHostBlock, Vst::kSample32);
    std::vector<double> out;
    const int blocks = kSilentBlocks + static_cast<int>(rate) / 2 / kHostBlock;
    for (int b = 0; b < blocks; ++b) {
        block.context = {};
        block.context.sampleRate = rate;
        block.context.projectTimeSamples = static_cast<Vst::TSamples>(b) * kHostBlock;
        if (b == kSilentBlocks) block.inEvents.Events().push_back(vst3host::NoteOn(0, kA4, 0.8f));
        EXPECT_EQ(block.Process(w.in, kHostBlock), kResultOk);
        block.inEvents.Clear();
        if (b >= kSilentBlocks) {
            for (int i = 0; i < kHostBlock; ++i) out.push_back(block.Out(0, i));
        }
        w.object->TakeHostNotices();
    }
    return out;
}

double RmsDb(const std::vector<double>& x) {
    double sum = 0.0;
    for (double v : x) sum += v * v;
    return x.empty() || sum == 0.0 ? -999.0 : 10.0 * std::log10(sum / static_cast<double>(x.size()));
}

TEST(Vst3CallOrder, AHeldNotePlaysAtTheHostsRateInEveryOrderOfCalls) {
    const std::vector<std::uint8_t> state = SavedState();
    for (const OrderCase& c : Orders()) {
        SCOPED_TRACE(c.name);
        Wrapper w(InstrumentClass());
        MakeCalls(w, c.calls, state);
        const std::vector<double> out = HeldA4(w, c.hostRate);
        // The last quarter second: past the attack, at the held level.
        const std::vector<double> held(out.end() - static_cast<long>(c.hostRate / 4), out.end());
        const double rms = RmsDb(held);
        EXPECT_GT(rms, -40.0) << "RMS " << rms << " dBFS";
        if (rms > -40.0) EXPECT_NEAR(test::measure::CrossingFrequency(held, c.hostRate), 440.0, 2.0);
    }
}

// Each thing a host does out of order is logged once per instance, however often it does it.
TEST(Vst3CallOrder, WhatTheHostDidOutOfOrderIsLoggedOnce) {
    test::LogCapture log;
    Wrapper w(InstrumentClass());
    MakeCalls(w, {SetUpAt(44100, 64), kActivate, kProcessing, SetUpAt(48000, 256), SetUpAt(44100, 64)}, {});
    HeldA4(w, 48000);
    HeldA4(w, 44100); // back to the rate it was prepared for: nothing to tell
    HeldA4(w, 48000);
    const std::vector<std::string> expected = {
        "VST3: the host set up processing at 48000 Hz for at most 256 frames while active; preparing again",
        "VST3: the host ran blocks at 48000 Hz after preparing for 44100 Hz; preparing again",
        "VST3: the host processed 512 frames after preparing for at most 64; rendering in parts",
    };
    const std::vector<std::string> lines = log.Lines();
    for (const std::string& line : expected) EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << line;
    // Each preparing again resets the object at the new rate.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "OnReset: sampleRate=48000.0"), 3);
}

} // namespace
} // namespace hlv::vst3
