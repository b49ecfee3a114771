// The simulated MKS-80: both handshakes as the unit runs them, its faults on demand, and its
// frames read back by the program's own codec (two independent writings of the protocol).
#include "tools/mks80-sim/mks80-unit.h"

#include "midi/mks80-codec.h"

#include <gtest/gtest.h>

namespace hlv::sim {
namespace {

Frame Reply(std::uint8_t op, std::uint8_t unit = 0) { return {0xF0, 0x41, op, unit, 0x20, 0xF7}; }

std::vector<std::uint8_t> Ops(const std::vector<Frame>& frames) {
    std::vector<std::uint8_t> ops;
    for (const auto& f : frames) ops.push_back(f.size() > 2 ? f[2] : 0);
    return ops;
}

// Answers every frame of a dump with ACK until the unit stops sending; the ops it sent.
std::vector<std::uint8_t> RunDump(Unit& unit) {
    std::vector<std::uint8_t> ops;
    auto out = unit.StartDump();
    while (!out.empty()) {
        for (const auto& f : out) ops.push_back(f[2]);
        const bool damaged = out.back()[2] == 0x42 && !ParseMks80Handshake(out.back().data(), out.back().size()).ok;
        out = unit.Receive(Reply(damaged ? 0x4E : 0x43));
    }
    return ops;
}

TEST(Mks80Unit, ADumpIsWsfSixteenDatsAndEofEachReadByTheCodec) {
    Unit unit(5);
    auto out = unit.StartDump();
    int dats = 0;
    while (!out.empty()) {
        ASSERT_EQ(out.size(), 1u);
        const auto h = ParseMks80Handshake(out[0].data(), out[0].size());
        ASSERT_TRUE(h.ok) << Unit::Hex(out[0]);
        EXPECT_EQ(h.unit, 5);
        dats += h.op == kMks80OpDat ? 1 : 0;
        out = unit.Receive(Reply(kMks80OpAck, 0));
    }
    EXPECT_EQ(dats, 16);
    EXPECT_EQ(unit.State(), "dumped");
}

TEST(Mks80Unit, DumpFaults) {
    const struct {
        const char* name;
        Faults faults;
        int dats;      // DATs the host sees (a resent one counts twice)
        bool eof;
        const char* state;
    } cases[] = {
        {"clean", {}, 16, true, "dumped"},
        {"stall after 3", {16, 3}, 3, false, "stalled"},
        {"bad checksum at 2, sent again", {16, 0, 2}, 17, true, "dumped"},
        {"more than 16", {18}, 18, true, "dumped"},
        {"no EOF", {16, 0, 0, true}, 16, false, "stalled"},
    };
    for (const auto& c : cases) {
        Unit unit(0, c.faults);
        const auto ops = RunDump(unit);
        EXPECT_EQ(std::count(ops.begin(), ops.end(), 0x42), c.dats) << c.name;
        EXPECT_EQ(std::count(ops.begin(), ops.end(), 0x45), c.eof ? 1 : 0) << c.name;
        EXPECT_EQ(unit.State(), c.state) << c.name;
    }
    Unit rejected;
    rejected.StartDump();
    rejected.Receive(Reply(kMks80OpAck));
    EXPECT_TRUE(rejected.Receive(Reply(kMks80OpRjc)).empty());
    EXPECT_EQ(rejected.State(), "aborted");
}

Frame Dat(std::uint8_t fill, bool good = true) {
    std::uint8_t data[kMks80DatDataLength];
    for (auto& b : data) b = fill;
    Frame f(kMks80DatLength);
    const std::uint8_t sum = Mks80Checksum(data, sizeof data);
    f.resize(BuildMks80Dat(0, kMks80FormatType, data, good ? sum : (sum ^ 1), f.data(), f.size()));
    return f;
}

TEST(Mks80Unit, ALoadTakesDatsUntilEofAndStoresThem) {
    Unit unit;
    const auto rqf = unit.StartLoad();
    ASSERT_EQ(rqf.size(), 1u);
    EXPECT_TRUE(ParseMks80Handshake(rqf[0].data(), rqf[0].size()).ok);
    EXPECT_EQ(Ops(unit.Receive(Dat(9))), std::vector<std::uint8_t>{0x43});
    EXPECT_EQ(Ops(unit.Receive(Dat(9, false))), std::vector<std::uint8_t>{0x4E}); // damaged: again
    EXPECT_EQ(Ops(unit.Receive(Dat(11))), std::vector<std::uint8_t>{0x43});
    EXPECT_EQ(Ops(unit.Receive(Reply(kMks80OpEof))), std::vector<std::uint8_t>{0x43});
    EXPECT_EQ(unit.State(), "loaded");
    EXPECT_EQ(unit.DatsReceived(), 2);
    EXPECT_EQ(unit.Memory()[1][0], 11);
}

TEST(Mks80Unit, LoadFaults) {
    Unit err(0, Faults{16, 0, 0, false, false, 2});
    err.StartLoad();
    err.Receive(Dat(1));
    EXPECT_EQ(Ops(err.Receive(Dat(2))), std::vector<std::uint8_t>{0x4E});
    EXPECT_EQ(Ops(err.Receive(Dat(2))), std::vector<std::uint8_t>{0x43}); // the frame sent again is taken
    Unit rjc(0, Faults{16, 0, 0, false, false, 0, 1});
    rjc.StartLoad();
    EXPECT_EQ(Ops(rjc.Receive(Dat(1))), std::vector<std::uint8_t>{0x4F});
    EXPECT_EQ(rjc.State(), "aborted");
    Unit silent(0, Faults{16, 0, 0, false, true});
    silent.StartLoad();
    EXPECT_TRUE(silent.Receive(Reply(kMks80OpEof)).empty());
    Unit full;
    full.StartLoad();
    for (int i = 0; i < 16; ++i) full.Receive(Dat(1));
    EXPECT_EQ(Ops(full.Receive(Dat(1))), std::vector<std::uint8_t>{0x4F}); // a 17th does not fit
}

TEST(Mks80Unit, ParameterMessagesOfTheCodecChangeItsSoundAndItsAprReadsBack) {
    Unit unit(0, Faults{16, 0, 0, false, false, 0, 0, true});
    const Frame ipr{0xF0, 0x41, 0x36, 0x00, 0x20, 0x20, 0x02, 24, 77, 0xF7};
    const auto echoed = unit.Receive(ipr);
    EXPECT_EQ(echoed, std::vector<Frame>{ipr});
    EXPECT_EQ(unit.Tone(2, 24), 77);
    const Frame apr = unit.Apr(0x20, 2);
    const auto parsed = ParseMks80Apr(apr.data(), apr.size());
    ASSERT_TRUE(parsed.ok);
    EXPECT_EQ(parsed.count, 52);
    Unit other(0);
    other.Receive(apr);
    EXPECT_EQ(other.Tone(2, 24), 77);
    EXPECT_EQ(unit.Received().size(), 1u);
}

} // namespace
} // namespace hlv::sim
