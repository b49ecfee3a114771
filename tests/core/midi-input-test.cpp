// The MIDI entry point's mappings: pitch bend, the CC 7 curve, the CC 31 bend range, the
// all-notes-off controllers and the host SysEx size window.
#include "core/midi-input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace hlv {
namespace {

TEST(MidiInput, PitchBendSpansMinusOneToJustBelowOne) {
    struct Case {
        std::uint8_t lsb, msb;
        double bend;
    };
    for (const Case c : {Case{0, 64, 0.0}, Case{0, 0, -1.0}, Case{127, 127, 8191.0 / 8192.0}, Case{1, 64, 1.0 / 8192.0}}) {
        EXPECT_DOUBLE_EQ(PitchBendFromMidi(c.lsb, c.msb), c.bend) << int(c.lsb) << " " << int(c.msb);
    }
}

TEST(MidiInput, PerfVolumeFollowsTheNineteenPointCurve) {
    struct Case {
        double cc;
        double volume;
    };
    const Case cases[] = {{0, 0.002039},          {64, 0.3207594},     {5, 0.003852},  {107.5, 0.815277},
                          {117.5, 0.951679},      {120, 1.0},          {127, 1.0},     {2.5, 0.0029455}};
    for (const Case& c : cases) EXPECT_NEAR(PerfVolumeFromCc(c.cc / 127.0), c.volume, 1e-7) << c.cc;
    EXPECT_DOUBLE_EQ(PerfVolumeFromCc(-1.0), 0.002039);
    EXPECT_DOUBLE_EQ(PerfVolumeFromCc(2.0), 1.0);
    EXPECT_DOUBLE_EQ(PerfVolumeFromCc(std::nan("")), 0.002039);
    // Never falls as the controller rises.
    for (int cc = 1; cc < 128; ++cc) EXPECT_GE(PerfVolumeFromCc(cc / 127.0), PerfVolumeFromCc((cc - 1) / 127.0)) << cc;
}

TEST(MidiInput, BendRangeControllerSetsEighthSemitonesUpTo100) {
    struct Case {
        int cc;
        double semitones;
    };
    for (const Case c : {Case{0, 0.0}, Case{16, 2.0}, Case{1, 0.125}, Case{100, 12.5}, Case{127, 12.5}}) {
        EXPECT_NEAR(BendRangeFromCc(c.cc / 127.0) * kMaxBendRange, c.semitones, 1e-12) << c.cc;
    }
    EXPECT_NEAR(BendRangeFromCc(16 / 127.0), 0.16, 1e-12);
}

TEST(MidiInput, OnlyControllers123To127SilenceTheVoices) {
    for (int cc = 0; cc < 128; ++cc) EXPECT_EQ(IsAllNotesOffCc(cc), cc >= 123) << cc;
}

TEST(MidiInput, HostSysExIsQueuedFromSixTo511BytesStartingWithF0) {
    std::vector<std::uint8_t> bytes(600, 0x00);
    bytes[0] = 0xF0;
    for (std::size_t n : {0u, 5u, 6u, 255u, 511u, 512u, 600u}) {
        EXPECT_EQ(AcceptsHostSysEx(bytes.data(), n), n >= 6 && n <= 511) << n;
    }
    bytes[0] = 0x41;
    EXPECT_FALSE(AcceptsHostSysEx(bytes.data(), 10));
    EXPECT_FALSE(AcceptsHostSysEx(nullptr, 10));
}

} // namespace
} // namespace hlv
