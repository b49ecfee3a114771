// Mks80Link: the instance's connection to an MKS-80. It owns the own port pair (MidiPortIo),
// answers the page's port choice, remembers the chosen names (state chunk; the standalone
// build's "standalone-midi.json") and reopens them in the idle tick, sorts every frame the unit
// sends (parameter changes to replay, handshake events for the dump machines, immediate
// ACK/ERR/RJC replies) and routes every outgoing frame. UI thread, except where noted.
#pragma once

#include "core/operation-status.h"
#include "core/thread-rings.h"
#include "midi/midi-port-io.h"
#include "midi/mks80-host-sysex.h"
#include "midi/standalone-midi.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

namespace hlv {

// Parameter changes the unit's messages carry, for one idle tick to replay: as many frames as
// one tick reads (64) of the largest message (a tone APR gives 52 changes: its two range bytes
// each carry range, knob and semitone). A full ring drops the rest and counts them.
inline constexpr std::size_t kMks80ReplayRingSize = 64 * 52;
using Mks80ReplayRing = kit::SpscQueue<kit::ParamChange, kMks80ReplayRingSize>;

inline constexpr int kMaxDirectPollsPerTick = 64;
inline constexpr int kMaxDropLogLines = 100;

// What the link needs of the plug-in object.
// The plug-ins' host SysEx output (Mks80HostSysexOutput) is the route's last branch.
class Mks80LinkHost : public Mks80HostSysexOutput {
public:
    virtual ~Mks80LinkHost() = default;
    // The port list (message tag 208) to the page.
    virtual void SendMidiPortListToPage(const nlohmann::json& list) = 0;
    // Every parameter's current value to the host (a port choice changes the saved state).
    virtual void ReportAllParamsToHost() = 0;
    // The standalone shell's MIDI output; false when the frame is longer than it takes.
    virtual bool SendSysExToAppOutput(const std::uint8_t* bytes, int size) = 0;
    // The MIDI-file dump send: armed (waiting for the unit's RQF), active (frames going out).
    virtual bool MidFileDumpArmed() const { return false; }
    virtual bool MidFileDumpActive() const { return false; }
    // The standalone shell's MIDI: its output reaches a port, and a port feeds its input.
    virtual bool AppMidiOutputConnected() const { return true; }
    virtual bool AppMidiInputConnected() const { return true; }
    // The host feeds this plug-in MIDI, and with it the unit's SysEx.
    virtual bool HostHasMidiInput() const { return true; }
};

// The port choice an instance carries over. Pending names (from a restored state or the
// standalone file) wait for the idle tick, which reopens them when a restore is pending; any
// thread may set them, under the link's mutex. The saved names (standalone build, UI thread)
// are the ones last chosen or restored, written to "standalone-midi.json".
struct MidiPortSelectionState {
    std::string mPendingMidiIn;
    std::string mPendingMidiOut;
    bool mPortRestorePending = false;
    std::string mSavedMidiIn;
    std::string mSavedMidiOut;
};

// Where frames to the unit go and where its frames come from: the own port, the standalone
// shell's MIDI, the host's MIDI, or nowhere.
enum class Mks80Route { kOwnPort, kShell, kHost, kNone };


struct Mks80LinkConfig {
    std::string clientName;              // our client on the sound server: the variant's name
    bool standalone = false;             // the standalone build keeps its names in a file
    std::filesystem::path settingsFolder; // where that file lives
};

class Mks80Link {
public:
    Mks80Link(Mks80LinkHost& host, Mks80LinkConfig config,
              std::shared_ptr<platform::MidiDevices> devices = nullptr);

    MidiPortIo& Ports() { return mPorts; }

    // ---- Port choice, list and persistence ---------------------------------------------
    // Message tag 209 with a payload {"direction": "in" | "out", "name"}.
    void SelectPort(std::string_view payload);
    // Message tag 208: the lists and open names; "openFailed" when both texts are given.
    void SendMidiPortList(const std::string& failedDirection = {}, const std::string& failedName = {});
    // Standalone build, at construction: the saved names wait for the first idle tick.
    void LoadStandaloneNames();
    // Idle step 2: reopens the pending names, when a restore is pending.
    void RestorePorts();
    // Names from a restored state chunk (any thread); the next idle tick opens them.
    void SetPendingPorts(std::string input, std::string output);
    // A shorter chunk without names: nothing pending any more.
    void ClearPendingPorts();
    // True (once) when a restore is pending, with both names copied out (any thread).
    bool TakePendingPortRestore(std::string& input, std::string& output);
    // The open ports' names for the state chunk (any thread).
    std::string OpenInputName() const { return mPorts.InputName(); }
    std::string OpenOutputName() const { return mPorts.OutputName(); }
    StandaloneMidiNames SavedNames() const { return {mSelection.mSavedMidiIn, mSelection.mSavedMidiOut}; }

    // ---- Incoming SysEx (mks80-receive.cpp) --------------------------------------------------
    // Idle step 3: at most 64 messages of the own input; those beginning with F0 are used.
    void DrainDirectMidiInput();
    // Idle step 4: the host's or shell's SysEx, used only while the own input is closed.
    void HostSysExFallback(HostSysExRing& ring);
    // One frame from the unit.
    void DirectSysEx(const std::uint8_t* bytes, int length);
    // Idle step 9: ACK/ERR/RJC frames along the SysEx route.
    void SendHandshakeReplies();
    bool PushSysExEvent(const SysExEventRecord& record) { return mSysExEventQueue.Push(record); }
    bool PushHandshakeReply(const HandshakeReply& reply) { return mHandshakeReplyQueue.Push(reply); }

    // ---- Outgoing -------------------------------------------------------------------------------
    // The SysEx route: the own output port when it is open; otherwise the standalone shell's
    // MIDI output, or in plug-ins the host's SysEx output (frames under 512 bytes; longer ones
    // are dropped with a log line). True when the frame was sent or queued.
    bool SendMks80Sysex(const std::uint8_t* bytes, int size);
    Mks80Route SendRoute();
    Mks80Route ReceiveRoute();
    // Why a transfer that needs the output and/or the input cannot run (kMks80NoOutput,
    // kMks80NoInput, kMks80NoPorts); empty when the routes it needs exist.
    std::string RouteGap(bool needsOutput, bool needsInput);
    // Idle tick: logs the frames the host branch lost or held back since the last report.
    void ReportHostLosses() { mHostSysex.ReportLosses(); }
    const Mks80HostSysex& HostSysex() const { return mHostSysex; }

    Mks80ReplayRing& ParamChangeQueue() { return mParamChangeQueue; }
    SysExEventRing& SysExEventQueue() { return mSysExEventQueue; }
    HandshakeReplyRing& HandshakeReplyQueue() { return mHandshakeReplyQueue; }

private:
    void SaveStandaloneNames();
    // The route while the own port of that direction is closed.
    Mks80Route FallbackSendRoute() const;
    Mks80Route FallbackReceiveRoute() const;
    bool DropLogAllowed();

    Mks80LinkHost& mHost;
    Mks80HostSysex mHostSysex{mHost}; // UI thread
    Mks80LinkConfig mConfig;
    MidiPortIo mPorts;

    mutable std::mutex mPendingMutex; // hosts restore state on any thread: guards the pending part
    MidiPortSelectionState mSelection;

    Mks80ReplayRing mParamChangeQueue;      // DirectSysEx -> idle step 5
    SysExEventRing mSysExEventQueue;        // DirectSysEx -> the dump machines
    HandshakeReplyRing mHandshakeReplyQueue; // DirectSysEx and the dump machines -> step 9
    bool mFirstIprAprLogged = false;
    bool mFirstHostSysExLogged = false;
    int mDropLogCount = 0;
    std::vector<std::uint8_t> mPollBuffer; // reused by the direct drain
};

} // namespace hlv
