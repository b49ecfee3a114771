// Halvora: the preset actions (a service of their own, handed this object as its host), the
// library snapshot, patch stepping, and the SysEx route by which patches reach the MKS-80.
#include "plugin/halvora.h"

#include "core/logger.h"
#include "editor/web-protocol.h"
#include "midi/mks80-codec.h"
#include "presets/bank-state.h"

#include <array>
#include <map>
#include <limits>

namespace hlv {

namespace {

// The plug-in's normalized values as the MKS-80 frame builders read them.
class ParamValues : public Mks80ParamSource {
  public:
    explicit ParamValues(const kit::PluginBase& plugin) : mPlugin(plugin) {}
    double NormalizedValue(int index) const override {
        const IParam* p = mPlugin.GetParam(index);
        return p != nullptr ? p->GetNormalized() : 0.0;
    }

  private:
    const kit::PluginBase& mPlugin;
};

// Given values over the plug-in's own, for a patch that is sent without being applied.
class OverlaidValues : public Mks80ParamSource {
  public:
    OverlaidValues(const Mks80ParamSource& base, const std::map<int, double>& values)
        : mBase(base), mValues(values) {}
    double NormalizedValue(int index) const override {
        const auto it = mValues.find(index);
        return it != mValues.end() ? it->second : mBase.NormalizedValue(index);
    }

  private:
    const Mks80ParamSource& mBase;
    const std::map<int, double>& mValues;
};

// Program 0, both patch halves and both tones, each frame that builds sent through the route.
int SendPatchFrames(Halvora& plugin, const Mks80ParamSource& source) {
    const void* context = &source;
    std::array<std::uint8_t, kMks80ToneAprLength> frame{};
    const auto send = [&](std::size_t n) {
        return n > 0 && plugin.SendMks80Sysex(frame.data(), static_cast<int>(n)) ? 1 : 0;
    };
    int sent = send(BuildMks80Program(0, 0, frame.data(), frame.size()));
    sent +=
        send(BuildMks80PatchApr(kMks80GroupUpper, 0, Mks80ParamGetter, context, frame.data(), frame.size()));
    sent +=
        send(BuildMks80PatchApr(kMks80GroupLower, 0, Mks80ParamGetter, context, frame.data(), frame.size()));
    sent +=
        send(BuildMks80ToneApr(kMks80GroupUpper, 0, Mks80ParamGetter, context, frame.data(), frame.size()));
    sent +=
        send(BuildMks80ToneApr(kMks80GroupLower, 0, Mks80ToneBGetter, context, frame.data(), frame.size()));
    return sent;
}

} // namespace

void Halvora::HandlePresetAction(std::string_view payload) {
    mPresets->HandlePresetAction(payload);
}

void Halvora::SendPresetLibrarySnapshot() {
    mPresets->SendLibrarySnapshot();
}

void Halvora::StepPatchFromMidi(int delta) {
    mPresets->StepPatch(delta);
}

void Halvora::StepPatchesFromRing() {
    // A modal dialog runs the idle tick from its own main loop: the steps wait for it to close.
    if (!IsInstrument() || mPresets->Running()) return;
    long long sum = 0;
    std::int32_t step = 0;
    while (mPatchStepQueue.Pop(step))
        sum += step;
    if (sum != 0) {
        StepPatchFromMidi(static_cast<int>(
            std::clamp<long long>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())));
    }
}

void Halvora::OnWebViewDetached() {
    mClipboardReads = std::make_shared<int>(0);
    SetScopeActive(false);
    mDisplayFeed = DisplayFeed(); // the next page starts with nothing, seen
    mPageParams.Clear();
    mScopeFilter.Forget();
    mPresets->ForgetSnapshot();
}

int Halvora::SendCurrentToMks80() {
    return SendPatchFrames(*this, ParamValues(*this));
}

int Halvora::SendPatchValuesToMks80(const std::map<int, double>& values) {
    const ParamValues current(*this);
    return SendPatchFrames(*this, OverlaidValues(current, values));
}

void Halvora::SendPresetReply(const nlohmann::json& reply) {
    SendJsonToUi(kUiPresetActionResult, reply);
}

void Halvora::SendLibrarySnapshotText(std::string_view text) {
    SendMessageToUi(kUiPresetLibrary, static_cast<int>(text.size()), text.data());
}

platform::FileDialogs* Halvora::Dialogs() {
    return EditorHostWindow().dialogs;
}

platform::NativeWindow Halvora::DialogOwner() const {
    return EditorHostWindow().parent;
}

void Halvora::UpdateBankStatePatch(const nlohmann::json& patchRef, const nlohmann::json& upperRef,
                                   const nlohmann::json& lowerRef) {
    std::lock_guard<std::mutex> lock(mBankStateMutex);
    if (auto text = BankStateWithPatchRefs(mBankStateJson, patchRef, upperRef, lowerRef))
        mBankStateJson = std::move(*text);
}

std::string Halvora::CurrentPatchPath() const {
    if (const std::string& loaded = mPresets->LoadedPatchPath(); !loaded.empty()) return loaded;
    // A restored project shows a patch in the browser before any was loaded here.
    return BankStatePatchPath(BankStateJson());
}

void Halvora::SetCurrentPatchPath(std::string path) {
    mPresets->SetLoadedPatchPath(std::move(path));
}

} // namespace hlv
