// The standalone application's settings record and its file "settings.ini" (UTF-8 INI with
// the sections [audio] and [midi]), kept in the variant's folder under the local data folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace hlv {

// Audio back ends, as the settings file numbers them.
enum class AudioDriver { kJack = 0, kAlsa = 1, kPulse = 2 };
inline constexpr int kAudioDriverCount = 3;
const char* AudioDriverName(int driver); // "JACK", "ALSA", "PulseAudio"
// What plays, in this order, when JACK is chosen and no JACK server runs.
inline constexpr int kJackFallbackDrivers[] = {static_cast<int>(AudioDriver::kPulse),
                                               static_cast<int>(AudioDriver::kAlsa)};

inline constexpr const char* kMidiOff = "off";
inline constexpr const char* kMidiAllInputs = "all inputs (merged)";
inline constexpr const char* kMidiVirtualInput = "virtual input";
// A fresh record's values, which name no device or port.
inline constexpr const char* kDefaultInputDevice = "Built-in Input";
inline constexpr const char* kDefaultOutputDevice = "Built-in Output";
inline constexpr const char* kMidiNoInput = "no input";
inline constexpr const char* kMidiNoOutput = "no output";

struct AppSettings {
    int driver = 0;
    std::string inDev = kDefaultInputDevice;
    std::string outDev = kDefaultOutputDevice;
    int in1 = 1, in2 = 2;   // 1-based input channels of left and right
    int out1 = 1, out2 = 2; // 1-based output channels of left and right
    int buffer = 512;       // samples asked of the device; the device may grant another period
    int sampleRate = 44100;
    std::string midiIn = kMidiNoInput;   // "off", kMidiAllInputs, a port name, or names joined by TAB
    std::string midiOut = kMidiNoOutput; // a port name or "off"
    int midiInChannel = 0;             // 0 all, 1..16
    int midiOutChannel = 0;

    bool AudioEquals(const AppSettings& o) const;
    bool MidiEquals(const AppSettings& o) const;
    bool operator==(const AppSettings& o) const { return AudioEquals(o) && MidiEquals(o); }
};

// The file's text for a record, and a record from a text (absent or malformed keys keep the
// record's values; numbers are range-checked).
std::string FormatSettingsIni(const AppSettings& settings);
void ParseSettingsIni(std::string_view text, AppSettings& settings);

// Reads every key when the file exists, then always writes the file back (creating the
// folder). False with a reason when either step failed; `settings` holds what was read.
bool LoadSettings(const std::filesystem::path& path, AppSettings& settings, std::string& error);
// Replaces the file atomically.
bool SaveSettings(const std::filesystem::path& path, const AppSettings& settings, std::string& error);

// The names joined by a TAB; "off" for an empty list.
std::string JoinMidiInputNames(const std::vector<std::string>& names);
// Empty for "" or "off"; otherwise the parts between TABs, empty parts left out.
std::vector<std::string> SplitMidiInputNames(std::string_view text);

} // namespace hlv
