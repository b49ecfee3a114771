// MidiStack; see midi-stack.h.
#include "midi/midi-stack.h"

#include "core/logger.h"
#include "midi/midi-port-io.h"
#include "platform/jack-session.h"
#include "platform/midi-device.h"
#include "platform/system-info.h"

#include <mutex>
#include <string>

namespace hlv {

namespace {

// Each probe logs its own outcome, and a failure does not stop later probes. `error` is cleared
// between probes, so one probe's text never appears under another's line.
void LogMidiStack() {
    std::string text, error;
    if (platform::KernelDescription(text, error)) {
        HLV_LOG("MidiStack: kernel %s", text.c_str());
    } else {
        HLV_LOG("MidiStack: kernel: query failed (%s)", error.c_str());
    }
    error.clear();
    const bool alsa = platform::AlsaSequencerPresent(&error);
    if (alsa) {
        HLV_LOG("MidiStack: ALSA sequencer: present");
    } else {
        HLV_LOG("MidiStack: ALSA sequencer: not present (%s)", error.c_str());
    }
    RouteJackMessagesToLog(); // what libjack says about the probe lands in the log
    error.clear();
    const bool jack = platform::JackServerRuns(&error);
    if (jack) {
        HLV_LOG("MidiStack: JACK server: running");
    } else {
        HLV_LOG("MidiStack: JACK server: not running (%s)", error.c_str());
    }
    HLV_LOG("MidiStack: RtMidi %s", platform::RtMidiVersion().c_str());
    std::string apis;
    bool rtAlsa = false;
    // Builds one comma-separated line of the compiled APIs and notes whether ALSA support is among
    // them.
    for (platform::MidiApi api : platform::RtMidiCompiledApis()) {
        apis += (apis.empty() ? "" : ", ") + std::string(platform::MidiApiName(api));
        rtAlsa = rtAlsa || api == platform::MidiApi::kAlsa;
    }
    HLV_LOG("MidiStack: RtMidi APIs compiled: %s", apis.empty() ? "none" : apis.c_str());
    // The choice the MIDI ports make at their first use, from what was found above.
    const platform::MidiApi chosen =
        jack ? platform::MidiApi::kJack : (alsa && rtAlsa ? platform::MidiApi::kAlsa : platform::MidiApi::kNone);
    // A running JACK server wins even without ALSA. ALSA needs both the sequencer and RtMidi's
    // ALSA support, and otherwise the choice is none.
    HLV_LOG("MidiStack: MIDI API chosen: %s", platform::MidiApiName(chosen));
}

} // namespace

// If LogMidiStack throws, call_once leaves the flag unset and a later call runs it again.
void MidiStack() {
    static std::once_flag once;
    std::call_once(once, LogMidiStack);
}

} // namespace hlv
