// Mks80SysexRoute; see mks80-sysex-route.h.
#include "midi/mks80-sysex-route.h"

namespace hlv {

// Tries the outputs in a fixed order and reports which one took the frame: the own port whenever
// it is open, then the standalone output, and only then the host branch, whose four results map
// one to one onto Mks80Route.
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
    switch (mHost.Send(bytes, n)) {
    case Mks80HostSend::kQueued:
        return Mks80Route::kHost;
    case Mks80HostSend::kQueueFull:
        return Mks80Route::kHostQueueFull;
    case Mks80HostSend::kOversized:
        return Mks80Route::kOversized;
    case Mks80HostSend::kNoHostOutput:
        return Mks80Route::kNoHostOutput;
    }
    // Reached only when mHost.Send returns a value outside the four cases above.
    return Mks80Route::kNothing;
}

Mks80Route Mks80SysexRoute::SendSlice(const std::vector<std::uint8_t>& bytes, std::size_t offset, int size) {
    // Offset is checked against the end before bytes.size() - offset is formed, so the subtraction
    // cannot wrap; e.g. a 10-byte vector, offset 8 and size 3 gives 3 > 2 and nothing is sent.
    if (size <= 0 || offset > bytes.size() || static_cast<std::size_t>(size) > bytes.size() - offset)
        return Mks80Route::kNothing;
    return Send(bytes.data() + offset, size);
}

} // namespace hlv
