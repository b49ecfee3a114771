// The application host without devices: MIDI input bytes reach the right queue for the audio
// thread (short messages, SysEx up to 512 bytes, longer ones dropped), the input channel
// filters channel messages, full queues drop, and a period of any length renders and drains.
#include "app/app-host.h"
#include "tests/support/fake-midi.h"
#include "tests/support/log-capture.h"
#include "tests/support/temp-dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace hlv {
namespace {

class AppHostTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "TMPDIR"}) {
            ::setenv(var, (mDir / var).c_str(), 1);
            std::filesystem::create_directories(mDir / var);
        }
        mHost = std::make_unique<AppHost>(AppIdentity::For(PluginVariant::kInstrument), nullptr, true);
        mHost->Initialise();
    }

    void Send(std::vector<unsigned char> bytes) { mHost->HandleMidiInputBytes(bytes.data(), bytes.size()); }

    test::TempDir mDir;
    std::unique_ptr<AppHost> mHost;
};

TEST_F(AppHostTest, MessagesGoToTheQueueOfTheirSize) {
    struct Case {
        std::size_t size;
        std::size_t midi, sysex;
    };
    const Case cases[] = {{0, 0, 0}, {1, 1, 0},   {3, 1, 0},   {4, 0, 1},
                          {6, 0, 1}, {512, 0, 1}, {513, 0, 0}, {600, 0, 0}};
    for (const auto& c : cases) {
        SetUp();
        std::vector<unsigned char> bytes(c.size, 0x10);
        if (!bytes.empty()) bytes.front() = c.size <= 3 ? 0x90 : 0xF0;
        Send(bytes);
        EXPECT_EQ(mHost->QueuedMidi(), c.midi) << c.size;
        EXPECT_EQ(mHost->QueuedSysEx(), c.sysex) << c.size;
    }
}

TEST_F(AppHostTest, InputChannelFiltersOnlyChannelMessages) {
    mHost->Settings().midiInChannel = 2;
    mHost->ApplyMidiChannels();
    Send({0x90, 60, 100}); // channel 1: dropped
    EXPECT_EQ(mHost->QueuedMidi(), 0u);
    Send({0x91, 60, 100}); // channel 2
    Send({0xF8});          // clock: no channel
    EXPECT_EQ(mHost->QueuedMidi(), 2u);
}

TEST_F(AppHostTest, FullQueuesDropNewEntries) {
    for (int i = 0; i < 40; ++i)
        Send({0x90, 60, 100});
    EXPECT_EQ(mHost->QueuedMidi(), kAppMidiQueueSize);
    for (int i = 0; i < 6; ++i)
        Send({0xF0, 0x41, 0x10, 0x20, 0xF7});
    EXPECT_EQ(mHost->QueuedSysEx(), kAppSysExQueueSize);
}

TEST_F(AppHostTest, APeriodOfAnyLengthRendersAndDrainsTheQueues) {
    for (int frames : {1, 63, 64, 65, 256, 1000}) {
        Send({0x90, 60, 100});
        Send({0xF0, 0x41, 0x10, 0x20, 0xF7});
        std::vector<double> left(static_cast<std::size_t>(frames), std::nan("")), right(left);
        double* outputs[2] = {left.data(), right.data()};
        mHost->RenderPeriod(nullptr, outputs, frames);
        EXPECT_EQ(mHost->QueuedMidi(), 0u);
        EXPECT_EQ(mHost->QueuedSysEx(), 0u);
        for (int i = 0; i < frames; ++i) {
            ASSERT_TRUE(std::isfinite(left[static_cast<std::size_t>(i)]) &&
                        std::isfinite(right[static_cast<std::size_t>(i)]))
                << frames << " frames, sample " << i;
        }
    }
}

} // namespace
} // namespace hlv

namespace hlv {
namespace {

// The shell's MIDI and the MKS-80 link on one sound server (two in-memory views of it): the
// link's ports are shared on the server, so the shell refuses them as in use; this program's
// own ports are never offered.
TEST(AppHostMidi, PortsOfTheMks80LinkAreRefusedAndOurOwnAreNeverOffered) {
    test::TempDir dir;
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "TMPDIR"}) {
        ::setenv(var, (dir / var).c_str(), 1);
        std::filesystem::create_directories(dir / var);
    }
    test::FakeMidiSystem shell, link;
    shell.sources = link.sources = {"unit:out", "keys:out", "Halvora:MKS-80 Out", "Halvora FX-01:MIDI Out"};
    shell.sinks = link.sinks = {"unit:in", "Halvora:MKS-80 In"};
    AppHost host(AppIdentity::For(PluginVariant::kInstrument), nullptr, false, shell.Devices());
    host.Initialise();
    host.Plugin().Link().Ports().UseDevices(link.Devices());
    EXPECT_EQ(host.MidiInputChoices(), (std::vector<std::string>{kMidiOff, kMidiAllInputs, "unit:out", "keys:out"}));
    EXPECT_EQ(host.MidiOutputChoices(), (std::vector<std::string>{kMidiOff, "unit:in"}));
    EXPECT_EQ(shell.inputOwnName, "MIDI In"); // the port keyboards connect to

    ASSERT_TRUE(host.Plugin().Link().Ports().OpenInput("unit:out"));
    ASSERT_TRUE(host.Plugin().Link().Ports().OpenOutput("unit:in"));
    test::LogCapture log;
    std::vector<std::string> opened;
    host.SelectMIDIInputs({"unit:out", "keys:out"}, opened);
    EXPECT_EQ(opened, std::vector<std::string>{"keys:out"});
    EXPECT_TRUE(log.Has("SelectMIDIInputs: 'unit:out' is in use by the MKS-80 connection (skipped)"));
    // Ticking both in the Preferences list saves only the input that opened.
    host.Settings().midiIn = kMidiOff;
    host.OnMidiInputChecksChanged({"unit:out", "keys:out"}, opened);
    EXPECT_EQ(opened, std::vector<std::string>{"keys:out"});
    EXPECT_EQ(host.Settings().midiIn, "keys:out");
    AppSettings saved;
    std::string error;
    ASSERT_TRUE(LoadSettings(host.SettingsPath(), saved, error)) << error;
    EXPECT_EQ(saved.midiIn, "keys:out");
    host.Settings().midiOut = "unit:in";
    EXPECT_FALSE(host.SelectMIDIDevice(false, "unit:in"));
    EXPECT_EQ(host.Settings().midiOut, kMidiOff);
    EXPECT_EQ(shell.outputPeer, "");
    // Once the link lets go, the shell may have the port.
    host.Plugin().Link().Ports().CloseOutput();
    EXPECT_TRUE(host.SelectMIDIDevice(false, "unit:in"));
    EXPECT_EQ(shell.outputPeer, "unit:in");
}

} // namespace
} // namespace hlv
