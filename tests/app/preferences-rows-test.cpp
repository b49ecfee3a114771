// What the Preferences rows show and offer: what plays (a JACK server's rate and period, not
// choosable; the device in use), never a device name the system lacks while it has real ones,
// "off" for a fresh profile's MIDI output; and the record keeps the user's choices when the
// user leaves a row as it was shown.
#include "app/preferences-rows.h"

#include <gtest/gtest.h>

#include <map>

namespace hlv {
namespace {

constexpr int kJack = 0, kAlsa = 1, kPulse = 2;

AudioDevice Device(const std::string& name, int inputs, int outputs, std::vector<int> rates = {},
                   bool isDefault = false) {
    return AudioDevice{
        name, inputs, outputs, std::move(rates), isDefault && inputs > 0, isDefault && outputs > 0};
}

AudioDeviceList Listed(std::vector<AudioDevice> devices, int serverRate = 0, int serverBuffer = 0) {
    return AudioDeviceList{true, std::move(devices), serverRate, serverBuffer};
}

// A profile whose audio choices were made for ALSA.
AppSettings AlsaChoices(int driver) {
    AppSettings s;
    s.driver = driver;
    s.inDev = "USB Audio CODEC";
    s.outDev = "USB Audio CODEC";
    s.buffer = 128;
    s.sampleRate = 96000;
    return s;
}

const PlayingAudio kJackPlays{true, kJack, kJack, "system", "system", 48000, 1024};
const AudioDeviceList kJackServer = Listed({Device("system", 2, 2)}, 48000, 1024);
const AudioDeviceList kNothing = Listed({});
const AudioDeviceList kNotAsked{};
const std::vector<AudioDevice> kPulseDevices{
    Device("Built-in Audio Analog Stereo", 2, 2, {44100, 48000}, true),
    Device("USB Audio CODEC", 2, 2, {44100, 48000, 96000})};

// What the four rows show, and whose devices they offer.
struct Shown {
    int listedDriver;
    std::string in, out, buffer, rate;
    bool fixedFormat; // rate and buffer show a value nobody here chooses
};

struct AudioCase {
    const char* what;
    AppSettings settings;
    PlayingAudio playing;
    std::map<int, AudioDeviceList> lists; // a driver missing here must not be asked
    Shown shown;
};

TEST(PreferencesRows, ShowWhatPlaysAndNeverAnAbsentNameBesideRealOnes) {
    const std::string pulseOut = "Built-in Audio Analog Stereo";
    const PlayingAudio pulsePlays{true, kJack, kPulse, pulseOut, pulseOut, 44100, 512};
    const AudioDeviceList alsa = Listed({Device("HDA Intel PCH", 2, 2, {48000, 96000}, true)});
    const AudioDeviceList alsaWithHdmi =
        Listed({Device("HDA Intel PCH", 2, 2, {44100, 48000}, true), Device("HDMI 0", 0, 8, {48000})});
    const PlayingAudio alsaPlays{true, kAlsa, kAlsa, "HDA Intel PCH", "HDA Intel PCH", 48000, 128};
    const PlayingAudio pulseGranted{true, kPulse, kPulse, pulseOut, "", 44100, 441};
    // clang-format off
    const AudioCase cases[] = {
        {"JACK at 48000 Hz and 1024 samples, fresh profile", AppSettings(), kJackPlays,
         {{kJack, kJackServer}}, {kJack, "system", "system", "1024", "48000", true}},
        {"JACK plays; the choices kept for ALSA stay out of view", AlsaChoices(kJack), kJackPlays,
         {{kJack, kJackServer}}, {kJack, "system", "system", "1024", "48000", true}},
        {"JACK runs, our stream did not start: the server's own format", AppSettings(), PlayingAudio(),
         {{kJack, kJackServer}}, {kJack, "system", "system", "1024", "48000", true}},
        {"JACK chosen without a server: the rows of PulseAudio, which plays", AppSettings(), pulsePlays,
         {{kJack, kNothing}, {kPulse, Listed(kPulseDevices)}},
         {kPulse, pulseOut, pulseOut, "512", "44100", false}},
        {"JACK chosen, no server, nothing plays: the first fallback with devices", AlsaChoices(kJack),
         PlayingAudio(), {{kJack, kNothing}, {kPulse, kNothing}, {kAlsa, alsa}},
         {kAlsa, "HDA Intel PCH", "HDA Intel PCH", "128", "96000", false}},
        {"a saved device that is gone: the default that plays in its place", AlsaChoices(kAlsa), alsaPlays,
         {{kAlsa, alsaWithHdmi}}, {kAlsa, "HDA Intel PCH", "HDA Intel PCH", "128", "48000", false}},
        {"a period the device granted in place of the one asked", AppSettings{.driver = kPulse}, pulseGranted,
         {{kPulse, Listed(kPulseDevices)}}, {kPulse, pulseOut, pulseOut, "441", "44100", false}},
        {"a saved device that is there, not playing: the saved one", AlsaChoices(kPulse), PlayingAudio(),
         {{kPulse, Listed(kPulseDevices)}},
         {kPulse, "USB Audio CODEC", "USB Audio CODEC", "128", "96000", false}},
        {"--no-io: nothing asked, the saved choices as they are", AlsaChoices(kJack), PlayingAudio(),
         {{kJack, kNotAsked}}, {kJack, "USB Audio CODEC", "USB Audio CODEC", "128", "96000", false}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<int, int> asked;
        const AudioRows rows = DecideAudioRows(c.settings, c.playing, [&](int driver) {
            ++asked[driver];
            const auto at = c.lists.find(driver);
            EXPECT_NE(at, c.lists.end()) << "driver " << driver << " asked";
            return at == c.lists.end() ? AudioDeviceList() : at->second;
        });
        for (const auto& [driver, times] : asked)
            EXPECT_EQ(times, 1) << "driver " << driver;
        EXPECT_EQ(rows.listedDriver, c.shown.listedDriver);
        EXPECT_EQ(rows.inDevice.Shown(), c.shown.in);
        EXPECT_EQ(rows.outDevice.Shown(), c.shown.out);
        EXPECT_EQ(rows.buffer.Shown(), c.shown.buffer);
        EXPECT_EQ(rows.rate.Shown(), c.shown.rate);
        EXPECT_EQ(rows.buffer.choosable, !c.shown.fixedFormat);
        EXPECT_EQ(rows.rate.choosable, !c.shown.fixedFormat);
        if (c.shown.fixedFormat) {
            EXPECT_EQ(rows.buffer.items.size(), 1u);
            EXPECT_EQ(rows.rate.items.size(), 1u);
        }
        EXPECT_TRUE(rows.inDevice.choosable && rows.outDevice.choosable);
        for (const ChoiceRow* row : {&rows.inDevice, &rows.outDevice, &rows.buffer, &rows.rate}) {
            for (const auto& item : row->items) {
                EXPECT_EQ(item.find(kUnavailableMark), std::string::npos) << item;
                EXPECT_EQ(item.find("Built-in Input"), std::string::npos) << item;
                EXPECT_EQ(item.find("Built-in Output"), std::string::npos) << item;
            }
        }
    }
}

// Marks appear only where the system was asked and offers nothing else, or for a rate that
// gives way to the device's own; the start values name no device and are never offered.
TEST(PreferencesRows, MarksOnlyWhatTheSystemWasAskedForAndLacks) {
    const auto noDevices = [](int) { return Listed({}); };
    const AudioRows fresh = DecideAudioRows(AppSettings(), PlayingAudio(), noDevices);
    EXPECT_EQ(fresh.listedDriver, kPulse);
    EXPECT_TRUE(fresh.outDevice.items.empty());
    EXPECT_EQ(fresh.outDevice.active, -1);
    EXPECT_FALSE(fresh.outDevice.choosable);
    EXPECT_TRUE(fresh.inDevice.items.empty());
    EXPECT_EQ(fresh.buffer.Shown(), "512");
    EXPECT_EQ(fresh.rate.Shown(), "44100");

    const AudioRows gone = DecideAudioRows(AlsaChoices(kAlsa), PlayingAudio(), noDevices);
    EXPECT_EQ(gone.outDevice.items, std::vector<std::string>{"USB Audio CODEC (not available)"});
    EXPECT_EQ(gone.outDevice.active, 0);

    // Browsing ALSA's rows while JACK plays: the saved rate, which ALSA's device lacks.
    const AudioRows browsing = DecideAudioRows(AlsaChoices(kAlsa), kJackPlays, [](int) {
        return Listed({Device("HDA", 2, 2, {44100, 48000}, true)});
    });
    EXPECT_EQ(browsing.rate.items, (std::vector<std::string>{"44100", "48000", "96000 (not available)"}));
    EXPECT_EQ(browsing.rate.Shown(), "96000 (not available)");
    EXPECT_EQ(browsing.outDevice.Shown(), "HDA");
    // The buffer sizes in order, the saved one among them.
    EXPECT_EQ(browsing.buffer.items.front(), "32");
    EXPECT_EQ(browsing.buffer.items.back(), "8192");
    EXPECT_EQ(browsing.buffer.Shown(), "128");
}

// On JACK the input follows the output device unless a capture device of its own is chosen,
// as the stream connects it.
TEST(PreferencesRows, JackInputFollowsTheOutputDevice) {
    const AudioDeviceList jack = Listed({Device("capture-only", 2, 0), Device("system", 2, 2)}, 48000, 256);
    const auto list = [&jack](int) { return jack; };
    EXPECT_EQ(DecideAudioRows(AppSettings(), PlayingAudio(), list).inDevice.Shown(), "system");
    AppSettings chosen;
    chosen.inDev = "capture-only";
    EXPECT_EQ(DecideAudioRows(chosen, PlayingAudio(), list).inDevice.Shown(), "capture-only");
    EXPECT_EQ(DecideAudioRows(chosen, PlayingAudio(), list).outDevice.items,
              std::vector<std::string>{"system"});
}

TEST(PreferencesRows, ARowLeftAsShownKeepsTheSavedChoice) {
    AppSettings settings = AlsaChoices(kJack);
    const AppSettings saved = settings;
    const AudioRows rows = DecideAudioRows(settings, kJackPlays, [](int) { return kJackServer; });
    const auto asShown = [](const ChoiceRow& row) { return WithoutMark(row.Shown()); };
    StorePickedAudio(
        rows, {asShown(rows.inDevice), asShown(rows.outDevice), asShown(rows.buffer), asShown(rows.rate)},
        settings);
    EXPECT_EQ(FormatSettingsIni(settings), FormatSettingsIni(saved)); // the file holds the same bytes

    // A row the user changes is taken, and only that one.
    const AudioRows pulse =
        DecideAudioRows(AlsaChoices(kPulse), PlayingAudio(), [](int) { return Listed(kPulseDevices); });
    settings = AlsaChoices(kPulse);
    StorePickedAudio(pulse, {"USB Audio CODEC", "Built-in Audio Analog Stereo", "128", "44100"}, settings);
    AppSettings expected = AlsaChoices(kPulse);
    expected.outDev = "Built-in Audio Analog Stereo";
    expected.sampleRate = 44100;
    EXPECT_TRUE(settings == expected);

    // A marked item left chosen keeps its name; a value that is no number changes nothing.
    const AudioRows gone =
        DecideAudioRows(AlsaChoices(kAlsa), PlayingAudio(), [](int) { return Listed({}); });
    settings = AlsaChoices(kAlsa);
    StorePickedAudio(gone, {"", WithoutMark(gone.outDevice.Shown()), "abc", ""}, settings);
    EXPECT_TRUE(settings == AlsaChoices(kAlsa));
}

TEST(PreferencesRows, MidiOutputReadsOffOrThePortThatIsOpen) {
    const std::vector<std::string> choices{kMidiOff, "synth:in", "unit:in"};
    const auto row = [&](const std::string& saved, bool devicesOff, const std::vector<std::string>& offered,
                         const std::string& open) {
        AppSettings s;
        s.midiOut = saved;
        return DecideMidiOutputRow(s, devicesOff, offered, open);
    };
    struct Case {
        const char* what;
        ChoiceRow row;
        std::vector<std::string> items;
        std::string shown;
    };
    const Case cases[] = {
        {"fresh profile", row(kMidiNoOutput, false, choices, ""), choices, "off"},
        {"the open port", row("unit:in", false, choices, "unit:in"), choices, "unit:in"},
        {"a saved port that is gone", row("Gone:in", false, choices, ""), choices, "off"},
        {"no MIDI service", row("unit:in", false, {}, ""), {kMidiOff}, "off"},
        {"--no-io, fresh profile", row(kMidiNoOutput, true, {}, ""), {kMidiOff}, "off"},
        {"--no-io keeps the saved port in view",
         row("unit:in", true, {}, ""),
         {kMidiOff, "unit:in"},
         "unit:in"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.row.items, c.items);
        EXPECT_EQ(c.row.Shown(), c.shown);
        EXPECT_TRUE(c.row.choosable);
    }
}

} // namespace
} // namespace hlv
