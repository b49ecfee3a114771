// Halvora: the patch target that patch documents are built from and applied to, and the
// patch references kept in the page's bank state.
#include "plugin/halvora.h"

#include "presets/bank-state.h"

namespace hlv {

double Halvora::PatchParamNormalized(int index) const {
    const IParam* p = GetParam(index);
    return p != nullptr ? p->GetNormalized() : 0.0;
}

double Halvora::PatchParamDefaultNormalized(int index) const {
    const IParam* p = GetParam(index);
    return p != nullptr ? p->DefaultNormalized() : 0.0;
}

double Halvora::PatchParamValue(int index) const {
    const IParam* p = GetParam(index);
    return p != nullptr ? p->Value() : 0.0;
}

void Halvora::SetPatchParamNormalized(int index, double normalized) {
    SetParamNormalized(index, normalized);
}

void Halvora::ArmTransitionMute(double seconds) { RequestOutputDip(seconds); }

void Halvora::SilenceEngine(ToneSide side) {
    (side == ToneSide::kUpper ? *mUpperTone : *mLowerTone).AllNotesOff();
}

void Halvora::ResetActiveEffects() { mFxChain->ResetActiveEffects(); }

void Halvora::UpdateBankStatePatch(const nlohmann::json& patchRef, const nlohmann::json& upperRef,
                                   const nlohmann::json& lowerRef) {
    std::lock_guard<std::mutex> lock(mBankStateMutex);
    if (auto text = BankStateWithPatchRefs(mBankStateJson, patchRef, upperRef, lowerRef))
        mBankStateJson = std::move(*text);
}

std::string Halvora::CurrentPatchPath() const {
    if (!mCurrentPatchPath.empty()) return mCurrentPatchPath;
    // A restored project shows a patch in the browser before any was loaded here.
    return BankStatePatchPath(BankStateJson());
}

} // namespace hlv
