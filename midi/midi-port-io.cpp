// MidiPortIo; see midi-port-io.h.
#include "midi/midi-port-io.h"

#include "core/logger.h"
#include "midi/midi-port-names.h"
#include "platform/jack-session.h"

namespace hlv {

namespace {

// Guards both AppPortName strings. As a function-local static it is built at its first use,
// whichever code calls first.
std::mutex& AppPortNameMutex() {
    static std::mutex mutex;
    return mutex;
}
// Two process-wide strings, one per direction, chosen by `input`. In this file they are read and
// written only under AppPortNameMutex.
std::string& AppPortName(bool input) {
    static std::string in, out;
    return input ? in : out;
}
// MidiPortIo::SetName calls this after every open or close, so with several instances the last one
// to change a direction decides what AppMidiInPortName and AppMidiOutPortName report.
void SetAppPortName(bool input, const std::string& name) {
    std::lock_guard<std::mutex> lock(AppPortNameMutex());
    AppPortName(input) = name;
}

void LogJackMessage(const char* text) {
    HLV_LOG("JACK: %s", text);
}

} // namespace

// It is called before each creation of the default devices and again by the MIDI stack probe.
void RouteJackMessagesToLog() {
    platform::SetJackMessageSink(&LogJackMessage);
}

namespace {

std::mutex& DefaultDevicesMutex() {
    static std::mutex mutex;
    return mutex;
}
// Null until the first DefaultMidiDevices or RechooseDefaultMidiDevices call fills it.
std::shared_ptr<platform::MidiDevices>& DefaultDevices() {
    static std::shared_ptr<platform::MidiDevices> devices;
    return devices;
}
// The caller holds DefaultDevicesMutex. Instances that already hold the previous devices keep them
// through their own shared_ptr until UseDevices gives them others.
void MakeDefaultDevices(platform::MidiApi api, const std::string& jackClientName) {
    RouteJackMessagesToLog();
    DefaultDevices() = platform::MakeMidiDevices(
        api, jackClientName, [](const std::string& text) { HLV_LOG("RtMidi: %s", text.c_str()); });
}

} // namespace

// Only the first call creates the devices. Later calls return the same object whatever
// jackClientName they pass.
std::shared_ptr<platform::MidiDevices> DefaultMidiDevices(const std::string& jackClientName) {
    std::lock_guard<std::mutex> lock(DefaultDevicesMutex());
    if (!DefaultDevices()) MakeDefaultDevices(platform::ChooseMidiApi(), jackClientName);
    return DefaultDevices();
}

// Rebuilds only when the fresh choice differs from the current devices' Api(). When the API is
// unchanged, the existing devices come back and jackClientName is ignored.
std::shared_ptr<platform::MidiDevices> RechooseDefaultMidiDevices(const std::string& jackClientName) {
    const platform::MidiApi api = platform::ChooseMidiApi(); // may open a client: not under the lock
    std::lock_guard<std::mutex> lock(DefaultDevicesMutex());
    if (!DefaultDevices() || DefaultDevices()->Api() != api) MakeDefaultDevices(api, jackClientName);
    return DefaultDevices();
}

// Returns a copy taken under the lock, so any thread may call it.
std::string AppMidiInPortName() {
    std::lock_guard<std::mutex> lock(AppPortNameMutex());
    return AppPortName(true);
}

std::string AppMidiOutPortName() {
    std::lock_guard<std::mutex> lock(AppPortNameMutex());
    return AppPortName(false);
}

// One direction: its library object (made at first use), the open name and the once-per-
// opening failure flag.
struct MidiPortIo::Side {
    // Chooses which of `in` and `out` Endpoint creates. Only mOut sets it to false, in the
    // constructor.
    bool input = true;
    const char* tag = "[in]";     // log prefix
    const char* library = "RtMidiIn";
    // Stays true after a failed creation, so Endpoint never retries until UseDevices resets it.
    bool created = false;         // creation was tried
    // At most one of `in` and `out` is ever non-null, the one that `input` selects.
    std::unique_ptr<platform::MidiInput> in;
    std::unique_ptr<platform::MidiOutput> out;
    std::string name;             // the open port's name; guarded by mNameMutex for readers
    // LogFailureOnce sets it and a successful Open clears it, so each opening logs at most one
    // poll or send failure.
    bool errorLogged = false;
};

// Both sides start as input sides, and the body turns mOut into the output side.
MidiPortIo::MidiPortIo(std::string clientName, std::shared_ptr<platform::MidiDevices> devices)
    : mClientName(std::move(clientName)), mDevices(std::move(devices)), mIn(std::make_unique<Side>()),
      mOut(std::make_unique<Side>()) {
    mOut->input = false;
    mOut->tag = "[out]";
    mOut->library = "RtMidiOut";
}

MidiPortIo::~MidiPortIo() {
    CloseInput();
    CloseOutput();
}

// Ports close through the old library objects first. The objects are then dropped and `created` is
// reset, so Endpoint builds new ones from `devices` at the next use. A null `devices` falls back
// to DefaultMidiDevices there.
void MidiPortIo::UseDevices(std::shared_ptr<platform::MidiDevices> devices) {
    CloseInput();
    CloseOutput();
    for (Side* side : {mIn.get(), mOut.get()}) {
        side->in.reset();
        side->out.reset();
        side->created = false;
    }
    mDevices = std::move(devices);
}

// Creation is tried once per side. After a failure, later calls return null without logging again.
platform::MidiEndpoint* MidiPortIo::Endpoint(Side& side) {
    if (!side.created) {
        side.created = true;
        // An instance built without devices adopts the process defaults here, and its other side
        // then uses them too.
        if (!mDevices) mDevices = DefaultMidiDevices(mClientName);
        std::string error;
        if (side.input) {
            platform::MidiInputOptions options; // SysEx kept; timing clock and active sensing dropped
            side.in = mDevices->CreateInput(mClientName, options, error);
        } else {
            side.out = mDevices->CreateOutput(mClientName, error);
        }
        if (!side.in && !side.out) {
            if (error.empty()) {
                HLV_LOG("MidiPortIo: %s creation FAILED (unknown exception)", side.library);
            } else {
                HLV_LOG("MidiPortIo: %s creation FAILED: %s", side.library, error.c_str());
            }
        }
    }
    if (side.in) return side.in.get();
    return side.out.get();
}

// The name is stored under mNameMutex for readers on other threads, then copied into the
// process-wide slot from side.name, since the argument has been moved from.
void MidiPortIo::SetName(Side& side, std::string name) {
    {
        std::lock_guard<std::mutex> lock(mNameMutex);
        side.name = std::move(name);
    }
    SetAppPortName(side.input, side.name);
}

// Example: wanted "Synth 2" with names {"Synth 1", "Other"} has no exact match, base "Synth"
// matches only index 0, and 0 is returned. With {"Synth 1", "Synth 3"} two ports share the base,
// so the result is -1.
int MidiPortIo::FindPort(const std::vector<std::string>& names, const std::string& wanted) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == wanted && !IsOwnMidiPort(names[i])) return static_cast<int>(i);
    }
    const std::string base = BaseName(wanted);
    int found = -1;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (IsOwnMidiPort(names[i]) || BaseName(names[i]) != base) continue;
        if (found >= 0) return -1; // several: none is the one
        found = static_cast<int>(i);
    }
    if (found >= 0) HLV_LOG("MidiPortIo: '%s' not found, matched by base name -> port %d", wanted.c_str(), found);
    return found;
}

bool MidiPortIo::Open(Side& side, const std::string& name) {
    if (name.empty() && !side.created) return false; // nothing was ever open: no client is made
    platform::MidiEndpoint* endpoint = Endpoint(side);
    if (endpoint == nullptr) {
        HLV_LOG("MidiPortIo%s: open '%s' skipped (%s unavailable)", side.tag, name.c_str(), side.library);
        return false;
    }
    // An empty name with an existing endpoint closes the direction, and false reports it closed.
    if (name.empty()) {
        Close(side);
        return false;
    }
    // Returning early needs IsOpen to still find the port listed, so a port whose peer left is
    // closed and opened again below.
    if (side.name == name && IsOpen(side)) return true;
    // Any earlier port is closed before the lookup, so every failure path below leaves this
    // direction closed.
    Close(side);
    std::vector<std::string> names;
    const platform::MidiResult listed = endpoint->PortNames(names);
    // A failed listing counts as port not found.
    const int port = listed.ok ? FindPort(names, name) : -1;
    if (port < 0) {
        HLV_LOG("MidiPortIo%s: open '%s' FAILED (port not found)", side.tag, name.c_str());
        return false;
    }
    // Our own port gets a fixed name: the sound server shows it under our client, and naming
    // it after the peer would list it as a port of the peer's kind.
    const platform::MidiResult opened =
        endpoint->Open(static_cast<unsigned>(port), side.input ? kMks80InPortName : kMks80OutPortName);
    if (!opened.ok) {
        if (opened.error.empty()) {
            HLV_LOG("MidiPortIo%s: open '%s' FAILED (unknown exception)", side.tag, name.c_str());
        } else {
            HLV_LOG("MidiPortIo%s: open '%s' FAILED: %s (port busy? held by DAW/other app?)", side.tag, name.c_str(),
                    opened.error.c_str());
        }
        endpoint->Close();
        SetName(side, {});
        return false;
    }
    // When the port was matched by base name, the listed name differs from `name`, and it is what
    // InputName and OutputName report from now on.
    std::string reported = names[static_cast<std::size_t>(port)];
    SetName(side, reported.empty() ? name : reported);
    // A fresh opening may log one poll or send failure again.
    side.errorLogged = false;
    HLV_LOG("MidiPortIo%s: opened '%s' (port %d)", side.tag, name.c_str(), port);
    return true;
}

// The name is cleared before the library close, so readers see the direction closed even when that
// close fails.
void MidiPortIo::Close(Side& side) {
    const std::string was = side.name;
    SetName(side, {});
    // No library object means none was ever created, so there is nothing to release.
    platform::MidiEndpoint* endpoint = side.in ? static_cast<platform::MidiEndpoint*>(side.in.get()) : side.out.get();
    if (endpoint == nullptr) return;
    bool open = false;
    // A port whose peer left still holds our end of it: that is released too.
    if (was.empty() && (!endpoint->IsOpen(open).ok || !open)) return;
    // This is reached when a name was set, or when none was set but the library still reports the
    // port open.
    const platform::MidiResult closed = endpoint->Close();
    if (!closed.ok) {
        if (closed.error.empty()) {
            HLV_LOG("MidiPortIo%s: close '%s' FAILED (unknown exception, handle may leak!)", side.tag, was.c_str());
        } else {
            HLV_LOG("MidiPortIo%s: close '%s' FAILED: %s (handle may leak!)", side.tag, was.c_str(), closed.error.c_str());
        }
    } else if (!was.empty()) {
        HLV_LOG("MidiPortIo%s: closed '%s'", side.tag, was.c_str());
    }
}

// Unlike Open with an empty name, listing creates the library object. Our own ports are dropped,
// and a failed listing yields an empty list.
std::vector<std::string> MidiPortIo::List(Side& side) {
    std::vector<std::string> names;
    platform::MidiEndpoint* endpoint = Endpoint(side);
    if (endpoint == nullptr || !endpoint->PortNames(names).ok) return {};
    std::vector<std::string> shown;
    for (auto& n : names)
        if (!IsOwnMidiPort(n)) shown.push_back(std::move(n));
    return shown;
}

// Each call lists the ports, and Send calls this before every message.
bool MidiPortIo::IsOpen(Side& side) {
    platform::MidiEndpoint* endpoint = side.in ? static_cast<platform::MidiEndpoint*>(side.in.get()) : side.out.get();
    bool open = false;
    if (endpoint == nullptr || !endpoint->IsOpen(open).ok || !open || side.name.empty()) return false;
    // The library keeps a port "open" after its peer left the sound server; choosing that
    // port again must reconnect, so a missing peer counts as closed.
    std::vector<std::string> names;
    if (!endpoint->PortNames(names).ok) return false;
    // The stored name is compared exactly, so a port now listed under another name counts as
    // closed.
    for (const auto& n : names)
        if (n == side.name) return true;
    return false;
}

bool MidiPortIo::OpenInput(const std::string& name) { return Open(*mIn, name); }
bool MidiPortIo::OpenOutput(const std::string& name) { return Open(*mOut, name); }
void MidiPortIo::CloseInput() { Close(*mIn); }
void MidiPortIo::CloseOutput() { Close(*mOut); }
std::vector<std::string> MidiPortIo::ListInputs() { return List(*mIn); }
std::vector<std::string> MidiPortIo::ListOutputs() { return List(*mOut); }
bool MidiPortIo::IsInputOpen() { return IsOpen(*mIn); }
bool MidiPortIo::IsOutputOpen() { return IsOpen(*mOut); }

// A poll or send failure, logged once per opening of that direction.
void MidiPortIo::LogFailureOnce(Side& side, const char* what, const platform::MidiResult& result) {
    // The flag is set before logging, so only the first failure after each successful Open is
    // logged.
    if (side.errorLogged) return;
    side.errorLogged = true;
    if (result.error.empty()) {
        HLV_LOG("MidiPortIo%s: %s FAILED on '%s' (unknown exception, suppressed)", side.tag, what, side.name.c_str());
    } else {
        HLV_LOG("MidiPortIo%s: %s FAILED on '%s': %s (further errors suppressed)", side.tag, what, side.name.c_str(),
                result.error.c_str());
    }
}

bool MidiPortIo::Poll(std::vector<std::uint8_t>& message) {
    message.clear();
    // The name rather than IsOpen gates polling here, so unlike Send it polls a port whose peer
    // has left.
    if (!mIn->in || mIn->name.empty()) return false;
    const platform::MidiResult polled = mIn->in->Poll(message);
    if (polled.ok) return !message.empty();
    // This clears again whatever the failed call left, so false always comes with an empty
    // message.
    message.clear();
    LogFailureOnce(*mIn, "poll", polled);
    return false;
}

bool MidiPortIo::Send(const std::uint8_t* bytes, int length) {
    // Null data and non-positive lengths are rejected before the cast to size_t, so a negative
    // length never becomes a huge count.
    if (bytes == nullptr || length <= 0 || !mOut->out || !IsOpen(*mOut)) return false;
    const platform::MidiResult sent = mOut->out->Send(bytes, static_cast<std::size_t>(length));
    if (sent.ok) return true;
    LogFailureOnce(*mOut, "send", sent);
    return false;
}

std::string MidiPortIo::InputName() const {
    std::lock_guard<std::mutex> lock(mNameMutex);
    return mIn->name;
}

std::string MidiPortIo::OutputName() const {
    std::lock_guard<std::mutex> lock(mNameMutex);
    return mOut->name;
}

} // namespace hlv
