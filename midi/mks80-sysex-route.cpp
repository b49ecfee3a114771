// Mks80SysexRoute; see mks80-sysex-route.h.
#include "midi/mks80-sysex-route.h"

#include "core/logger.h"

namespace hlv {

Mks80Route Mks80SysexRoute::Send(const std::uint8_t* bytes, int size) {
    if (bytes == nullptr || size <= 0) return Mks80Route::kNothing;
    const auto n = static_cast<std::size_t>(size);
    if (mOutputs.OwnPortOpen()) {
        mOutputs.SendToOwnPort(bytes, n);
        return Mks80Route::kOwnPort;
    }
    if (mOutputs.IsStandaloneOutput()) {
        mOutputs.SendToAppOutput(bytes, n);
        return Mks80Route::kAppOutput;
    }
    if (size > kLargestHostFrame) {
        HLV_LOG("SendMks80Sysex: host fallback dropped oversized frame (%d bytes)", size);
        return Mks80Route::kOversized;
    }
    if (!mOutputs.HostHasMidiOutput()) {
        ++mNoOutputFrames;
        return Mks80Route::kNoHostOutput;
    }
    kit::SysExFrame frame;
    frame.Assign(bytes, n);
    if (!mOutputs.QueueForHost(frame)) {
        ++mHostQueueDrops;
        return Mks80Route::kHostQueueFull;
    }
    return Mks80Route::kHost;
}

Mks80Route Mks80SysexRoute::SendSlice(const std::vector<std::uint8_t>& bytes, std::size_t offset, int size) {
    if (size <= 0 || offset > bytes.size() || static_cast<std::size_t>(size) > bytes.size() - offset)
        return Mks80Route::kNothing;
    return Send(bytes.data() + offset, size);
}

void Mks80SysexRoute::ReportLosses() {
    if (mHostQueueDrops != mReportedQueueDrops) {
        HLV_LOG("SendMks80Sysex: %llu frame(s) lost, the host is not taking blocks (%llu lost in all)",
                static_cast<unsigned long long>(mHostQueueDrops - mReportedQueueDrops),
                static_cast<unsigned long long>(mHostQueueDrops));
        mReportedQueueDrops = mHostQueueDrops;
    }
    if (mNoOutputFrames != mReportedNoOutput) {
        HLV_LOG("SendMks80Sysex: %llu frame(s) not sent, the host takes no MIDI from this plug-in (%llu in all)",
                static_cast<unsigned long long>(mNoOutputFrames - mReportedNoOutput),
                static_cast<unsigned long long>(mNoOutputFrames));
        mReportedNoOutput = mNoOutputFrames;
    }
}

} // namespace hlv
