// Holds back the bank states (tag 200) that the page posted before it applied a restored one
// (tag 201): posted from the page's old state, they would overwrite the restore. The gate
// opens when the script carrying the restore has run in the page.
#pragma once

#include "platform/webview.h"

#include <cstdint>
#include <memory>

namespace hlv {

class BankRestoreGate {
  public:
    // Closes the gate and returns the completion handler of the restore's script, which opens
    // it again. A handler of an earlier restore, or one that outlives the gate, does nothing.
    platform::WebViewBackend::ScriptResultHandler Close();
    // Opens the gate (an editor opening: no restore script is pending in a new page).
    void Open();
    // True while a bank state from the page is to be dropped.
    bool Closed() const { return mState->closed; }

  private:
    struct State {
        bool closed = false;
        std::uint64_t generation = 0; // counts Close calls
    };
    std::shared_ptr<State> mState = std::make_shared<State>();
};

} // namespace hlv
