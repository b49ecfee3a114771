// AppHost's MIDI: the primary input and output, merged inputs and the shared input callback,
// on the platform's MIDI device layer (whose calls never throw; a failure is logged and the
// step skipped). On JACK the ports belong to the process's one JACK client.
#include "app/app-host.h"

#include "core/logger.h"
#include "midi/midi-port-io.h"
#include "midi/midi-port-names.h"
#include "midi/mks80-link.h"
#include "midi/standalone-midi.h"

#include <algorithm>
#include <mutex>

namespace hlv {

namespace {

// Our own ports on the sound server (others connect to the primary input's port).
constexpr const char* kInputPortName = "MIDI In";
constexpr const char* kOutputPortName = "MIDI Out";
constexpr unsigned kMidiQueueLimit = 100;
constexpr std::size_t kMaxSysExBytes = 512;

std::mutex& MidiCallbackMutex() {
    static std::mutex mutex; // one for every input of the process
    return mutex;
}

void AppMidiInputCallback(const std::uint8_t* bytes, std::size_t size, void* user) {
    static_cast<AppHost*>(user)->HandleMidiInputBytes(bytes, size);
}

const char* Text(const platform::MidiResult& r) {
    return r.error.empty() ? "unknown exception" : r.error.c_str();
}

// Every port name of that side, or the names read before the library failed (logged).
std::vector<std::string> PortNames(platform::MidiEndpoint& endpoint, const char* who) {
    std::vector<std::string> names;
    const platform::MidiResult listed = endpoint.PortNames(names);
    if (!listed.ok) HLV_LOG("%s: enumeration FAILED: %s", who, Text(listed));
    return names;
}

} // namespace

void AppHost::HandleMidiInputBytes(const unsigned char* bytes, std::size_t size) {
    std::lock_guard<std::mutex> lock(MidiCallbackMutex());
    if (size == 0 || mClosing.load()) return;
    if (size <= 3) {
        kit::MidiMsg msg;
        msg.status = bytes[0];
        msg.data1 = size > 1 ? bytes[1] : 0;
        msg.data2 = size > 2 ? bytes[2] : 0;
        const int channel = mMidiInChannel.load(std::memory_order_relaxed);
        if (channel > 0 && msg.status >= 0x80 && msg.status < 0xF0 && msg.Channel() != channel - 1) return;
        mMidiQueue.Push(msg);
    } else if (size <= kMaxSysExBytes) {
        kit::SysExFrame frame;
        frame.Assign(bytes, size);
        mSysExQueue.Push(frame);
    }
}

void AppHost::ApplyMidiChannels() {
    mMidiInChannel.store(mSettings.midiInChannel, std::memory_order_relaxed);
    mMidiOutChannel.store(mSettings.midiOutChannel, std::memory_order_relaxed);
}

std::unique_ptr<platform::MidiInput> AppHost::MakeInput(std::string& error) {
    platform::MidiInputOptions options;
    options.queueLimit = kMidiQueueLimit;
    options.keepSensing = true; // timing clock is dropped, active sensing kept
    return mMidiDevices->CreateInput(mIdentity.clientName + kAppInputClientSuffix, options, error);
}

bool AppHost::InitMidi() {
    if (mNoIo) return true;
    // JACK when its server runs (SysEx arrives whole there); otherwise the ALSA sequencer.
    if (!mMidiDevices) mMidiDevices = DefaultMidiDevices(mIdentity.clientName);
    bool ok = true;
    std::string error;
    mMidiIn = MakeInput(error);
    if (!mMidiIn) {
        HLV_LOG("InitMidi: RtMidiIn creation FAILED: %s", error.empty() ? "unknown exception" : error.c_str());
        ok = false;
    } else {
        mMidiIn->SetCallback(&AppMidiInputCallback, this);
        // On JACK the primary input offers a port of its own that keyboards and sequencers
        // connect to ("virtual input").
        if (mMidiDevices->Api() == platform::MidiApi::kJack) {
            const platform::MidiResult opened = mMidiIn->OpenVirtual(kInputPortName);
            mMidiInOpen = opened.ok;
            if (!opened.ok) HLV_LOG("InitMidi: virtual input FAILED: %s", Text(opened));
        }
    }
    error.clear();
    mMidiOut = mMidiDevices->CreateOutput(mIdentity.clientName + kAppOutputClientSuffix, error);
    if (!mMidiOut) {
        HLV_LOG("InitMidi: RtMidiOut creation FAILED: %s", error.empty() ? "unknown exception" : error.c_str());
        ok = false;
    }
    if (ok) HLV_LOG("InitMidi: OK");
    return ok;
}

bool AppHost::MidiInputAlive() const {
    bool open = false;
    return mMidiIn && mMidiIn->IsOpen(open).ok && open;
}

void AppHost::FollowAudioWithMidi() {
    if (mNoIo || !mMidiFollowsAudio) return;
    auto devices = RechooseDefaultMidiDevices(mIdentity.clientName);
    const bool apiChanged = devices != mMidiDevices;
    // On JACK the primary input's own port is always open: closed, it went with its server.
    const bool jackLost = devices->Api() == platform::MidiApi::kJack && !MidiInputAlive();
    if (!apiChanged && !jackLost) return;
    if (apiChanged) {
        HLV_LOG("InitMidi: MIDI API chosen: %s (was %s)", platform::MidiApiName(devices->Api()),
                mMidiDevices ? platform::MidiApiName(mMidiDevices->Api()) : "none");
    }
    mMidiDevices = std::move(devices);
    ReopenMidi();
}

void AppHost::CloseMidi() {
    CloseMergedMIDIInputs();
    if (mMidiIn) mMidiIn->CancelCallback();
    mMidiIn.reset();
    mMidiInOpen = false;
    if (mMidiOut) mMidiOut->Close();
    mMidiOut.reset();
    mMidiOutName.clear();
    mInputChoices.clear();
    mOutputChoices.clear();
}

void AppHost::ReopenMidi() {
    CloseMidi();
    InitMidi();
    ProbeMidiIO();
    SelectMIDIDevice(true, mSettings.midiIn);
    SelectMIDIDevice(false, mSettings.midiOut);
    // The MKS-80 link's ports move to the same devices and reopen at the next idle tick, as at
    // start.
    Mks80Link& link = mPlugin->Link();
    link.Ports().UseDevices(mMidiDevices);
    const StandaloneMidiNames saved = link.SavedNames();
    if (!saved.in.empty() || !saved.out.empty()) link.SetPendingPorts(saved.in, saved.out);
    ++mDeviceChanges;
}

void AppHost::ProbeMidiIO() {
    if (!mMidiIn || !mMidiOut) {
        HLV_LOG("ProbeMidiIO: skipped (midi in=%d out=%d)", mMidiIn ? 1 : 0, mMidiOut ? 1 : 0);
        return;
    }
    mInputChoices = {kMidiOff, kMidiAllInputs};
    mOutputChoices = {kMidiOff};
    const auto list = [](platform::MidiEndpoint& midi, const char* dir, std::vector<std::string>& choices) {
        std::vector<std::string> names;
        const platform::MidiResult listed = midi.PortNames(names);
        if (!listed.ok) HLV_LOG("ProbeMidiIO: %s getPortName failed: %s", dir, Text(listed));
        for (std::size_t i = 0; i < names.size(); ++i) {
            // This program's own ports (any instance, either variant) would make a loop.
            if (IsOwnMidiPort(names[i])) continue;
            HLV_LOG("ProbeMidiIO: %s[%d] = '%s'", dir, static_cast<int>(i), names[i].c_str());
            choices.push_back(names[i]);
        }
    };
    list(*mMidiIn, "in", mInputChoices);
    list(*mMidiOut, "out", mOutputChoices);
}

int AppHost::GetMIDIPortNumber(bool input, const std::string& name) {
    if (name == kMidiOff) return 0;
    platform::MidiEndpoint* midi = input ? static_cast<platform::MidiEndpoint*>(mMidiIn.get()) : mMidiOut.get();
    if (midi == nullptr) return -1;
    std::vector<std::string> names;
    const platform::MidiResult listed = midi->PortNames(names);
    if (!listed.ok) {
        HLV_LOG("GetMIDIPortNumber[%s]: exception '%s' while resolving '%s'", input ? "in" : "out", Text(listed),
                name.c_str());
        return -1;
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name && !IsOwnMidiPort(name)) return static_cast<int>(i) + 1;
    }
    return -1;
}

bool AppHost::SelectMIDIDevice(bool input, const std::string& name) {
    if (input) {
        if (name == kMidiAllInputs) return SelectAllMIDIInputs();
        if (name.find('\t') != std::string::npos) {
            std::vector<std::string> opened;
            SelectMIDIInputs(SplitMidiInputNames(name), opened);
            return !opened.empty();
        }
        if (!name.empty() && name != kMidiOff) {
            std::vector<std::string> opened;
            SelectMIDIInputs({name}, opened);
            return !opened.empty();
        }
        CloseMergedMIDIInputs();
        HLV_LOG("SelectMIDIDevice[%s]: name='%s' -> port=%d", "in", name.c_str(), GetMIDIPortNumber(true, name));
        return true;
    }

    // A saved output that is absent now stays the user's choice (it may be plugged in later);
    // nothing is opened for it.
    const int port = GetMIDIPortNumber(false, name);
    HLV_LOG("SelectMIDIDevice[%s]: name='%s' -> port=%d", "out", name.c_str(), port);
    if (!mMidiOut) return false;
    mMidiOut->Close();
    mMidiOutName.clear();
    if (port <= 0) return port >= 0;
    // Ports on the sound server are shared: opening the MKS-80 link's port as well would send
    // the shell's MIDI to the unit. It counts as in use.
    if (name == AppMidiOutPortName()) {
        HLV_LOG("SelectMIDIDevice[out]: '%s' is in use by the MKS-80 connection \xE2\x80\x94 falling back to off",
                name.c_str());
        mSettings.midiOut = kMidiOff;
        return false;
    }
    const platform::MidiResult opened = mMidiOut->Open(static_cast<unsigned>(port - 1), kOutputPortName);
    if (opened.ok) {
        mMidiOutName = name;
        HLV_LOG("SelectMIDIDevice[out]: opened '%s' (port %d)", name.c_str(), port - 1);
        return true;
    }
    if (opened.error.empty()) {
        HLV_LOG("SelectMIDIDevice[out]: FAILED to open '%s' (unknown exception) \xE2\x80\x94 falling back to off",
                name.c_str());
    } else {
        HLV_LOG("SelectMIDIDevice[out]: FAILED to open '%s': %s \xE2\x80\x94 falling back to off", name.c_str(),
                opened.error.c_str());
    }
    mSettings.midiOut = kMidiOff;
    return false;
}

void AppHost::SelectMIDIInputs(const std::vector<std::string>& names, std::vector<std::string>& opened) {
    opened.clear();
    if (!mMidiIn) return;
    const auto wanted = [&names](const std::string& n) {
        return std::find(names.begin(), names.end(), n) != names.end();
    };
    for (auto it = mMergedInputs.begin(); it != mMergedInputs.end();) {
        if (wanted((*it)->name)) {
            ++it;
            continue;
        }
        (*it)->input->CancelCallback();
        if (!(*it)->input->Close().ok) HLV_LOG("SelectMIDIInputs: close '%s' FAILED (ignored)", (*it)->name.c_str());
        HLV_LOG("SelectMIDIInputs: closed '%s'", (*it)->name.c_str());
        it = mMergedInputs.erase(it);
    }
    const std::string mks80Input = AppMidiInPortName();
    for (const auto& name : names) {
        if (name == kMidiVirtualInput) continue;
        const bool merged = std::any_of(mMergedInputs.begin(), mMergedInputs.end(),
                                        [&name](const auto& m) { return m->name == name; });
        if (merged) {
            opened.push_back(name);
            continue;
        }
        // Ports on the sound server are shared, so the MKS-80 link's port would open a second
        // time without complaint and feed the unit's SysEx into the instrument: it is in use.
        if (!mks80Input.empty() && name == mks80Input) {
            HLV_LOG("SelectMIDIInputs: '%s' is in use by the MKS-80 connection (skipped)", name.c_str());
            continue;
        }
        std::string error;
        auto input = MakeInput(error);
        if (!input) {
            HLV_LOG("SelectMIDIInputs: '%s' FAILED: %s (skipped)", name.c_str(),
                    error.empty() ? "unknown exception" : error.c_str());
            continue;
        }
        const auto ports = PortNames(*input, "SelectMIDIInputs");
        const auto at = std::find(ports.begin(), ports.end(), name);
        if (at == ports.end() || IsOwnMidiPort(name)) {
            HLV_LOG("SelectMIDIInputs: '%s' not found (skipped)", name.c_str());
            continue;
        }
        const int port = static_cast<int>(at - ports.begin());
        input->SetCallback(&AppMidiInputCallback, this);
        const platform::MidiResult r = input->Open(static_cast<unsigned>(port), kInputPortName);
        if (!r.ok) {
            if (r.error.empty()) {
                HLV_LOG("SelectMIDIInputs: '%s' FAILED (unknown exception, skipped)", name.c_str());
            } else {
                HLV_LOG("SelectMIDIInputs: '%s' FAILED: %s (skipped)", name.c_str(), r.error.c_str());
            }
            continue;
        }
        mMergedInputs.push_back(std::make_unique<MergedInput>(MergedInput{name, std::move(input)}));
        opened.push_back(name);
        HLV_LOG("SelectMIDIInputs: opened '%s' (port %d)", name.c_str(), port);
    }
    HLV_LOG("SelectMIDIInputs: %d/%d ports open",
            static_cast<int>(mMergedInputs.size()) + (mMidiInOpen ? 1 : 0), static_cast<int>(names.size()));
}

void AppHost::OnMidiInputChecksChanged(const std::vector<std::string>& checked, std::vector<std::string>& opened) {
    SelectMIDIInputs(checked, opened);
    mSettings.midiIn = JoinMidiInputNames(opened);
    SaveSettings();
}

bool AppHost::SelectAllMIDIInputs() {
    if (!mMidiIn) return false;
    std::vector<std::string> names;
    for (auto& name : PortNames(*mMidiIn, "SelectAllMIDIInputs")) {
        if (!IsOwnMidiPort(name)) names.push_back(std::move(name));
    }
    std::vector<std::string> opened;
    SelectMIDIInputs(names, opened);
    // Ports that exist but none opened: the choice stays saved for the next start, but is
    // reported (a port held by another program now may be free later).
    return names.empty() || !opened.empty();
}

void AppHost::CloseMergedMIDIInputs() {
    const int count = static_cast<int>(mMergedInputs.size());
    for (auto& m : mMergedInputs) {
        m->input->CancelCallback();
        if (!m->input->Close().ok) HLV_LOG("CloseMergedMIDIInputs: close '%s' FAILED (ignored)", m->name.c_str());
    }
    if (count > 0) HLV_LOG("CloseMergedMIDIInputs: closed %d merged inputs", count);
    mMergedInputs.clear();
}

std::vector<std::string> AppHost::MergedInputNames() const {
    std::vector<std::string> names;
    for (const auto& m : mMergedInputs)
        names.push_back(m->name);
    return names;
}

void AppHost::SendMidiBytes(const unsigned char* bytes, std::size_t size) {
    if (!mMidiOut || size == 0) return;
    bool open = false;
    if (!mMidiOut->IsOpen(open).ok || !open) return;
    const platform::MidiResult sent = mMidiOut->Send(bytes, size);
    if (!sent.ok) HLV_LOG("SendMidi: %s", Text(sent));
}

void AppHost::SendMidi(const kit::MidiMsg& msg) {
    kit::MidiMsg out = msg;
    const int channel = mMidiOutChannel.load(std::memory_order_relaxed);
    if (channel > 0 && out.status >= 0x80 && out.status < 0xF0) {
        out.status = static_cast<std::uint8_t>((out.status & 0xF0) | (channel - 1));
    }
    if (std::this_thread::get_id() != mUiThread) {
        mMidiOutQueue.Push(out); // audio thread: sent by the UI thread's next flush
        return;
    }
    const unsigned char bytes[3] = {out.status, out.data1, out.data2};
    const std::size_t size = out.status >= 0xC0 && out.status < 0xE0 ? 2 : 3;
    SendMidiBytes(bytes, size);
}

void AppHost::SendSysEx(const kit::SysExFrame& frame) {
    if (std::this_thread::get_id() != mUiThread) {
        mSysExOutQueue.Push(frame);
        return;
    }
    const auto size = static_cast<std::size_t>(std::clamp<std::int32_t>(frame.size, 0, kit::kSysExBytes));
    SendMidiBytes(frame.data.data(), size);
}

bool AppHost::MidiOutputConnected() const {
    bool open = false;
    return mMidiOut && mMidiOut->IsOpen(open).ok && open;
}

std::string AppHost::OpenMidiOutputName() const {
    return MidiOutputConnected() ? mMidiOutName : std::string();
}

bool AppHost::MidiInputConnected() const {
    return (mMidiIn && mMidiInOpen) || !mMergedInputs.empty();
}

void AppHost::FlushMidiOutput() {
    kit::MidiMsg msg;
    while (mMidiOutQueue.Pop(msg)) {
        const unsigned char bytes[3] = {msg.status, msg.data1, msg.data2};
        SendMidiBytes(bytes, msg.status >= 0xC0 && msg.status < 0xE0 ? 2 : 3);
    }
    kit::SysExFrame frame;
    while (mSysExOutQueue.Pop(frame)) {
        SendMidiBytes(frame.data.data(),
                      static_cast<std::size_t>(std::clamp<std::int32_t>(frame.size, 0, kit::kSysExBytes)));
    }
}

} // namespace hlv
