// The MKS-80 link over an in-memory sound server: every kind of frame the unit sends (what
// reaches the rings, which reply goes to which unit, what is logged), the direct input and the
// host fallback, the SysEx route, and the port choice with its list and its file.
#include "midi/mks80-link.h"

#include "midi/mks80-codec.h"
#include "tests/support/fake-midi.h"
#include "tests/support/log-capture.h"
#include "tests/support/temp-dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace hlv {
namespace {

using Bytes = std::vector<std::uint8_t>;

class FakeLinkHost : public Mks80LinkHost {
public:
    void SendMidiPortListToPage(const nlohmann::json& list) override { lists.push_back(list); }
    void ReportAllParamsToHost() override { ++hostReports; }
    bool SendSysExToAppOutput(const std::uint8_t* bytes, int size) override {
        appOut.emplace_back(bytes, bytes + size);
        return appOutAccepts;
    }
    bool HostHasMidiOutput() const override { return hostOutput; }
    bool HostHasMidiInput() const override { return hostInput; }
    bool AppMidiOutputConnected() const override { return appOutput; }
    bool AppMidiInputConnected() const override { return appInput; }
    bool QueueForHost(const kit::SysExFrame& frame) override {
        hostOut.emplace_back(frame.data.begin(), frame.data.begin() + static_cast<std::ptrdiff_t>(frame.size));
        return true;
    }
    bool MidFileDumpArmed() const override { return armed; }
    bool MidFileDumpActive() const override { return active; }

    std::vector<nlohmann::json> lists;
    int hostReports = 0;
    std::vector<Bytes> appOut, hostOut;
    bool armed = false, active = false;
    bool appOutAccepts = true;
    bool hostOutput = true, hostInput = true, appOutput = true, appInput = true;
};

Bytes Dat(std::uint8_t unit, bool goodChecksum = true) {
    std::uint8_t data[kMks80DatDataLength];
    for (std::size_t i = 0; i < sizeof data; ++i) data[i] = static_cast<std::uint8_t>((i * 5 + 3) & 0x7F);
    const std::uint8_t sum = Mks80Checksum(data, sizeof data);
    Bytes out(kMks80DatLength);
    out.resize(BuildMks80Dat(unit, kMks80FormatType, data, goodChecksum ? sum : (sum ^ 1), out.data(), out.size()));
    return out;
}

Bytes Short(std::uint8_t op, std::uint8_t unit) { return {0xF0, 0x41, op, unit, 0x20, 0xF7}; }
Bytes File(std::uint8_t op, std::uint8_t unit) {
    return {0xF0, 0x41, op, unit, 0x20, 0x4D, 0x4B, 0x53, 0x2D, 0x38, 0x30, 0x00, 0xF7};
}

} // namespace

// Replies print as "op/unit" in failure messages.
void PrintTo(const HandshakeReply& r, std::ostream* os) { *os << std::hex << int(r.opcode) << "/" << int(r.unit); }

namespace {

struct Link : ::testing::Test {
    test::TempDir dir;
    test::FakeMidiSystem sys;
    test::LogCapture log;
    FakeLinkHost host;
    std::unique_ptr<Mks80Link> link;

    void SetUp() override { Make(false); }
    void Make(bool standalone) {
        link = std::make_unique<Mks80Link>(host, Mks80LinkConfig{"Halvora", standalone, dir.Path()}, sys.Devices());
    }
    void Feed(const Bytes& b) { link->DirectSysEx(b.data(), static_cast<int>(b.size())); }
    std::vector<HandshakeReply> Replies() {
        std::vector<HandshakeReply> out;
        HandshakeReply r;
        while (link->HandshakeReplyQueue().Pop(r)) out.push_back(r);
        return out;
    }
    std::vector<SysExEventRecord> Events() {
        std::vector<SysExEventRecord> out;
        SysExEventRecord r;
        while (link->SysExEventQueue().Pop(r)) out.push_back(r);
        return out;
    }
    std::size_t Changes() {
        std::size_t n = 0;
        kit::ParamChange c;
        while (link->ParamChangeQueue().Pop(c)) ++n;
        return n;
    }
};

TEST_F(Link, EveryFrameKindGetsItsRingEntriesRepliesAndLogLines) {
    Bytes badUnit = Dat(3);
    badUnit[3] = 0x13;
    Bytes cut = Dat(4);
    cut.resize(120);
    Bytes shortDat = Dat(4);
    shortDat.erase(shortDat.end() - 2); // the checksum's place: still ends in F7
    const Bytes aprTone = [] {
        Bytes b{0xF0, 0x41, 0x35, 0x00, 0x20, 0x20, 0x01};
        for (int i = 0; i < 48; ++i) b.push_back(static_cast<std::uint8_t>(i));
        b.push_back(0xF7);
        return b;
    }();
    const struct {
        const char* name;
        Bytes frame;
        std::size_t changes;
        std::vector<std::uint8_t> events; // opcodes queued for the dump machines (0x00: a refused DAT)
        std::vector<HandshakeReply> replies;
        std::string logLine; // empty: nothing logged
    } cases[] = {
        {"IPR", {0xF0, 0x41, 0x36, 0x00, 0x20, 0x20, 0x01, 24, 50, 0xF7}, 1, {}, {},
         "DirectSysEx: first IPR/APR accepted (op=0x36, 1 changes)"},
        {"APR tone", aprTone, 52, {}, {}, "DirectSysEx: first IPR/APR accepted (op=0x35, 52 changes)"},
        {"IPR unmapped", {0xF0, 0x41, 0x36, 0x00, 0x20, 0x20, 0x01, 100, 50, 0xF7}, 0, {}, {},
         "DirectSysEx: first IPR/APR accepted (op=0x36, 0 changes)"},
        {"WSF", File(0x40, 5), 0, {0x40}, {{0x43, 5}}, ""},
        {"DAT", Dat(7), 0, {0x42}, {{0x43, 7}}, ""},
        {"EOF", Short(0x45, 2), 0, {0x45}, {{0x43, 2}}, ""},
        {"DAT bad checksum", Dat(6, false), 0, {0x00}, {{0x4E, 6}},
         "DirectSysEx: dropped (DAT checksum mismatch) -> replied ERR len=255: F0 41 42 06 20 03 08 0D 12 17 1C 21 26 2B "
         "30 35 ..."},
        {"DAT cut off", cut, 0, {0x00}, {{0x4E, 4}},
         "DirectSysEx: dropped (unrecognized Roland opcode) -> replied ERR len=120: F0 41 42 04 20 03 08 0D 12 17 1C 21 "
         "26 2B 30 35 ..."},
        {"DAT one byte short, terminated", shortDat, 0, {0x00}, {{0x4E, 4}},
         "DirectSysEx: dropped (DAT length != 255) -> replied ERR len=254: F0 41 42 04 20 03 08 0D 12 17 1C 21 26 2B 30 "
         "35 ..."},
        {"DAT unit rejected", badUnit, 0, {0x00}, {{0x4E, 0}},
         "DirectSysEx: dropped (unit byte has high nibble set) -> replied ERR len=255: F0 41 42 13 20 03 08 0D 12 17 1C 21 "
         "26 2B 30 35 ..."},
        {"ACK outside transfer", Short(0x43, 1), 0, {}, {}, ""},
        {"ERR outside transfer", Short(0x4E, 1), 0, {}, {}, "DirectSysEx: ERR received outside transfer (unit=1), ignored"},
        {"RJC outside transfer", Short(0x4F, 9), 0, {}, {}, "DirectSysEx: RJC received outside transfer (unit=9), ignored"},
        {"RQF not armed", File(0x41, 3), 0, {}, {{0x4F, 3}},
         "DirectSysEx: RQF (bulk request) received (unit=3) but bulk send is not armed -> replied RJC"},
        {"five bytes", {0xF0, 0x41, 0x43, 0x00, 0xF7}, 0, {}, {}, ""},
        {"other maker", {0xF0, 0x43, 0x10, 0x4C, 0x00, 0xF7}, 0, {}, {},
         "DirectSysEx: dropped (non-Roland manufacturer ID) len=6: F0 43 10 4C 00 F7"},
        {"unknown opcode", {0xF0, 0x41, 0x10, 0x00, 0x20, 0xF7}, 0, {}, {},
         "DirectSysEx: dropped (unrecognized Roland opcode) len=6: F0 41 10 00 20 F7"},
        {"IPR odd", {0xF0, 0x41, 0x36, 0x00, 0x20, 0x20, 0x01, 24, 0xF7}, 0, {}, {},
         "DirectSysEx: dropped (IPR: odd (param,value) payload length) len=9: F0 41 36 00 20 20 01 18 F7"},
    };
    for (const auto& c : cases) {
        SetUp();
        log.Clear();
        Feed(c.frame);
        EXPECT_EQ(Changes(), c.changes) << c.name;
        std::vector<std::uint8_t> ops;
        for (const auto& e : Events()) ops.push_back(e.op);
        EXPECT_EQ(ops, c.events) << c.name;
        EXPECT_EQ(Replies(), c.replies) << c.name;
        if (c.logLine.empty()) {
            EXPECT_TRUE(log.Lines().empty()) << c.name << ": " << (log.Lines().empty() ? "" : log.Lines()[0]);
        } else {
            EXPECT_TRUE(log.Has(c.logLine)) << c.name << ": " << (log.Lines().empty() ? "(nothing)" : log.Lines()[0]);
        }
    }
}

TEST_F(Link, ADatEventCarriesItsDataAndChecksum) {
    const Bytes dat = Dat(2);
    Feed(dat);
    const auto events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].unit, 2);
    EXPECT_EQ(events[0].formatType, 0x20);
    EXPECT_EQ(events[0].checksum, dat[253]);
    EXPECT_TRUE(std::equal(events[0].data, events[0].data + 248, dat.begin() + 5));
}

TEST_F(Link, HandshakeFramesReachTheDumpMachinesOnlyWhileTheyWaitForThem) {
    host.active = true;
    Feed(Short(0x43, 1));
    Feed(Short(0x4E, 1));
    host.armed = true;
    Feed(File(0x41, 1));
    std::vector<std::uint8_t> ops;
    for (const auto& e : Events()) ops.push_back(e.op);
    EXPECT_EQ(ops, (std::vector<std::uint8_t>{0x43, 0x4E, 0x41}));
    EXPECT_TRUE(Replies().empty());
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(Link, A65thDatInOneTickIsRejectedAndReplayOverflowIsCounted) {
    for (int i = 0; i < 65; ++i) Feed(Dat(0));
    const auto replies = Replies();
    ASSERT_EQ(replies.size(), 65u);
    EXPECT_EQ(std::count(replies.begin(), replies.end(), HandshakeReply{0x43, 0}), 64);
    EXPECT_EQ(replies.back(), (HandshakeReply{0x4F, 0}));
    // A tick's worth of tone APRs (64 x 52 changes) fits; the next one is dropped and counted.
    Bytes apr{0xF0, 0x41, 0x35, 0x00, 0x20, 0x20, 0x02};
    for (int i = 0; i < 48; ++i) apr.push_back(0x10);
    apr.push_back(0xF7);
    for (int i = 0; i < 64; ++i) Feed(apr);
    EXPECT_EQ(link->ParamChangeQueue().Dropped(), 0u);
    Feed(apr);
    EXPECT_EQ(link->ParamChangeQueue().Dropped(), 52u);
}

TEST_F(Link, DropLogStopsAtAHundredLinesButErrRepliesGoOn) {
    Bytes bad = Dat(1, false);
    for (int i = 0; i < 101; ++i) Feed(bad);
    const auto lines = log.Lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("DirectSysEx: dropped", 0) == 0; }),
              100);
    EXPECT_TRUE(log.Has("DirectSysEx: further dropped-message logs suppressed"));
    EXPECT_EQ(Replies().size(), 101u);
}

TEST_F(Link, TheDirectInputUsesOnlyMessagesThatStartAFrame) {
    sys.sources = {"mks80sim:out"};
    ASSERT_TRUE(link->Ports().OpenInput("mks80sim:out"));
    // A 1,500-byte SysEx in the library's 1,024-byte pieces: the first piece starts with F0.
    Bytes first(1024, 0x11), second(476, 0x22);
    first[0] = 0xF0;
    second.back() = 0xF7;
    sys.incoming = {first, second, {0x90, 60, 100}, {0xF0}, Dat(0)};
    link->DrainDirectMidiInput();
    EXPECT_EQ(Events().size(), 1u);       // the DAT
    EXPECT_TRUE(log.Has("DirectSysEx: dropped (non-Roland manufacturer ID) len=1024: F0 11 11 11 11 11 11 11 11 11 11 "
                        "11 11 11 11 11 ..."));
    EXPECT_EQ(log.Lines().size(), 2u); // the open, the one dropped piece
}

TEST_F(Link, TheDirectInputTakesAtMost64MessagesATick) {
    sys.sources = {"mks80sim:out"};
    ASSERT_TRUE(link->Ports().OpenInput("mks80sim:out"));
    for (int i = 0; i < 70; ++i) sys.incoming.push_back(Short(0x45, 0));
    link->DrainDirectMidiInput();
    EXPECT_EQ(Events().size(), 64u);
    EXPECT_EQ(sys.incoming.size(), 6u);
}

TEST_F(Link, HostSysExIsUsedOnlyWhileTheOwnInputIsClosed) {
    HostSysExRing ring;
    const auto push = [&ring](const Bytes& b) {
        kit::SysExFrame f;
        f.Assign(b.data(), b.size());
        ring.Push(f);
    };
    push(Dat(0));
    push({0x90, 1, 2});
    push(Dat(1));
    link->HostSysExFallback(ring);
    EXPECT_EQ(Events().size(), 2u);
    const auto lines = log.Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "HostSysExFallback: first sysex accepted from host MIDI in (255 bytes)"), 1);
    sys.sources = {"mks80sim:out"};
    ASSERT_TRUE(link->Ports().OpenInput("mks80sim:out"));
    push(Dat(0));
    link->HostSysExFallback(ring);
    EXPECT_TRUE(ring.Empty());
    EXPECT_TRUE(Events().empty());
}

TEST_F(Link, TheRouteTakesTheOwnPortElseTheShellOrTheHost) {
    const Bytes ipr{0xF0, 0x41, 0x36, 0x00, 0x20, 0x20, 0x01, 24, 50, 0xF7};
    const Bytes big(600, 0xF0);
    // Plug-in: the host's queue; a frame of 512 bytes or more is dropped and logged.
    EXPECT_TRUE(link->SendMks80Sysex(ipr.data(), static_cast<int>(ipr.size())));
    EXPECT_FALSE(link->SendMks80Sysex(big.data(), 512));
    EXPECT_TRUE(log.Has("SendMks80Sysex: host fallback dropped oversized frame (512 bytes)"));
    EXPECT_TRUE(link->SendMks80Sysex(big.data(), 511));
    EXPECT_FALSE(link->SendMks80Sysex(nullptr, 6));
    EXPECT_FALSE(link->SendMks80Sysex(ipr.data(), 0));
    EXPECT_EQ(host.hostOut.size(), 2u);
    // The own port, when open, whatever the build.
    sys.sinks = {"mks80sim:in"};
    ASSERT_TRUE(link->Ports().OpenOutput("mks80sim:in"));
    EXPECT_TRUE(link->SendMks80Sysex(ipr.data(), static_cast<int>(ipr.size())));
    ASSERT_EQ(sys.sent.size(), 1u);
    EXPECT_EQ(sys.sent[0].bytes, ipr);
    // Standalone with the port closed: the shell's MIDI output, which says when it refused.
    Make(true);
    EXPECT_TRUE(link->SendMks80Sysex(big.data(), 600));
    host.appOutAccepts = false;
    EXPECT_FALSE(link->SendMks80Sysex(big.data(), 600));
    EXPECT_EQ(host.appOut.size(), 2u);
    EXPECT_EQ(host.hostOut.size(), 2u);
}

TEST_F(Link, ATransferLearnsWhichRouteItLacksBeforeAnythingIsSent) {
    sys.sources = {"mks80sim:out"};
    sys.sinks = {"mks80sim:in"};
    const struct {
        const char* name;
        bool standalone, ownOut, ownIn, fallbackOut, fallbackIn;
        std::string sendOnly, both; // RouteGap(out) and RouteGap(out, in)
    } cases[] = {
        {"standalone, nothing chosen", true, false, false, false, false, kMks80NoOutput, kMks80NoPorts},
        {"standalone, shell output only", true, false, false, true, false, "", kMks80NoInput},
        {"standalone, shell input only", true, false, false, false, true, kMks80NoOutput, kMks80NoOutput},
        {"standalone, own ports", true, true, true, false, false, "", ""},
        {"standalone, own output, shell input", true, true, false, false, true, "", ""},
        {"plug-in, host MIDI both ways", false, false, false, true, true, "", ""},
        {"effect plug-in, the host gives no MIDI", false, false, false, false, false, kMks80NoOutput, kMks80NoPorts},
        {"effect plug-in, own ports", false, true, true, false, false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Make(c.standalone);
        host.appOutput = host.hostOutput = c.fallbackOut;
        host.appInput = host.hostInput = c.fallbackIn;
        if (c.ownOut) {
            ASSERT_TRUE(link->Ports().OpenOutput("mks80sim:in"));
        }
        if (c.ownIn) {
            ASSERT_TRUE(link->Ports().OpenInput("mks80sim:out"));
        }
        EXPECT_EQ(link->RouteGap(true, false), c.sendOnly);
        EXPECT_EQ(link->RouteGap(true, true), c.both);
        EXPECT_EQ(link->RouteGap(false, true).empty(), c.ownIn || c.fallbackIn);
        // The page hears whether frames travel without the own ports.
        host.lists.clear();
        link->SendMidiPortList();
        ASSERT_EQ(host.lists.size(), 1u);
        EXPECT_EQ(host.lists[0]["fallbackOut"], c.fallbackOut);
        EXPECT_EQ(host.lists[0]["fallbackIn"], c.fallbackIn);
        link.reset(); // closes the ports for the next case
    }
}

TEST_F(Link, RepliesLeaveAsShortFramesAlongTheRoute) {
    Feed(File(0x40, 0x0B));
    Feed(File(0x41, 0x02));
    link->SendHandshakeReplies();
    EXPECT_EQ(host.hostOut, (std::vector<Bytes>{Short(0x43, 0x0B), Short(0x4F, 0x02)}));
    EXPECT_TRUE(link->HandshakeReplyQueue().Empty());
}

// ---- Port choice, list and file ----------------------------------------------------------

struct Choice : Link {
    void SetUp() override {
        Make(true);
        sys.sources = {"mks80sim:out", "Halvora:MKS-80 Out"};
        sys.sinks = {"mks80sim:in"};
    }
    nlohmann::json SavedFile() {
        std::ifstream in(dir / kStandaloneMidiFileName);
        return nlohmann::json::parse(in, nullptr, false);
    }
};

TEST_F(Choice, ASelectionOpensAnswersWithTheListAndIsSaved) {
    link->SelectPort(R"({"direction":"in","name":"mks80sim:out"})");
    ASSERT_EQ(host.lists.size(), 1u);
    EXPECT_EQ(host.lists[0], nlohmann::json::parse(R"({"inputs":["mks80sim:out"],"outputs":["mks80sim:in"],
                                                        "selectedIn":"mks80sim:out","selectedOut":"",
                                                        "fallbackIn":true,"fallbackOut":true})"));
    EXPECT_TRUE(log.Has("MidiPortSelect[in]: 'mks80sim:out' -> open=1"));
    EXPECT_EQ(host.hostReports, 1);
    EXPECT_EQ(SavedFile(), nlohmann::json::parse(R"({"in":"mks80sim:out","out":""})"));
    // The file is the JSON writer's form: two-blank indentation, a final line feed.
    std::ifstream in(dir / kStandaloneMidiFileName);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "{\n  \"in\": \"mks80sim:out\",\n  \"out\": \"\"\n}\n");
    // An empty name closes; no failure is reported.
    link->SelectPort(R"({"direction":"in","name":""})");
    EXPECT_EQ(host.lists.back()["selectedIn"], "");
    EXPECT_FALSE(host.lists.back().contains("openFailed"));
}

TEST_F(Choice, APortThatDoesNotOpenIsReportedAndStillSaved) {
    sys.open = {true, "held by another program"};
    link->SelectPort(R"({"direction":"out","name":"mks80sim:in"})");
    EXPECT_EQ(host.lists.back()["openFailed"], nlohmann::json::parse(R"({"direction":"out","name":"mks80sim:in"})"));
    EXPECT_EQ(host.lists.back()["selectedOut"], "");
    EXPECT_EQ(SavedFile()["out"], "mks80sim:in");
}

TEST_F(Choice, OtherPayloadsChangeNothingButAreAnswered) {
    for (const char* payload : {R"({"direction":"both","name":"mks80sim:in"})", "[1,2]", "{", R"({"name":"x"})"}) {
        host.lists.clear();
        link->SelectPort(payload);
        ASSERT_EQ(host.lists.size(), 1u) << payload;
        EXPECT_EQ(host.lists[0]["selectedIn"], "") << payload;
        EXPECT_EQ(host.lists[0]["selectedOut"], "") << payload;
    }
    EXPECT_EQ(sys.inputsCreated + sys.outputsCreated, 2); // the lists only
}

TEST_F(Choice, TheSavedNamesReopenAtTheRestoreAndARenameIsWrittenBack) {
    std::ofstream(dir / kStandaloneMidiFileName) << R"({"in": "UM-ONE:UM-ONE MIDI 1 20:0", "out": 7})";
    link->LoadStandaloneNames();
    EXPECT_TRUE(log.Has("StandaloneMidi: restore pending in='UM-ONE:UM-ONE MIDI 1 20:0' out=''"));
    EXPECT_EQ(sys.inputsCreated, 0); // nothing opens before the idle tick
    sys.sources = {"UM-ONE:UM-ONE MIDI 1 24:0"};
    link->RestorePorts();
    EXPECT_TRUE(log.Has("MidiPortRestore: in='UM-ONE:UM-ONE MIDI 1 20:0' -> open=1, out='' -> open=0"));
    EXPECT_EQ(SavedFile(), nlohmann::json::parse(R"({"in":"UM-ONE:UM-ONE MIDI 1 24:0","out":""})"));
    EXPECT_EQ(host.lists.back()["selectedIn"], "UM-ONE:UM-ONE MIDI 1 24:0");
    // Once only.
    host.lists.clear();
    link->RestorePorts();
    EXPECT_TRUE(host.lists.empty());
}

TEST_F(Choice, ADamagedFileIsLoggedAndChangesNothing) {
    for (const char* text : {"{\"in\": \"mks80sim:out\"", "[\"in\"]", ""}) {
        std::ofstream(dir / kStandaloneMidiFileName) << text;
        log.Clear();
        link->LoadStandaloneNames();
        const auto lines = log.Lines();
        ASSERT_EQ(lines.size(), 1u) << text;
        EXPECT_EQ(lines[0].rfind("StandaloneMidi: load failed/invalid (", 0), 0u) << lines[0];
        std::string in, out;
        EXPECT_FALSE(link->TakePendingPortRestore(in, out));
    }
    // The next choice writes a whole file again.
    link->SelectPort(R"({"direction":"out","name":"mks80sim:in"})");
    EXPECT_EQ(SavedFile(), nlohmann::json::parse(R"({"in":"","out":"mks80sim:in"})"));
}

TEST_F(Choice, NoFileMeansNothingPendingAndNoLog) {
    link->LoadStandaloneNames();
    std::string in, out;
    EXPECT_FALSE(link->TakePendingPortRestore(in, out));
    EXPECT_TRUE(log.Lines().empty());
}

} // namespace
} // namespace hlv
