// The MIDI device layer behind a small interface (list, open, poll, send) shared by the MKS-80
// ports and the standalone shell, and replaced by fakes in tests: our own ports on JACK, RtMidi
// on the ALSA sequencer. Nothing here throws: a failure comes back as a MidiResult carrying
// the library's text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace hlv::platform {

enum class MidiApi { kNone, kJack, kAlsa };
const char* MidiApiName(MidiApi api); // "none", "JACK", "ALSA"

struct MidiResult {
    bool ok = true;
    std::string error; // the library's text; empty when what it threw was no exception
    static MidiResult Ok() { return {}; }
    static MidiResult Failed(std::string text) { return {false, std::move(text)}; }
};

// Runs on the library's own thread for every message the input receives.
using MidiInputCallback = void (*)(const std::uint8_t* bytes, std::size_t size, void* user);

// One library object: an input or an output, with at most one port open.
class MidiEndpoint {
public:
    virtual ~MidiEndpoint() = default;
    // The ports on the other side, in port-number order: sources for an input, sinks for an
    // output. Our own ports are listed too.
    virtual MidiResult PortNames(std::vector<std::string>& names) = 0;
    // Connects to port `number`; `ownName` names the port this object registers for it.
    virtual MidiResult Open(unsigned number, const std::string& ownName) = 0;
    // A port of our own that others connect to.
    virtual MidiResult OpenVirtual(const std::string& ownName) = 0;
    virtual MidiResult Close() = 0;
    // Open, and (for a port opened on another) still connected to it: when the other program
    // leaves, the connection goes with it.
    virtual MidiResult IsOpen(bool& open) = 0;
};

class MidiInput : public MidiEndpoint {
public:
    // Takes at most one queued message; `message` is left empty when none was queued.
    virtual MidiResult Poll(std::vector<std::uint8_t>& message) = 0;
    virtual MidiResult SetCallback(MidiInputCallback callback, void* user) = 0;
    virtual MidiResult CancelCallback() = 0;
};

class MidiOutput : public MidiEndpoint {
public:
    // One whole message: a SysEx frame or a short message.
    virtual MidiResult Send(const std::uint8_t* bytes, std::size_t size) = 0;
};

struct MidiInputOptions {
    unsigned queueLimit = 100; // messages held for Poll; more are dropped by the library
    bool keepSysEx = true;
    bool keepTiming = false;  // timing clock
    bool keepSensing = false; // active sensing
};

// Makes the library objects of one MIDI API.
class MidiDevices {
public:
    virtual ~MidiDevices() = default;
    virtual MidiApi Api() const = 0;
    // Null, with `error` set, when the library could not make the object.
    virtual std::unique_ptr<MidiInput> CreateInput(const std::string& client, const MidiInputOptions& options,
                                                   std::string& error) = 0;
    virtual std::unique_ptr<MidiOutput> CreateOutput(const std::string& client, std::string& error) = 0;
};

// Library notices that are not failures of a call (RtMidi's warnings); any thread.
using MidiNoticeSink = std::function<void(const std::string& text)>;

// The devices of `api`. On JACK every input and output is a port of the process's one JACK
// client (jack-session.h), which this call names `jackClientName` when it is the first to open
// it; on ALSA each is an RtMidi sequencer client, named as its creator asks. With kNone every
// creation fails with a text saying no MIDI service runs. The library's notices go to `notices`.
std::shared_ptr<MidiDevices> MakeMidiDevices(MidiApi api, const std::string& jackClientName, MidiNoticeSink notices);
std::shared_ptr<MidiDevices> MakeJackMidiDevices(const std::string& clientName);

// The API to use: JACK while its server runs, else the ALSA sequencer when the system has one
// and RtMidi was built with it, else none. Asked anew at every call; it starts no server.
MidiApi ChooseMidiApi();

// True when the system has an ALSA sequencer we may open; `error` gets the reason otherwise.
bool AlsaSequencerPresent(std::string* error = nullptr);

std::string RtMidiVersion();
std::vector<MidiApi> RtMidiCompiledApis(); // JACK and ALSA as RtMidi was built with them

} // namespace hlv::platform
