// Mks80Link: port choice, port list, persistence, restore and the outgoing route; see
// mks80-link.h. Incoming frames are in mks80-receive.cpp.
#include "midi/mks80-link.h"

#include "core/files.h"
#include "core/logger.h"

namespace hlv {

Mks80Link::Mks80Link(Mks80LinkHost& host, Mks80LinkConfig config, std::shared_ptr<platform::MidiDevices> devices)
    : mHost(host), mConfig(std::move(config)), mPorts(mConfig.clientName, std::move(devices)) {
    mPollBuffer.reserve(1024);
}

void Mks80Link::SelectPort(std::string_view payload) {
    const auto json = nlohmann::json::parse(payload, nullptr, false);
    std::string failedDirection, failedName;
    if (json.is_object()) {
        const std::string direction = JsonStringMember(json, "direction", "");
        const std::string name = JsonStringMember(json, "name", "");
        const bool in = direction == "in";
        if (in || direction == "out") {
            bool open = false;
            if (name.empty()) {
                in ? mPorts.CloseInput() : mPorts.CloseOutput();
            } else {
                open = in ? mPorts.OpenInput(name) : mPorts.OpenOutput(name);
            }
            HLV_LOG("MidiPortSelect%s: '%s' -> open=%d", in ? "[in]" : "[out]", name.c_str(), open ? 1 : 0);
            if (!name.empty() && !open) {
                failedDirection = direction;
                failedName = name;
            }
            // The choice is kept even when the port did not open, so the next start tries it.
            (in ? mSelection.mSavedMidiIn : mSelection.mSavedMidiOut) = name;
        }
    }
    SendMidiPortList(failedDirection, failedName);
    if (mConfig.standalone) SaveStandaloneNames();
    mHost.ReportAllParamsToHost();
}

void Mks80Link::SendMidiPortList(const std::string& failedDirection, const std::string& failedName) {
    nlohmann::json list{{"inputs", mPorts.ListInputs()},
                        {"outputs", mPorts.ListOutputs()},
                        {"selectedIn", mPorts.IsInputOpen() ? mPorts.InputName() : std::string()},
                        {"selectedOut", mPorts.IsOutputOpen() ? mPorts.OutputName() : std::string()}};
    // Whether frames still travel while no own port is chosen: the page tells the user before
    // it starts a transfer that could not reach the unit.
    list["fallbackOut"] = FallbackSendRoute() != Mks80Route::kNone;
    list["fallbackIn"] = FallbackReceiveRoute() != Mks80Route::kNone;
    if (!failedDirection.empty() && !failedName.empty()) {
        list["openFailed"] = {{"direction", failedDirection}, {"name", failedName}};
    }
    mHost.SendMidiPortListToPage(list);
}

void Mks80Link::LoadStandaloneNames() {
    const auto path = mConfig.settingsFolder / kStandaloneMidiFileName;
    StandaloneMidiNames names;
    bool exists = false;
    std::string error;
    if (!LoadStandaloneMidi(path, names, exists, error)) {
        if (exists) HLV_LOG("StandaloneMidi: load failed/invalid (%s)", error.c_str());
        return;
    }
    mSelection.mSavedMidiIn = names.in;
    mSelection.mSavedMidiOut = names.out;
    if (names.in.empty() && names.out.empty()) return;
    SetPendingPorts(names.in, names.out);
    HLV_LOG("StandaloneMidi: restore pending in='%s' out='%s'", names.in.c_str(), names.out.c_str());
}

void Mks80Link::SaveStandaloneNames() {
    std::string error;
    if (!SaveStandaloneMidi(mConfig.settingsFolder / kStandaloneMidiFileName, SavedNames(), error)) {
        HLV_LOG("StandaloneMidi: save failed (%s)", error.c_str());
    }
}

void Mks80Link::SetPendingPorts(std::string input, std::string output) {
    std::lock_guard<std::mutex> lock(mPendingMutex);
    mSelection.mPendingMidiIn = std::move(input);
    mSelection.mPendingMidiOut = std::move(output);
    mSelection.mPortRestorePending = true;
}

void Mks80Link::ClearPendingPorts() {
    std::lock_guard<std::mutex> lock(mPendingMutex);
    mSelection.mPendingMidiIn.clear();
    mSelection.mPendingMidiOut.clear();
    mSelection.mPortRestorePending = false;
}

bool Mks80Link::TakePendingPortRestore(std::string& input, std::string& output) {
    std::lock_guard<std::mutex> lock(mPendingMutex);
    if (!mSelection.mPortRestorePending) return false;
    mSelection.mPortRestorePending = false;
    input = mSelection.mPendingMidiIn;
    output = mSelection.mPendingMidiOut;
    return true;
}

void Mks80Link::RestorePorts() {
    std::string in, out;
    if (!TakePendingPortRestore(in, out)) return;
    const bool inOpen = in.empty() ? (mPorts.CloseInput(), false) : mPorts.OpenInput(in);
    const bool outOpen = out.empty() ? (mPorts.CloseOutput(), false) : mPorts.OpenOutput(out);
    HLV_LOG("MidiPortRestore: in='%s' -> open=%d, out='%s' -> open=%d", in.c_str(), inOpen ? 1 : 0, out.c_str(),
            outOpen ? 1 : 0);
    if (mConfig.standalone) {
        // A port found by its base name is saved under the name it has now.
        bool changed = false;
        if (inOpen && mPorts.InputName() != mSelection.mSavedMidiIn) {
            mSelection.mSavedMidiIn = mPorts.InputName();
            changed = true;
        }
        if (outOpen && mPorts.OutputName() != mSelection.mSavedMidiOut) {
            mSelection.mSavedMidiOut = mPorts.OutputName();
            changed = true;
        }
        if (changed) SaveStandaloneNames();
    }
    SendMidiPortList();
}

Mks80Route Mks80Link::FallbackSendRoute() const {
    if (mConfig.standalone) return mHost.AppMidiOutputConnected() ? Mks80Route::kShell : Mks80Route::kNone;
    return mHost.HostHasMidiOutput() ? Mks80Route::kHost : Mks80Route::kNone;
}

Mks80Route Mks80Link::FallbackReceiveRoute() const {
    if (mConfig.standalone) return mHost.AppMidiInputConnected() ? Mks80Route::kShell : Mks80Route::kNone;
    return mHost.HostHasMidiInput() ? Mks80Route::kHost : Mks80Route::kNone;
}

Mks80Route Mks80Link::SendRoute() {
    return mPorts.IsOutputOpen() ? Mks80Route::kOwnPort : FallbackSendRoute();
}

Mks80Route Mks80Link::ReceiveRoute() {
    return mPorts.IsInputOpen() ? Mks80Route::kOwnPort : FallbackReceiveRoute();
}

std::string Mks80Link::RouteGap(bool needsOutput, bool needsInput) {
    const bool noOutput = needsOutput && SendRoute() == Mks80Route::kNone;
    const bool noInput = needsInput && ReceiveRoute() == Mks80Route::kNone;
    if (noOutput && noInput) return kMks80NoPorts;
    if (noOutput) return kMks80NoOutput;
    if (noInput) return kMks80NoInput;
    return {};
}

bool Mks80Link::SendMks80Sysex(const std::uint8_t* bytes, int size) {
    if (bytes == nullptr || size <= 0) return false;
    if (mPorts.IsOutputOpen()) return mPorts.Send(bytes, size);
    if (mConfig.standalone) return mHost.SendSysExToAppOutput(bytes, size);
    return mHostSysex.Send(bytes, static_cast<std::size_t>(size)) == Mks80HostSend::kQueued;
}

} // namespace hlv
