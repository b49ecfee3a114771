// The MKS-80 link as the plug-in object joins it, over an in-memory sound server: the port
// messages 208-210, the names in the state chunk and the standalone file, the restore at the
// first idle tick, page edits reaching the unit, and what the idle tick does with the unit's
// frames.
#include "tests/plugin/halvora-helpers.h"

#include "core/files.h"
#include "editor/web-protocol.h"
#include "midi/mks80-codec.h"
#include "params/param-layout.h"
#include "tests/support/log-capture.h"

#include <gtest/gtest.h>

#include <fstream>

namespace hlv {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Mks80 : ::testing::Test {
    test::HalvoraFixture f;
    platform::RecordingWebView& view = f.Host().OpenEditor();
    test::FakeMidiSystem& sys = f.Midi();

    void SetUp() override {
        sys.sources = {"mks80sim:out", "Halvora:MKS-80 Out"};
        sys.sinks = {"mks80sim:in"};
    }
    void Select(const char* direction, const char* name) {
        f.Tagged(kUiMidiPortSelect, std::string(R"({"direction":")") + direction + R"(","name":")" + name + "\"}");
    }
    void Tick(int ticks = 1) { f.Host().Idle(20 * ticks); }
    int CountScripts(const std::string& prefix) const {
        int n = 0;
        for (const auto& s : view.Scripts()) n += s.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
};

TEST_F(Mks80, PortMessagesAnswerWithTheList) {
    EXPECT_TRUE(f.Tagged(kUiMidiPortRefresh, ""));
    EXPECT_EQ(test::LastJsonOnTag(view, kUiMidiPortList),
              nlohmann::json::parse(R"({"inputs":["mks80sim:out"],"outputs":["mks80sim:in"],"selectedIn":"","selectedOut":"",
                                        "fallbackIn":true,"fallbackOut":true})"));
    Select("out", "mks80sim:in");
    EXPECT_EQ(test::LastJsonOnTag(view, kUiMidiPortList)["selectedOut"], "mks80sim:in");
    Select("in", "gone:out");
    EXPECT_EQ(test::LastJsonOnTag(view, kUiMidiPortList)["openFailed"],
              nlohmann::json::parse(R"({"direction":"in","name":"gone:out"})"));
    // The host hears every value again: the choice is part of the saved state.
    EXPECT_FALSE(f.Host().ParamReports().empty());
}

TEST_F(Mks80, TheStateCarriesTheOpenNamesAndARestoreReopensThemAtTheNextTick) {
    Select("in", "mks80sim:out");
    Select("out", "mks80sim:in");
    const kit::ByteChunk saved = f.Host().SaveState();
    Select("in", "");
    Select("out", "");
    f.Host().LoadState(saved);
    EXPECT_EQ(sys.inputPeer, ""); // never during the restore itself
    Tick();
    EXPECT_EQ(sys.inputPeer, "mks80sim:out");
    EXPECT_EQ(sys.outputPeer, "mks80sim:in");
    EXPECT_EQ(test::LastJsonOnTag(view, kUiMidiPortList)["selectedIn"], "mks80sim:out");
    // A state whose names are empty closes both at the next tick.
    Select("in", "");
    Select("out", "");
    const kit::ByteChunk closed = f.Host().SaveState();
    Select("in", "mks80sim:out");
    f.Host().LoadState(closed);
    Tick();
    EXPECT_EQ(sys.inputPeer, "");
}

TEST_F(Mks80, AStandaloneStartReopensTheSavedPortsAtItsFirstTick) {
    Select("in", "mks80sim:out");
    Select("out", "mks80sim:in");
    ASSERT_TRUE(std::filesystem::exists(SettingsFolder() / kStandaloneMidiFileName));
    f.Restart();
    EXPECT_EQ(sys.inputPeer, ""); // closed with the old instance; nothing opens at construction
    f.Host().Idle(20);
    EXPECT_EQ(sys.inputPeer, "mks80sim:out");
    EXPECT_EQ(sys.outputPeer, "mks80sim:in");
}

TEST_F(Mks80, APageEditReachesTheUnitAsItsIprAlongTheRoute) {
    const int cutoff = 29; // the Upper tone's VCF cutoff: the unit's tone parameter 24
    // Port closed, standalone: the shell's MIDI output.
    f.Plugin().SetParamFromUi(cutoff, 0.5);
    ASSERT_EQ(f.Host().SysExOut().size(), 1u);
    // Port open: the port, byte for byte, and nothing to the shell.
    Select("out", "mks80sim:in");
    f.Plugin().SetParamFromUi(cutoff, 0.42);
    ASSERT_EQ(sys.sent.size(), 1u);
    EXPECT_EQ(sys.sent[0].bytes, (Bytes{0xF0, 0x41, 0x36, 0x00, 0x20, 0x20, 0x01, 24, 42, 0xF7}));
    EXPECT_EQ(f.Host().SysExOut().size(), 1u);
}

TEST_F(Mks80, AFrameTheShellsOutputCannotCarryIsRefusedAndLogged) {
    test::LogCapture log;
    const Bytes big(kit::kSysExBytes + 1, 0x10);
    EXPECT_FALSE(f.Plugin().SendMks80Sysex(big.data(), static_cast<int>(big.size())));
    EXPECT_TRUE(log.Has("SendMks80Sysex: frame of 513 bytes is longer than the application's MIDI output takes"));
    EXPECT_TRUE(f.Host().SysExOut().empty());
}

TEST_F(Mks80, TheUnitsParameterMessagesMoveThePageAndAreNotSentBack) {
    Select("in", "mks80sim:out");
    Select("out", "mks80sim:in");
    view.ClearScripts();
    sys.incoming.push_back({0xF0, 0x41, 0x36, 0x00, 0x20, 0x20, 0x01, 24, 100, 0xF7});
    Tick();
    const int cutoff = 29;
    EXPECT_DOUBLE_EQ(f.Plugin().GetParam(cutoff)->GetNormalized(), 1.0);
    Tick(); // the page's next frame
    EXPECT_EQ(CountScripts("SPVFD(" + std::to_string(cutoff) + ", 1.000000)"), 1);
    Tick(10);
    EXPECT_TRUE(sys.sent.empty());
}

TEST_F(Mks80, WhileTheUnitEchoesEveryEditSendsOneFrame) {
    Select("in", "mks80sim:out");
    Select("out", "mks80sim:in");
    const int cutoff = 29;
    for (int n = 1; n <= 5; ++n) {
        f.Plugin().SetParamFromUi(cutoff, n / 10.0);
        for (const auto& s : sys.sent) sys.incoming.push_back(s.bytes); // the unit echoes
        Tick(2);
        EXPECT_EQ(sys.sent.size(), static_cast<std::size_t>(n)) << n;
        sys.incoming.clear();
    }
}

TEST_F(Mks80, DumpFramesAreAnsweredInTheTickThatReadsThem) {
    Select("in", "mks80sim:out");
    Select("out", "mks80sim:in");
    std::uint8_t data[kMks80DatDataLength]{};
    Bytes dat(kMks80DatLength);
    dat.resize(BuildMks80Dat(3, kMks80FormatType, data, 0, dat.data(), dat.size()));
    Bytes damaged = dat;
    damaged[100] = 0x01; // checksum no longer matches
    sys.incoming = {dat, damaged};
    Tick();
    ASSERT_EQ(sys.sent.size(), 2u);
    EXPECT_EQ(sys.sent[0].bytes, (Bytes{0xF0, 0x41, 0x43, 0x03, 0x20, 0xF7}));
    EXPECT_EQ(sys.sent[1].bytes, (Bytes{0xF0, 0x41, 0x4E, 0x03, 0x20, 0xF7}));
    // The good frame reaches the receive machine in the same tick; the damaged one does not.
    EXPECT_EQ(f.Plugin().SysExEventQueue().Size(), 0u);
    EXPECT_TRUE(f.Plugin().DumpMachines().Receiver().Receiving());
    EXPECT_EQ(f.Plugin().DumpMachines().Receiver().FramesCollected(), 1);
}

TEST(Mks80PlugIn, WithoutAnOwnPortFramesGoToTheHostsSysExOutput) {
    test::HalvoraFixture f(PluginVariant::kInstrument, kit::KitApi::kVst3);
    f.Host().Prepare(48000, 256);
    const int cutoff = 29;
    f.Plugin().SetParamFromUi(cutoff, 0.42);
    EXPECT_TRUE(f.Host().SysExOut().empty()); // queued for the next block
    f.Host().Process(256);
    ASSERT_EQ(f.Host().SysExOut().size(), 1u);
    const auto& frame = f.Host().SysExOut()[0];
    EXPECT_EQ(Bytes(frame.data.begin(), frame.data.begin() + frame.size),
              (Bytes{0xF0, 0x41, 0x36, 0x00, 0x20, 0x20, 0x01, 24, 42, 0xF7}));
    // Plug-ins keep no port-name file.
    f.Tagged(kUiMidiPortSelect, R"({"direction":"in","name":"x"})");
    EXPECT_FALSE(std::filesystem::exists(SettingsFolder() / kStandaloneMidiFileName));
}

} // namespace
} // namespace hlv
