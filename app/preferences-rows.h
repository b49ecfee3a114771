// What each device row of the Preferences dialog shows and offers, decided from the settings
// record, what the drivers list and what plays now; the dialog only draws it. A row shows what
// plays: on JACK the server's rate and period, which no client chooses; the device in use in
// place of a saved one that is not there. The record takes a row's value only when the user
// picks another item, so what a row shows never replaces a choice kept for another driver or
// for a device that comes back.
#pragma once

#include "app/app-settings.h"
#include "app/audio-info.h"

#include <functional>
#include <string>
#include <vector>

namespace hlv {

class AppHost;

inline constexpr int kBufferSizeChoices[] = {32, 64, 96, 128, 192, 256, 512, 1024, 2048, 4096, 8192};
// Offered when no device says which rates it takes.
inline constexpr int kCommonRates[] = {44100, 48000, 88200, 96000, 176400, 192000};
// Marks a kept value that the system does not offer now.
inline constexpr const char* kUnavailableMark = " (not available)";

// An item's value: the item without the mark.
std::string WithoutMark(const std::string& item);

struct ChoiceRow {
    std::vector<std::string> items; // as shown
    int active = -1;                // -1 only for a row without items
    bool choosable = true;          // false: the row shows a value nobody here chooses
    std::string Shown() const;      // the active item as shown; "" when none
};

struct AudioRows {
    int listedDriver = 0; // whose devices, rates and sizes the rows offer
    ChoiceRow inDevice, outDevice, buffer, rate;
};

// `settings.driver` is the driver chosen in the dialog. With JACK chosen and no server the
// rows are those of the driver that plays in its place (PulseAudio, else ALSA). `list` is
// asked once at most for each driver it needs.
AudioRows DecideAudioRows(const AppSettings& settings, const PlayingAudio& playing,
                          const std::function<AudioDeviceList(int driver)>& list);

// "off" or the output port that is open; with devices off for the run, "off" or the saved
// port. A fresh profile's "no output" is no port: it reads "off".
ChoiceRow DecideMidiOutputRow(const AppSettings& settings, bool devicesOff,
                              const std::vector<std::string>& choices, const std::string& openPort);

// The rows' values when the user pressed Apply or OK, marks removed.
struct AudioPicks {
    std::string inDevice, outDevice, buffer, rate;
};
// Takes into `settings` each picked value that differs from what its row showed when filled.
void StorePickedAudio(const AudioRows& shown, const AudioPicks& picked, AppSettings& settings);

// The rows for the host's settings, devices and audio.
AudioRows AudioRowsFor(AppHost& host);
ChoiceRow MidiOutputRowFor(AppHost& host);

} // namespace hlv
