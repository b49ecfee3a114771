// MIDI port and client names; see midi-port-names.h.
#include "midi/midi-port-names.h"

#include "midi/midi-port-io.h"

#include <array>

namespace hlv {

namespace {

// An empty string counts as not digits, so BaseName keeps "Synth " and "Ports 1:" whole.
bool AllDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// "-NN": what JACK appends to a client name that is taken.
std::string_view WithoutJackRename(std::string_view client) {
    // Example: "Halvora-01" has '-' third from the end and digits "01", giving "Halvora". The size
    // > 3 test leaves at least one character before the dash.
    if (client.size() > 3 && client[client.size() - 3] == '-' && AllDigits(client.substr(client.size() - 2))) {
        return client.substr(0, client.size() - 3);
    }
    return client;
}

} // namespace

// Only the text after the last blank is examined. "Port 128:0" gives "Port", "X 1 2" gives "X 1",
// and "Port A" stays whole.
std::string MidiPortIo::BaseName(std::string_view name) {
    const auto blank = name.rfind(' ');
    if (blank == std::string_view::npos) return std::string(name);
    const std::string_view tail = name.substr(blank + 1);
    const auto colon = tail.find(':');
    const bool numbered = colon == std::string_view::npos
                              ? AllDigits(tail)
                              : AllDigits(tail.substr(0, colon)) && AllDigits(tail.substr(colon + 1));
    return numbered ? std::string(name.substr(0, blank)) : std::string(name);
}

std::string_view MidiPortClient(std::string_view portName) {
    const auto colon = portName.find(':');
    return colon == std::string_view::npos ? portName : portName.substr(0, colon);
}

bool IsOwnMidiPort(std::string_view portName) {
    // Built at the first call: the two variant clients and the shell's In and Out clients of each.
    static const std::array<std::string, 6> kOwnClients{
        std::string(kMks80ClientName),
        std::string(kMks80FxClientName),
        std::string(kMks80ClientName) + kAppInputClientSuffix,
        std::string(kMks80ClientName) + kAppOutputClientSuffix,
        std::string(kMks80FxClientName) + kAppInputClientSuffix,
        std::string(kMks80FxClientName) + kAppOutputClientSuffix,
    };
    // Comparisons are exact and case-sensitive, made after a JACK rename suffix has been stripped.
    const std::string_view client = WithoutJackRename(MidiPortClient(portName));
    for (const auto& own : kOwnClients)
        if (client == own) return true;
    return false;
}

} // namespace hlv
