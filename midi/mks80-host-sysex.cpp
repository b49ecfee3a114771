// Mks80HostSysex; see mks80-host-sysex.h.
#include "midi/mks80-host-sysex.h"

#include "core/logger.h"

namespace hlv {

Mks80HostSend Mks80HostSysex::Send(const std::uint8_t* bytes, std::size_t size) {
    if (size > kLargestHostFrame) {
        HLV_LOG("SendMks80Sysex: host fallback dropped oversized frame (%zu bytes)", size);
        return Mks80HostSend::kOversized;
    }
    if (!mOutput.HostHasMidiOutput()) {
        ++mNoOutputFrames;
        return Mks80HostSend::kNoHostOutput;
    }
    kit::SysExFrame frame;
    frame.Assign(bytes, size);
    if (!mOutput.QueueForHost(frame)) {
        ++mQueueDrops;
        return Mks80HostSend::kQueueFull;
    }
    return Mks80HostSend::kQueued;
}

void Mks80HostSysex::ReportLosses() {
    if (mQueueDrops != mReportedQueueDrops) {
        HLV_LOG("SendMks80Sysex: %llu frame(s) lost, the host is not taking blocks (%llu lost in all)",
                static_cast<unsigned long long>(mQueueDrops - mReportedQueueDrops),
                static_cast<unsigned long long>(mQueueDrops));
        mReportedQueueDrops = mQueueDrops;
    }
    if (mNoOutputFrames != mReportedNoOutput) {
        HLV_LOG(
            "SendMks80Sysex: %llu frame(s) not sent, the host takes no MIDI from this plug-in (%llu in all)",
            static_cast<unsigned long long>(mNoOutputFrames - mReportedNoOutput),
            static_cast<unsigned long long>(mNoOutputFrames));
        mReportedNoOutput = mNoOutputFrames;
    }
}

} // namespace hlv
