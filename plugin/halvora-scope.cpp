// Halvora: the oscilloscope's UI-thread side. The page's settings (tag 225) and one frame per
// page frame (every second idle tick) while the scope is on, the page can be seen and the frame
// changes its picture (tag 226).
#include "plugin/halvora.h"

#include "editor/web-protocol.h"

#include <algorithm>
#include <cmath>

namespace hlv {

void Halvora::ApplyScopeConfig(std::string_view payload) {
    const auto j = nlohmann::json::parse(payload, nullptr, false);
    if (!j.is_object()) return;
    ScopeSettings& s = mScopeSettings;
    if (const auto it = j.find("mode"); it != j.end() && it->is_string()) {
        s.mode = it->get_ref<const std::string&>() == "env" ? ScopeSettings::kEnvelope : ScopeSettings::kWaveform;
    }
    if (const auto it = j.find("source"); it != j.end() && it->is_string()) {
        s.source = it->get_ref<const std::string&>() == "post" ? ScopeCapture::kPost : ScopeCapture::kPre;
    }
    if (const auto it = j.find("cycles"); it != j.end() && it->is_number()) {
        // Clamped while still a double: converting 1e300 to an integer first is undefined.
        s.cycles = static_cast<int>(std::clamp(it->get<double>(), 1.0, 8.0));
    }
    if (const auto it = j.find("envSeconds"); it != j.end() && it->is_number()) {
        s.envSeconds = std::clamp(it->get<double>(), 0.05, 10.0);
    }
    const auto active = j.find("active");
    SetScopeActive(active != j.end() && active->is_boolean() && active->get<bool>());
    mScopeFrames.InvalidateEnvelope();
    // A canvas just shown, HOLD let go or other settings: the page wants the picture afresh.
    mScopeFilter.Forget();
}

void Halvora::SendScopeFrame() {
    if (!mScopeFrames.BuildFrame(mScopeSettings)) return;
    if (!mScopeFilter.Wanted(mScopeFrames.Header(), mScopeFrames.MinPoints(), mScopeFrames.FrameSamples())) return;
    SendMessageToUi(kUiScopeFrame, static_cast<int>(ScopeFrameBuilder::kPacketBytes), mScopeFrames.Packet());
}

} // namespace hlv
