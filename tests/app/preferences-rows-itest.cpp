// The Preferences rows of the application's host playing on a private JACK dummy server at
// 48000 Hz and 1024 samples, as the dialog fills them: the server's rate and period, the
// device whose ports are connected, MIDI output "off"; leaving the rows as shown keeps the
// choices the profile made for another driver.
#include "app/app-host.h"
#include "app/preferences-rows.h"
#include "platform/jack-session.h"
#include "tests/support/jack-server.h"
#include "tests/support/temp-dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include <jack/jack.h>
#include <unistd.h>

namespace hlv {
namespace {

TEST(PreferencesOnJack, RowsShowTheServersFormatAndTheDeviceInUse) {
    test::JackServer jack("hlv-prefs-" + std::to_string(::getpid()), 1024);
    ASSERT_TRUE(jack.Ok()) << jack.Log();
    jack.UseInThisProcess();
    test::TempDir dir;
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
        std::filesystem::create_directories(dir / var);
        ::setenv(var, (dir / var).c_str(), 1);
    }
    // Choices made for ALSA, and a fresh profile's MIDI output.
    const auto settingsFile = dir / "XDG_DATA_HOME" / "Halvora-FX" / "settings.ini";
    std::filesystem::create_directories(settingsFile.parent_path());
    std::ofstream(settingsFile) << "[audio]\ndriver=0\nindev=USB Audio CODEC\noutdev=USB Audio CODEC\n"
                                   "buffer=128\nsr=96000\n[midi]\noutdev=no output\n";

    // The effect variant reads inputs too, so both device rows name connected ports. Its JACK
    // client gets a name of its own: libjack names a client's socket after the client alone, so
    // a "Halvora FX" of another test on another server of the machine would share it.
    AppIdentity identity = AppIdentity::For(PluginVariant::kEffect);
    identity.clientName = "hlv-prefs-fx-" + std::to_string(::getpid());
    const std::string client = identity.clientName;
    AppHost host(identity, nullptr, false);
    host.Initialise();
    ASSERT_TRUE(host.ApplyAudioSettings()) << host.AudioStatus();
    // Each port is followed by its connections, indented.
    const std::string connections = jack.Ports({"-c"});
    EXPECT_NE(connections.find("system:capture_1\n   " + client + ":inport 0\n"), std::string::npos)
        << connections;
    EXPECT_NE(connections.find(client + ":outport 0\n   system:playback_1\n"), std::string::npos)
        << connections;

    const AudioRows rows = AudioRowsFor(host);
    EXPECT_EQ(rows.listedDriver, 0);
    EXPECT_EQ(rows.rate.items, std::vector<std::string>{"48000"});
    EXPECT_EQ(rows.buffer.items, std::vector<std::string>{"1024"});
    EXPECT_EQ(rows.rate.active, 0);
    EXPECT_EQ(rows.buffer.active, 0);
    EXPECT_FALSE(rows.rate.choosable);
    EXPECT_FALSE(rows.buffer.choosable);
    EXPECT_EQ(rows.outDevice.Shown(), "system");
    EXPECT_EQ(rows.inDevice.Shown(), "system");
    for (const ChoiceRow* row : {&rows.inDevice, &rows.outDevice}) {
        for (const auto& item : row->items)
            EXPECT_EQ(item.find(kUnavailableMark), std::string::npos) << item;
    }
    const ChoiceRow midiOut = MidiOutputRowFor(host);
    EXPECT_EQ(midiOut.Shown(), "off");
    EXPECT_EQ(std::count(midiOut.items.begin(), midiOut.items.end(), kMidiNoOutput), 0);

    // OK with the rows as shown: the record, and so the file, keeps the ALSA choices.
    const AppSettings before = host.Settings();
    StorePickedAudio(rows,
                     {rows.inDevice.Shown(), rows.outDevice.Shown(), rows.buffer.Shown(), rows.rate.Shown()},
                     host.Settings());
    EXPECT_TRUE(host.Settings() == before);
    EXPECT_EQ(host.Settings().buffer, 128);
    EXPECT_EQ(host.Settings().sampleRate, 96000);
    EXPECT_EQ(host.Settings().outDev, "USB Audio CODEC");

    // A second capture device (physical ports of our own client stand in for one): chosen as
    // the input, it is what the inputs read, and the row shows it.
    std::string error;
    const auto session = platform::JackSession::Acquire(client, error);
    ASSERT_TRUE(session) << error;
    for (const char* name : {"capture_1", "capture_2"}) {
        ASSERT_NE(session->RegisterPort(name, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput | JackPortIsPhysical,
                                        error),
                  nullptr)
            << error;
    }
    host.Settings().inDev = client;
    ASSERT_TRUE(host.ApplyAudioSettings()) << host.AudioStatus();
    const std::string chosen = jack.Ports({"-c"});
    EXPECT_NE(chosen.find(client + ":capture_1\n   " + client + ":inport 0\n"), std::string::npos) << chosen;
    EXPECT_EQ(chosen.find("system:capture_1\n   " + client + ":inport 0\n"), std::string::npos) << chosen;
    const AudioRows moved = AudioRowsFor(host);
    EXPECT_EQ(moved.inDevice.Shown(), client);
    EXPECT_EQ(moved.outDevice.Shown(), "system");
}

} // namespace
} // namespace hlv
