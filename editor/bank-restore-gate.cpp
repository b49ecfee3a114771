// The restore gate; see bank-restore-gate.h. UI thread only.
#include "editor/bank-restore-gate.h"

namespace hlv {

// Close marks the gate closed and bumps the generation. The returned handler reopens the gate only
// if no later Close or Open has bumped the generation since, and it does nothing once the state is
// gone.
platform::WebViewBackend::ScriptResultHandler BankRestoreGate::Close() {
    mState->closed = true;
    const std::uint64_t generation = ++mState->generation;
    std::weak_ptr<State> weak = mState;
    return [weak, generation](const std::optional<std::string>&) {
        if (const auto state = weak.lock(); state && state->generation == generation) state->closed = false;
    };
}

void BankRestoreGate::Open() {
    mState->closed = false;
    ++mState->generation;
}

} // namespace hlv
