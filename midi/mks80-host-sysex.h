// The host branch of SendMks80Sysex: in a plug-in whose own MKS-80 port is closed, a frame
// under 512 bytes goes into the queue that the wrapper empties into the host's MIDI output at
// the next block. A plug-in the host gives no MIDI output (the effect variant) counts such frames
// instead, and so does a full queue (the host stopped processing); the idle tick reports both.
// UI thread only.
#pragma once

#include "kit/midi.h"

#include <cstddef>
#include <cstdint>

namespace hlv {

// The host side the branch needs; the plug-in object provides it.
class Mks80HostSysexOutput {
public:
    virtual ~Mks80HostSysexOutput() = default;
    // The host takes MIDI from this plug-in, and the queue to its next block (false when full).
    virtual bool HostHasMidiOutput() const = 0;
    virtual bool QueueForHost(const kit::SysExFrame& frame) = 0;
};

enum class Mks80HostSend { kQueued, kQueueFull, kOversized, kNoHostOutput };

class Mks80HostSysex {
public:
    static constexpr std::size_t kLargestHostFrame = 511; // the host path carries frames under 512 bytes

    explicit Mks80HostSysex(Mks80HostSysexOutput& output) : mOutput(output) {}

    // bytes is non-null and size at least 1 (the route checks).
    Mks80HostSend Send(const std::uint8_t* bytes, std::size_t size);

    // Frames lost because the queue to the host was full, and frames not sent because the host
    // takes no MIDI from this plug-in.
    std::uint64_t QueueDrops() const { return mQueueDrops; }
    std::uint64_t NoOutputFrames() const { return mNoOutputFrames; }
    // Logs what was lost or held back since the last report (one line per kind, at most).
    void ReportLosses();

private:
    Mks80HostSysexOutput& mOutput;
    std::uint64_t mQueueDrops = 0;
    std::uint64_t mNoOutputFrames = 0;
    std::uint64_t mReportedQueueDrops = 0;
    std::uint64_t mReportedNoOutput = 0;
};

} // namespace hlv
