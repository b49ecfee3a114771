// Where an outgoing MKS-80 frame goes: the program's own MKS-80 output port when it is open;
// otherwise the standalone application's MIDI output; otherwise, in a plug-in, the host's
// SysEx output at the next block for frames under 512 bytes. A plug-in the host gives no MIDI
// output (the effect variant) counts such frames instead. Frames that cannot go anywhere are
// counted and reported in the log by the idle tick. UI thread only.
#pragma once

#include "kit/midi.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hlv {

// The outputs a frame can take; the plug-in object provides them.
class Mks80SysexOutputs {
public:
    virtual ~Mks80SysexOutputs() = default;
    // The program's own MKS-80 output port.
    virtual bool OwnPortOpen() const = 0;
    virtual void SendToOwnPort(const std::uint8_t* bytes, std::size_t size) = 0;
    // The standalone application: its MIDI output takes every frame.
    virtual bool IsStandaloneOutput() const = 0;
    virtual void SendToAppOutput(const std::uint8_t* bytes, std::size_t size) = 0;
    // A plug-in whose host takes MIDI from it, and the queue to the next block (false when full).
    virtual bool HostHasMidiOutput() const = 0;
    virtual bool QueueForHost(const kit::SysExFrame& frame) = 0;
};

enum class Mks80Route { kNothing, kOwnPort, kAppOutput, kHost, kHostQueueFull, kOversized, kNoHostOutput };

class Mks80SysexRoute {
public:
    static constexpr int kLargestHostFrame = 511; // the host path carries frames under 512 bytes

    explicit Mks80SysexRoute(Mks80SysexOutputs& outputs) : mOutputs(outputs) {}

    // Nothing for absent bytes or a size of 0 or less.
    Mks80Route Send(const std::uint8_t* bytes, int size);
    // bytes[offset, offset + size) when that lies inside the vector, else nothing.
    Mks80Route SendSlice(const std::vector<std::uint8_t>& bytes, std::size_t offset, int size);

    // Frames lost because the queue to the host was full (the host stopped processing), and
    // frames not sent because the host takes no MIDI from this plug-in.
    std::uint64_t HostQueueDrops() const { return mHostQueueDrops; }
    std::uint64_t NoOutputFrames() const { return mNoOutputFrames; }
    // Logs what was lost or held back since the last report (one line per kind, at most).
    void ReportLosses();

private:
    Mks80SysexOutputs& mOutputs;
    std::uint64_t mHostQueueDrops = 0;
    std::uint64_t mNoOutputFrames = 0;
    std::uint64_t mReportedQueueDrops = 0;
    std::uint64_t mReportedNoOutput = 0;
};

} // namespace hlv
