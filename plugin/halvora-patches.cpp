// Halvora: the patch target that patch documents are built from and applied to.
#include "plugin/halvora.h"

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

} // namespace hlv
