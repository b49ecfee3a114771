// Effect tails end in exact silence: after a note through a delay at feedback 0.9 and a 10 s
// hall the output holds zeros within 60 s, and no sample on the way is a denormal float (what
// a host turns the output into, and where its own processing would slow down).
#include "params/param-layout.h"
#include "plugin/halvora.h"
#include "tests/plugin/render-test-support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace hlv {
namespace {

constexpr double kTailsRate = 48000.0;
constexpr int kDelayType = 4;
constexpr int kReverbType = 10;

int SlotParam(int slot, int k) {
    return kFxSlotBase + kFxSlotStride * slot + 1 + k;
}

TEST(HalvoraTails, DelayAndHallTailsEndInExactZerosWithoutDenormalFloats) {
    test::RenderFixture f;
    // Slot 0: a 1/16 delay at feedback 0.9 with the tone filter open, half wet.
    const double delay[8] = {0.0, 3.0 / 11.0, 0.0, 0.0, 0.9 / 0.95, 1.0, 0.5, 0.5};
    // Slot 1: the hall at its longest decay (10 s), bright, half wet.
    const double hall[8] = {0.0, 0.1, 1.0, 0.0, 1.0, 1.0, 0.5, 0.5};
    for (int k = 0; k < 8; ++k) {
        f.SetPlain(SlotParam(0, k), delay[k]);
        f.SetPlain(SlotParam(1, k), hall[k]);
    }
    f.SetPlain(kFxSlotBase, kDelayType);
    f.SetPlain(kFxSlotBase + kFxSlotStride, kReverbType);
    f.Prepare(kTailsRate, 512);

    f.Host().Render(static_cast<int>(kTailsRate),
                    {test::NoteOn(57), test::NoteOff(57, static_cast<int>(kTailsRate) / 2)});
    long lastNonZero = -1;
    long denormals = 0;
    constexpr long kSeconds = 61; // the note's second, then a minute of tail
    for (long s = 1; s < kSeconds; ++s) {
        f.Host().ClearRendered();
        f.Host().Render(static_cast<int>(kTailsRate));
        for (int c = 0; c < 2; ++c) {
            const auto& x = f.Host().Rendered(c);
            for (std::size_t i = 0; i < x.size(); ++i) {
                if (x[i] != 0.0) lastNonZero = s * static_cast<long>(kTailsRate) + static_cast<long>(i);
                if (std::fpclassify(static_cast<float>(x[i])) == FP_SUBNORMAL) ++denormals;
            }
        }
        if (s == 1) {
            ASSERT_NE(lastNonZero, -1) << "the tail sounds";
        }
    }
    std::printf("last non-zero sample at %.2f s\n", static_cast<double>(lastNonZero) / kTailsRate);
    EXPECT_LT(lastNonZero, (kSeconds - 1) * static_cast<long>(kTailsRate));
    EXPECT_EQ(denormals, 0);
}

} // namespace
} // namespace hlv
