// Names of MIDI ports and clients: the base name by which a saved port is found again when its
// number changed (MidiPortIo::BaseName, defined here), and the client names of this program,
// whose ports are never offered (the instrument echoes its input to its output, so choosing
// one of our own ports makes a loop).
#pragma once

#include <string>
#include <string_view>

namespace hlv {

// The client of the MKS-80 ports of an instance: named after the variant.
inline constexpr const char* kMks80ClientName = "Halvora";
inline constexpr const char* kMks80FxClientName = "Halvora FX";
// Our own MKS-80 ports on the sound server: fixed names, whatever port they connect to.
inline constexpr const char* kMks80InPortName = "MKS-80 In";
inline constexpr const char* kMks80OutPortName = "MKS-80 Out";
// The standalone shell's clients add these to the variant's name.
inline constexpr const char* kAppInputClientSuffix = " MIDI In";
inline constexpr const char* kAppOutputClientSuffix = " MIDI Out";

// The client part of a port name: the text before the first ':' (JACK "client:port", ALSA
// "client:port 128:0"); the whole name when it has none.
std::string_view MidiPortClient(std::string_view portName);

// True for a port of any of this program's clients: both variants, the MKS-80 and the
// standalone shell's clients, also as JACK renames a second one ("Halvora-01").
bool IsOwnMidiPort(std::string_view portName);

} // namespace hlv
