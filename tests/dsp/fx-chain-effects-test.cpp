// The chain with real effects in its slots: rates, bypass tails and crossfades, every type.
#include "dsp/fx-chain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace hlv {
namespace {

constexpr int kDelayType = 4;

// Slot 0 holds a free-running 2000 ms delay, full feedback off, wet only.
std::unique_ptr<FxChain> ChainWithLongDelay(double rate) {
    auto chain = std::make_unique<FxChain>();
    chain->SetSlotType(0, kDelayType);
    const double params[8] = {1.0, 0.0, 1.0, 0.0, 0.0, 1.0, 0.5, 1.0};
    chain->PushSlotParams(0, params);
    chain->Prepare(rate);
    chain->BeginBlock();
    return chain;
}

// Index of the first sample whose left output is clearly non-zero, or -1.
long FirstEcho(FxChain& chain, long samples, bool impulse = true) {
    for (long n = 0; n < samples; ++n) {
        double l = (impulse && n == 0) ? 1.0 : 0.0, r = l;
        chain.Process(l, r);
        if (std::fabs(l) > 1e-3) return n;
    }
    return -1;
}

TEST(FxChainEffects, EveryInstanceRunsAtThePreparedRate) {
    // 2000 ms at 44.1 kHz: the echo arrives 88200 samples after the impulse.
    auto chain = ChainWithLongDelay(44100.0);
    const long echo = FirstEcho(*chain, 100000);
    EXPECT_NEAR(echo, 88200, 2);
}

TEST(FxChainEffects, BypassStopsATailAndItDoesNotResume) {
    auto chain = ChainWithLongDelay(48000.0);
    double l = 1.0, r = 1.0;
    chain->Process(l, r); // the impulse enters the line
    for (int n = 0; n < 1000; ++n) {
        l = r = 0.0;
        chain->Process(l, r);
    }
    chain->SetSlotBypass(0, true);
    chain->BeginBlock();
    chain->SetSlotBypass(0, false);
    chain->BeginBlock();
    // The echo that was due at 96000 never comes: bypassing cleared the line.
    EXPECT_EQ(FirstEcho(*chain, 100000, false), -1);
}

// A clean +12 dB gain: Distortion's Clip curve at 0 dB drive, below full scale, output +12 dB.
std::unique_ptr<FxChain> ChainWithGain(double rate) {
    auto chain = std::make_unique<FxChain>();
    chain->SetSlotType(2, 9);
    const double params[8] = {0.0, 0.0, 1.0, 1.0};
    chain->PushSlotParams(2, params);
    chain->Prepare(rate);
    chain->BeginBlock();
    return chain;
}

TEST(FxChainEffects, BypassEdgesCrossfadeOverTenMilliseconds) {
    const double gain = std::pow(10.0, 12.0 / 20.0);
    for (bool master : {false, true}) {
        SCOPED_TRACE(master ? "master" : "slot");
        auto chain = ChainWithGain(48000.0);
        auto bypass = [&](bool on) {
            if (master) {
                chain->SetMasterBypass(on);
            } else {
                chain->SetSlotBypass(2, on);
            }
            chain->BeginBlock();
        };
        auto gainAt = [&] {
            double l = 0.1, r = -0.1;
            chain->Process(l, r);
            EXPECT_DOUBLE_EQ(r, -l);
            return l / 0.1;
        };
        EXPECT_NEAR(gainAt(), gain, 1e-12);
        bypass(true);
        for (int n = 0; n < 480; ++n)
            EXPECT_NEAR(gainAt(), gain + (1.0 - gain) * n / 480.0, 1e-9) << n;
        for (int n = 0; n < 100; ++n)
            EXPECT_EQ(gainAt(), 1.0) << n;
        // Back from silence the effect's input fades in too, over the first 2.5 ms.
        bypass(false);
        for (int n = 0; n < 480; ++n) {
            const double processed = gain * std::min(1.0, n / 120.0);
            EXPECT_NEAR(gainAt(), 1.0 + (processed - 1.0) * n / 480.0, 1e-9) << n;
        }
        EXPECT_NEAR(gainAt(), gain, 1e-12);
    }
}

// A delay that starts from silence while a tone plays: its first echo, 100 ms later, must set
// in as smoothly as the tone moves, whether the delay was selected again or comes back from a
// bypass (both clear it).
TEST(FxChainEffects, AnEffectStartingFromSilenceNeverEchoesAJump) {
    for (bool fromBypass : {false, true}) {
        SCOPED_TRACE(fromBypass ? "bypass off" : "selected");
        auto chain = std::make_unique<FxChain>();
        // Free 100 ms, no feedback, all wet.
        const double params[8] = {1.0, 0.0, std::log(100.0) / std::log(2000.0), 0.0, 0.0, 1.0, 0.5, 1.0};
        chain->SetSlotType(0, kDelayType);
        chain->PushSlotParams(0, params);
        chain->Prepare(48000.0);
        chain->BeginBlock();
        const double w = 2.0 * 3.141592653589793 * 220.0 / 48000.0;
        long n = 0;
        double last = 0.0;
        auto run = [&](long samples, double& largestStep) {
            for (long end = n + samples; n < end; ++n) {
                double l = 0.5 * std::sin(w * n), r = l;
                chain->Process(l, r);
                if (n > 0) largestStep = std::max(largestStep, std::fabs(l - last));
                last = l;
            }
        };
        double ignored = 0.0;
        run(4800, ignored);
        if (fromBypass) {
            chain->SetSlotBypass(0, true);
        } else {
            chain->SetSlotType(0, 0);
        }
        chain->BeginBlock();
        run(960, ignored);
        if (fromBypass) {
            chain->SetSlotBypass(0, false);
        } else {
            chain->SetSlotType(0, kDelayType);
            chain->PushSlotParams(0, params);
        }
        chain->BeginBlock();
        run(4800 - 240, ignored);
        double echoStep = 0.0;
        run(480, echoStep); // the first echo sets in halfway
        EXPECT_LT(echoStep, 1.2 * 0.5 * w);
    }
}

TEST(FxChainEffects, EveryTypeProcessesFiniteAudioInEverySlot) {
    auto chain = std::make_unique<FxChain>();
    for (int s = 0; s < 5; ++s)
        chain->SetSlotType(s, 1 + s * 2); // 1, 3, 5, 7, 9
    chain->Prepare(96000.0);
    for (int round = 0; round < 3; ++round) {
        chain->BeginBlock();
        for (int n = 0; n < 20000; ++n) {
            double l = std::sin(n * 0.01), r = std::cos(n * 0.013);
            chain->Process(l, r);
            ASSERT_TRUE(std::isfinite(l) && std::isfinite(r)) << "round " << round << " sample " << n;
        }
        for (int s = 0; s < 5; ++s)
            chain->SetSlotType(s, 2 + s * 2 - round); // walk the other types
    }
}

} // namespace
} // namespace hlv
