// The MKS-80 port pair over an in-memory sound server: names and base names, finding a saved
// port again, opening and closing with their log lines, our own ports kept out of the lists,
// failures logged once per opening, and a peer that left counting as closed.
#include "midi/midi-port-io.h"
#include "midi/midi-port-names.h"

#include "tests/support/fake-midi.h"
#include "tests/support/log-capture.h"

#include <gtest/gtest.h>

namespace hlv {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Only a final blank-separated run of digits is dropped, or an ALSA-style client:port where both
// sides are digits, and only the last token goes, so "MIDI 1 24:0" keeps its 1. A name comes back
// unchanged if it has mixed letters and digits, an empty side of the colon, a trailing blank or no
// blank.
TEST(MidiPortNames, BaseNameDropsATrailingDeviceNumber) {
    const struct {
        const char* name;
        const char* base;
    } cases[] = {
        {"MIDISPORT 2x2 3", "MIDISPORT 2x2"},        // the device number after the last blank
        {"MIDISPORT 2x2 12", "MIDISPORT 2x2"},
        {"Port A2", "Port A2"},                       // digits and letters mixed: its own base name
        {"Port 2a", "Port 2a"},
        {"Ends in blank ", "Ends in blank "},
        {"NoBlank7", "NoBlank7"},
        {"UM-ONE:UM-ONE MIDI 1 24:0", "UM-ONE:UM-ONE MIDI 1"}, // ALSA's " client:port"
        {"Synth 128:", "Synth 128:"},
        {"Synth :0", "Synth :0"},
        {"mks80sim:out", "mks80sim:out"},             // JACK names have no number
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MidiPortIo::BaseName(c.name), c.base) << '"' << c.name << '"';
}

// Own names are the program's client name, optionally with " FX", then a dash with exactly two
// digits or a " MIDI In"/" MIDI Out" suffix, before the port part. A one-digit or lettered suffix,
// a name glued on without a blank, a prefix before it and " MIDI Thru" are not ours.
TEST(MidiPortNames, EveryPortOfThisProgramIsOurOwn) {
    for (const char* own : {"Halvora:MKS-80 In", "Halvora FX:MKS-80 Out", "Halvora-01:MKS-80 In",
                            "Halvora FX-12:outport 0", "Halvora MIDI In:RtMidi Input 130:0",
                            "Halvora FX MIDI Out-02:port", "Halvora:MIDI In 2"})
        EXPECT_TRUE(IsOwnMidiPort(own)) << own;
    for (const char* other : {"mks80sim:out", "Halvorax:out", "HalvoraFX:out", "Halvora-1:out", "Halvora-ab:x",
                              "system:midi_capture_1", "My Halvora:out", "Halvora MIDI Thru:out"})
        EXPECT_FALSE(IsOwnMidiPort(other)) << other;
}

// An exact name wins; otherwise the result is the single port sharing the wanted name's base name.
// So "Synth 3" finds "Synth 4" at index 4, while "UM-ONE 3" matches two ports and gives -1. The
// program's own ports are never returned, even on an exact match.
TEST(MidiPortIo, FindPortTakesTheExactNameElseTheOnlyOneWithItsBaseName) {
    const std::vector<std::string> ports{"MIDISPORT 2x2 1", "UM-ONE 2", "UM-ONE 5", "Halvora:MKS-80 Out", "Synth 4"};
    const struct {
        const char* wanted;
        int port;
    } cases[] = {
        {"UM-ONE 5", 2},           // exact
        {"Synth 3", 4},            // renumbered: one port with that base name
        {"UM-ONE 3", -1},          // two candidates: none is the one
        {"MIDISPORT 2x2 9", 0},
        {"Halvora:MKS-80 Out", -1}, // our own port never matches
        {"Missing 1", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MidiPortIo::FindPort(ports, c.wanted), c.port) << c.wanted;
}

// Each test gets a fake sound server listing outside ports alongside our own. UseDevices points io
// at it in SetUp, before any test opens, lists or sends, and LogCapture collects the log lines
// checked below.
struct PortIo : ::testing::Test {
    test::FakeMidiSystem sys;
    test::LogCapture log;
    MidiPortIo io{"Halvora", nullptr};
    void SetUp() override {
        sys.sources = {"mks80sim:out", "Halvora:MKS-80 Out", "keyboard:out"};
        sys.sinks = {"mks80sim:in", "Halvora-01:MKS-80 In"};
        io.UseDevices(sys.Devices());
    }
};

TEST_F(PortIo, ListsLeaveOurOwnPortsOut) {
    // Our own ports are left out, and the remaining ones keep the server's order.
    EXPECT_EQ(io.ListInputs(), (std::vector<std::string>{"mks80sim:out", "keyboard:out"}));
    EXPECT_EQ(io.ListOutputs(), (std::vector<std::string>{"mks80sim:in"}));
}

// An empty name and a close before any open create neither MIDI object and log nothing, as the
// creation counters show.
TEST_F(PortIo, NothingIsMadeBeforeTheFirstUse) {
    EXPECT_FALSE(io.OpenInput(""));
    io.CloseOutput();
    EXPECT_EQ(sys.inputsCreated + sys.outputsCreated, 0);
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(PortIo, OpensByNameWithFixedOwnNamesAndMirrorsTheNames) {
    ASSERT_TRUE(io.OpenInput("mks80sim:out"));
    ASSERT_TRUE(io.OpenOutput("mks80sim:in"));
    EXPECT_TRUE(log.Has("MidiPortIo[in]: opened 'mks80sim:out' (port 0)"));
    EXPECT_TRUE(log.Has("MidiPortIo[out]: opened 'mks80sim:in' (port 0)"));
    EXPECT_EQ(sys.inputPeer, "mks80sim:out");
    // The ports this program registers carry fixed names whatever peer is chosen. The chosen peer
    // names are mirrored into AppMidiInPortName and AppMidiOutPortName.
    EXPECT_EQ(sys.inputOwnName, "MKS-80 In");
    EXPECT_EQ(sys.outputOwnName, "MKS-80 Out");
    EXPECT_EQ(io.InputName(), "mks80sim:out");
    EXPECT_EQ(AppMidiInPortName(), "mks80sim:out");
    EXPECT_EQ(AppMidiOutPortName(), "mks80sim:in");
    // The same name again: nothing reopened, nothing logged.
    log.Clear();
    EXPECT_TRUE(io.OpenInput("mks80sim:out"));
    EXPECT_TRUE(log.Lines().empty());
    // An empty name closes.
    EXPECT_FALSE(io.OpenInput(""));
    EXPECT_TRUE(log.Has("MidiPortIo[in]: closed 'mks80sim:out'"));
    EXPECT_FALSE(io.IsInputOpen());
    EXPECT_EQ(AppMidiInPortName(), "");
    io.CloseOutput();
    EXPECT_EQ(AppMidiOutPortName(), "");
}

TEST_F(PortIo, ARenumberedPortIsFoundByItsBaseNameAndKeptUnderItsNewName) {
    sys.sources = {"UM-ONE:UM-ONE MIDI 1 24:0"};
    // The saved name has client number 20 and the server now lists 24. Its base name matches the
    // single source, and InputName then reports the current name rather than the saved one.
    ASSERT_TRUE(io.OpenInput("UM-ONE:UM-ONE MIDI 1 20:0"));
    EXPECT_TRUE(log.Has("MidiPortIo: 'UM-ONE:UM-ONE MIDI 1 20:0' not found, matched by base name -> port 0"));
    EXPECT_EQ(io.InputName(), "UM-ONE:UM-ONE MIDI 1 24:0");
}

TEST_F(PortIo, OpenFailuresLeaveTheDirectionClosedAndSaySo) {
    EXPECT_FALSE(io.OpenInput("gone:out"));
    EXPECT_TRUE(log.Has("MidiPortIo[in]: open 'gone:out' FAILED (port not found)"));
    // sys.open makes the next open fail with the given text; with an empty text the log says
    // unknown exception. Every failure leaves the input name and its mirror empty.
    sys.open = {true, "port held"};
    EXPECT_FALSE(io.OpenOutput("mks80sim:in"));
    EXPECT_TRUE(log.Has("MidiPortIo[out]: open 'mks80sim:in' FAILED: port held (port busy? held by DAW/other app?)"));
    sys.open = {true, ""};
    EXPECT_FALSE(io.OpenInput("mks80sim:out"));
    EXPECT_TRUE(log.Has("MidiPortIo[in]: open 'mks80sim:out' FAILED (unknown exception)"));
    EXPECT_EQ(io.InputName(), "");
    EXPECT_EQ(AppMidiInPortName(), "");
}

// A second fake server, whose two MIDI objects fail to be created, replaces the first. Each open
// is then skipped with its own log line and listing gives nothing. The creation failure appears
// only once although OpenInput is called twice.
TEST_F(PortIo, CreationFailureIsLoggedAndThatDirectionNeverOpens) {
    test::FakeMidiSystem none;
    none.createInput = {true, "no MIDI service"};
    none.createOutput = {true, ""};
    none.sources = {"a:out"};
    io.UseDevices(none.Devices());
    EXPECT_FALSE(io.OpenInput("a:out"));
    EXPECT_FALSE(io.OpenOutput("b:in"));
    EXPECT_FALSE(io.OpenInput("a:out"));
    EXPECT_TRUE(log.Has("MidiPortIo: RtMidiIn creation FAILED: no MIDI service"));
    EXPECT_TRUE(log.Has("MidiPortIo: RtMidiOut creation FAILED (unknown exception)"));
    EXPECT_TRUE(log.Has("MidiPortIo[in]: open 'a:out' skipped (RtMidiIn unavailable)"));
    EXPECT_TRUE(log.Has("MidiPortIo[out]: open 'b:in' skipped (RtMidiOut unavailable)"));
    EXPECT_TRUE(io.ListInputs().empty());
    const auto lines = log.Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "MidiPortIo: RtMidiIn creation FAILED: no MIDI service"), 1);
}

// Poll and send fail on every call, yet each failure kind is logged once per opening: three rounds
// give one line each. Closing and reopening starts a new opening, whose next failure is logged
// again, making the counts 2.
TEST_F(PortIo, PollAndSendFailuresAreLoggedOncePerOpening) {
    ASSERT_TRUE(io.OpenInput("mks80sim:out"));
    ASSERT_TRUE(io.OpenOutput("mks80sim:in"));
    sys.poll = {true, "queue broken"};
    sys.send = {true, ""};
    Bytes message;
    const Bytes ack{0xF0, 0x41, 0x43, 0x00, 0x20, 0xF7};
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(io.Poll(message));
        EXPECT_FALSE(io.Send(ack.data(), static_cast<int>(ack.size())));
    }
    auto count = [this](const std::string& line) {
        const auto lines = log.Lines();
        return std::count(lines.begin(), lines.end(), line);
    };
    const std::string pollLine = "MidiPortIo[in]: poll FAILED on 'mks80sim:out': queue broken (further errors suppressed)";
    const std::string sendLine = "MidiPortIo[out]: send FAILED on 'mks80sim:in' (unknown exception, suppressed)";
    EXPECT_EQ(count(pollLine), 1);
    EXPECT_EQ(count(sendLine), 1);
    // A new opening logs the next failure again.
    io.CloseInput();
    io.CloseOutput();
    ASSERT_TRUE(io.OpenInput("mks80sim:out"));
    ASSERT_TRUE(io.OpenOutput("mks80sim:in"));
    EXPECT_FALSE(io.Poll(message));
    EXPECT_FALSE(io.Send(ack.data(), static_cast<int>(ack.size())));
    EXPECT_EQ(count(pollLine), 2);
    EXPECT_EQ(count(sendLine), 2);
}

// While closed, Send and Poll return false and Poll empties the message it was given. Once open, a
// null buffer or zero length is refused and a good message reaches the peer whole. Poll returns
// one queued message, then false when none is left.
TEST_F(PortIo, SendAndPollCarryWholeMessagesOnlyWhileOpen) {
    const Bytes ack{0xF0, 0x41, 0x43, 0x00, 0x20, 0xF7};
    Bytes message{1, 2, 3};
    EXPECT_FALSE(io.Send(ack.data(), static_cast<int>(ack.size())));
    EXPECT_FALSE(io.Poll(message));
    EXPECT_TRUE(message.empty());
    ASSERT_TRUE(io.OpenOutput("mks80sim:in"));
    ASSERT_TRUE(io.OpenInput("mks80sim:out"));
    EXPECT_FALSE(io.Send(nullptr, 6));
    EXPECT_FALSE(io.Send(ack.data(), 0));
    EXPECT_TRUE(io.Send(ack.data(), static_cast<int>(ack.size())));
    ASSERT_EQ(sys.sent.size(), 1u);
    EXPECT_EQ(sys.sent[0].bytes, ack);
    EXPECT_EQ(sys.sent[0].peer, "mks80sim:in");
    sys.incoming.push_back(ack);
    EXPECT_TRUE(io.Poll(message));
    EXPECT_EQ(message, ack);
    EXPECT_FALSE(io.Poll(message));
}

TEST_F(PortIo, APeerThatLeftCountsAsClosedSoChoosingItAgainReconnects) {
    ASSERT_TRUE(io.OpenOutput("mks80sim:in"));
    sys.Leave("mks80sim:in"); // the unit's program ended
    // The peer leaving counts as the output being closed, so Send fails at once.
    EXPECT_FALSE(io.IsOutputOpen());
    const Bytes ack{0xF0, 0x41, 0x43, 0x00, 0x20, 0xF7};
    EXPECT_FALSE(io.Send(ack.data(), static_cast<int>(ack.size())));
    EXPECT_EQ(io.OutputName(), "mks80sim:in"); // still the choice, for the saved state
    sys.sinks = {"mks80sim:in", "Halvora-01:MKS-80 In"}; // back again
    log.Clear();
    // Unlike asking for an already open port by the same name, this open counts as new: it opens
    // and logs again because the departed peer left the output closed.
    ASSERT_TRUE(io.OpenOutput("mks80sim:in"));
    EXPECT_TRUE(log.Has("MidiPortIo[out]: opened 'mks80sim:in' (port 0)"));
    EXPECT_TRUE(io.Send(ack.data(), static_cast<int>(ack.size())));
}

} // namespace
} // namespace hlv
