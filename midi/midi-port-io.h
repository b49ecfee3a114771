// MidiPortIo: the instance's own MIDI input and output for the MKS-80, opened by name and
// carrying SysEx only. The input has no callback: the idle tick polls it. Every library call
// is guarded; failures are logged and reported as false, -1 or an empty list. UI thread,
// except the open names, which any thread may read.
#pragma once

#include "platform/midi-device.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace hlv {

// The devices every MidiPortIo of the process uses unless given others, on the API chosen at
// the first call (JACK while its server runs, else the ALSA sequencer). On JACK all of them are
// ports of one client, named `jackClientName` by the call that opens it. RtMidi's warnings and
// libjack's messages go to the log.
std::shared_ptr<platform::MidiDevices> DefaultMidiDevices(const std::string& jackClientName);
// Chooses the API again, as the first call did, and makes the default devices those of the new
// choice when it differs (a JACK server that started or stopped since); returns them.
std::shared_ptr<platform::MidiDevices> RechooseDefaultMidiDevices(const std::string& jackClientName);

// libjack's own error and information texts go to the log from now on.
void RouteJackMessagesToLog();

// The names of the own MKS-80 ports open in this process, empty while closed (the standalone
// shell warns that such a port is in use).
std::string AppMidiInPortName();
std::string AppMidiOutPortName();

class MidiPortIo {
public:
    // `clientName` names our client on the sound server. The library objects are made at the
    // first use of each direction (each one is a client of the sound server), from `devices`
    // or, when null, from DefaultMidiDevices().
    explicit MidiPortIo(std::string clientName, std::shared_ptr<platform::MidiDevices> devices = nullptr);
    ~MidiPortIo();
    MidiPortIo(const MidiPortIo&) = delete;
    MidiPortIo& operator=(const MidiPortIo&) = delete;

    // Other devices from now on (another MIDI API, or tests' fakes). Both directions close and
    // are made anew at next use.
    void UseDevices(std::shared_ptr<platform::MidiDevices> devices);

    // True when the port is open afterwards. An empty name closes that direction.
    bool OpenInput(const std::string& name);
    bool OpenOutput(const std::string& name);
    void CloseInput();
    void CloseOutput();

    // Every port of the other side in port-number order, without this program's own ports.
    std::vector<std::string> ListInputs();
    std::vector<std::string> ListOutputs();
    // Open, and the port it was opened on is still there (a peer that left counts as closed).
    bool IsInputOpen();
    bool IsOutputOpen();

    // Clears `message`, then takes at most one queued input message; true when one was read.
    bool Poll(std::vector<std::uint8_t>& message);
    // One SysEx frame or short message on the open output.
    bool Send(const std::uint8_t* bytes, int length);

    // The open port's name as the library lists it; empty while closed. Any thread.
    std::string InputName() const;
    std::string OutputName() const;

    // The port numbered in `names` that `wanted` names: exact match first, else the single
    // port with the same base name; -1 for none or several. Our own ports never match.
    static int FindPort(const std::vector<std::string>& names, const std::string& wanted);
    // The name without a trailing device number: without " 3" (a number after the last blank)
    // or without ALSA's " 128:0" (client and port numbers). Otherwise the whole name.
    static std::string BaseName(std::string_view name);

private:
    struct Side;
    bool Open(Side& side, const std::string& name);
    void Close(Side& side);
    std::vector<std::string> List(Side& side);
    bool IsOpen(Side& side);
    platform::MidiEndpoint* Endpoint(Side& side);
    void SetName(Side& side, std::string name);
    void LogFailureOnce(Side& side, const char* what, const platform::MidiResult& result);

    std::string mClientName;
    std::shared_ptr<platform::MidiDevices> mDevices;
    std::unique_ptr<Side> mIn;
    std::unique_ptr<Side> mOut;
    mutable std::mutex mNameMutex; // the two names, read by the state writer on any thread
};

} // namespace hlv
