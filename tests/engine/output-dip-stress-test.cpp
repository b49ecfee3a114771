// Transition mutes requested from two threads at once (the editor's patch load and the audio
// thread's own oversampling or effect-type change) while the audio thread counts one down.
#include "engine/output-dip.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace hlv {
namespace {

TEST(OutputDipStress, RequestsFromTwoThreadsNeverJumpTheGain) {
    // The shortest dip fades over 120 samples, so no sample may fall further than 1/120 below
    // the one before it, however the requests interleave with the countdown. (A request seen
    // with the length of another one would land in the silent middle at once: a fall from full
    // level to nothing in one sample. That interleaving is rare; ThreadSanitizer reports any
    // part of the state shared without an atomic.)
    constexpr double kMaxFall = 1.0 / 120.0 + 1e-9;
    OutputDip dip;
    std::atomic<bool> stop{false};
    std::atomic<long> jumps{0};
    std::atomic<long> samples{0};

    std::thread audio([&] {
        double last = 1.0;
        while (!stop.load(std::memory_order_relaxed)) {
            // The audio thread asks too, as an oversampling change does.
            if ((samples.load(std::memory_order_relaxed) & 1023) == 0) dip.Request(960);
            const double g = dip.NextGain();
            if (!std::isfinite(g) || g < 0.0 || g > 1.0 || last - g > kMaxFall) jumps.fetch_add(1);
            last = g;
            samples.fetch_add(1, std::memory_order_relaxed);
        }
    });
    for (int i = 0; i < 20000; ++i) {
        dip.Request(i % 2 == 0 ? 480 : 1920);
        const long until = samples.load(std::memory_order_relaxed) + 37;
        while (samples.load(std::memory_order_relaxed) < until) std::this_thread::yield();
    }
    stop = true;
    audio.join();
    EXPECT_EQ(jumps.load(), 0);
    EXPECT_GT(samples.load(), 20000L * 37);
}

} // namespace
} // namespace hlv
