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

void Halvora::ArmTransitionMute(double seconds) {
    RequestOutputDip(seconds);
    // The values the load sets next reach the engines and the chain in the mute's silence
    // (the audio thread ends the hold there); a mute already silent takes them at once.
    if (mOutputDip.BeforeSilence()) mHoldingForLoad.store(true, std::memory_order_release);
}

void Halvora::SilenceEngine(ToneSide side) {
    (side == ToneSide::kUpper ? *mUpperTone : *mLowerTone).AllNotesOff();
    // The voices released here end in the mute's silence: fading back in, their tails would
    // play the new patch's settings at its volume, a sound neither patch has.
    if (mOutputDip.Remaining() > 0)
        mEndInSilence.fetch_or(side == ToneSide::kUpper ? 1u : 2u, std::memory_order_release);
}

void Halvora::ResetActiveEffects() { mFxChain->ResetActiveEffects(); }

} // namespace hlv
