// The five-slot effect chain: requests from any thread, applied at block start on the audio
// thread.
#include "dsp/fx-chain.h"

#include "dsp/glide.h"

namespace hlv {

namespace {
constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr auto kRelease = std::memory_order_release;
constexpr auto kAcquire = std::memory_order_acquire;
constexpr double kInputRampSeconds = 0.0025; // inside a 10 ms mute's silence
} // namespace

dsp::EffectBase* FxChain::RequestedInstance(int slot) {
    const int type = mRequests[static_cast<std::size_t>(slot)].type.load(kAcquire);
    return mSlots[static_cast<std::size_t>(slot)].InstanceForType(type);
}

void FxChain::SetSlotType(int slot, int type) {
    if (!ValidSlot(slot)) return;
    const auto id = static_cast<std::uint8_t>(FxTypeFromId(type));
    mRequests[static_cast<std::size_t>(slot)].type.store(id, kRelease);
}

void FxChain::ResetSlot(int slot) {
    if (!ValidSlot(slot)) return;
    mRequests[static_cast<std::size_t>(slot)].resets.fetch_add(1, kRelease);
}

void FxChain::PushSlotParams(int slot, const double* values) {
    if (!ValidSlot(slot) || values == nullptr) return;
    for (int k = 0; k < kFxEffectParamCount; ++k) SetSlotParam(slot, k, values[k]);
}

void FxChain::SetSlotParam(int slot, int index, double value) {
    if (!ValidSlot(slot) || index < 0 || index >= kFxEffectParamCount) return;
    // Kept for Prepare; given to the instance the slot runs once pending requests are applied.
    mRequests[static_cast<std::size_t>(slot)].params[static_cast<std::size_t>(index)].store(value, kRelaxed);
    if (dsp::EffectBase* effect = RequestedInstance(slot)) effect->SetParam(index, value);
}

void FxChain::SetSlotBypass(int slot, bool on) {
    if (!ValidSlot(slot)) return;
    SlotRequests& req = mRequests[static_cast<std::size_t>(slot)];
    if (!req.bypass.exchange(on, std::memory_order_acq_rel) && on) req.bypassOns.fetch_add(1, kRelease);
}

void FxChain::SetMasterBypass(bool on) {
    if (!mRequestedMasterBypass.exchange(on, std::memory_order_acq_rel) && on) {
        mMasterOns.fetch_add(1, kRelease);
    }
}

void FxChain::ResetActiveEffects() {
    for (int s = 0; s < kFxSlotCount; ++s) ResetSlot(s);
}

FxType FxChain::SlotType(int slot) const {
    if (!ValidSlot(slot)) return FxType::kOff;
    return static_cast<FxType>(mRequests[static_cast<std::size_t>(slot)].type.load(kAcquire));
}

bool FxChain::SlotBypass(int slot) const {
    return ValidSlot(slot) && mRequests[static_cast<std::size_t>(slot)].bypass.load(kAcquire);
}

bool FxChain::MasterBypass() const { return mRequestedMasterBypass.load(kAcquire); }

double FxChain::SlotParam(int slot, int index) const {
    if (!ValidSlot(slot) || index < 0 || index >= kFxEffectParamCount) return 0.0;
    return mRequests[static_cast<std::size_t>(slot)].params[static_cast<std::size_t>(index)].load(kRelaxed);
}

void FxChain::ApplySwitches(std::array<bool, kFxSlotCount>& resetNow) {
    for (int s = 0; s < kFxSlotCount; ++s) {
        const auto i = static_cast<std::size_t>(s);
        FxSlot& slot = mSlots[i];
        SlotRequests& req = mRequests[i];
        const std::uint32_t resets = req.resets.load(kAcquire);
        if (resets != mResetsDone[i]) resetNow[i] = true;
        mResetsDone[i] = resets;
        const auto type = static_cast<FxType>(req.type.load(kAcquire));
        if (type != slot.Type()) {
            slot.SetType(type);
            resetNow[i] = true; // a newly selected effect starts from silence
        }
    }
}

void FxChain::ApplyBypass(std::array<bool, kFxSlotCount>& resetNow, bool settle) {
    const std::uint32_t masterOns = mMasterOns.load(kAcquire);
    const bool masterOn = masterOns != mMasterOnsDone;
    mMasterOnsDone = masterOns;
    for (int s = 0; s < kFxSlotCount; ++s) {
        const auto i = static_cast<std::size_t>(s);
        SlotRequests& req = mRequests[i];
        // The count is read before the flag: a bypass switched on is then never in force
        // ahead of its reset by more than one block, and never resumes without it.
        const std::uint32_t ons = req.bypassOns.load(kAcquire);
        const bool switchedOn = ons != mBypassOnsDone[i];
        mBypassOnsDone[i] = ons;
        mSlotBypass[i] = req.bypass.load(kAcquire);
        BypassFade& fade = mSlotFades[i];
        if (settle) {
            fade.Jump(mSlotBypass[i]);
            continue;
        }
        fade.Request(mSlotBypass[i], switchedOn);
        // An effect that makes no sound has nothing to fade: its reset is due at once, and so
        // is the one the master bypass owes it.
        if (!mSlots[i].MakesSound()) {
            if (fade.Complete() || masterOn) resetNow[i] = true;
        }
    }
    mMasterBypass = mRequestedMasterBypass.load(kAcquire);
    if (settle) {
        mMasterFade.Jump(mMasterBypass);
    } else {
        mMasterFade.Request(mMasterBypass, masterOn);
    }
}

void FxChain::BeginBlock(const OutputDip* mute) {
    std::array<bool, kFxSlotCount> resetNow{};
    // The requests are read before the mute: a type change is asked for after its mute, so
    // one seen here whose mute is not seen running has no mute coming.
    if (mute == nullptr || mute->Remaining() <= 0) ApplySwitches(resetNow);
    ApplyBypass(resetNow, false);
    for (std::size_t i = 0; i < resetNow.size(); ++i) {
        if (resetNow[i]) ResetSlotEffect(i);
    }
    UpdateRunList();
}

void FxChain::SwitchInSilence() {
    std::array<bool, kFxSlotCount> resetNow{};
    ApplySwitches(resetNow);
    for (std::size_t i = 0; i < resetNow.size(); ++i) {
        if (resetNow[i]) ResetSlotEffect(i);
    }
    UpdateRunList();
}

void FxChain::UpdateRunList() {
    mFading = !mMasterFade.Settled();
    for (std::size_t i = 0; i < mSlotFades.size(); ++i) {
        const BypassFade& fade = mSlotFades[i];
        mFading = mFading || !fade.Settled() || (fade.Processing() && mInputRamp[i] < mInputRampLength);
    }
    mRunCount = 0;
    if (mFading || !mMasterFade.Full()) return;
    for (int s = 0; s < kFxSlotCount; ++s) {
        const auto i = static_cast<std::size_t>(s);
        if (mSlots[i].MakesSound() && mSlotFades[i].Full()) {
            mRunSlots[static_cast<std::size_t>(mRunCount)] = i;
            mRunList[static_cast<std::size_t>(mRunCount++)] = mSlots[i].Active();
        }
    }
}

void FxChain::ResetSlotEffect(std::size_t slot) {
    mSlots[slot].ResetActive();
    mAtRest[slot] = true;
    if (mSlots[slot].MakesSound()) mInputRamp[slot] = 0;
}

void FxChain::ResetSoundingEffects() {
    for (std::size_t i = 0; i < mSlots.size(); ++i) {
        if (mSlots[i].MakesSound()) ResetSlotEffect(i);
    }
}

void FxChain::Prepare(double sampleRate) {
    std::array<bool, kFxSlotCount> unused{}; // everything is cleared below
    ApplySwitches(unused);
    ApplyBypass(unused, true);
    const double rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    const int fadeSamples = dsp::GlideSamples(rate);
    for (BypassFade& fade : mSlotFades) fade.SetLength(fadeSamples);
    mMasterFade.SetLength(fadeSamples);
    mInputRampLength = dsp::GlideSamples(rate, kInputRampSeconds);
    mInputRamp.fill(mInputRampLength);
    for (FxSlot& slot : mSlots) {
        slot.ForEachInstance([sampleRate](dsp::EffectBase& effect) { effect.Prepare(sampleRate); });
    }
    mAtRest.fill(true);
    for (int s = 0; s < kFxSlotCount; ++s) {
        dsp::EffectBase* effect = mSlots[static_cast<std::size_t>(s)].Active();
        if (effect == nullptr) continue;
        for (int k = 0; k < kFxEffectParamCount; ++k) effect->SetParam(k, SlotParam(s, k));
    }
    UpdateRunList();
}

void FxChain::ResetAll() {
    for (FxSlot& slot : mSlots) {
        slot.ForEachInstance([](dsp::EffectBase& effect) { effect.Reset(); });
    }
    mAtRest.fill(true);
}

bool FxChain::StaysAtRest(std::size_t slot, double left, double right) {
    if (!mAtRest[slot]) return false;
    if (left == 0.0 && right == 0.0) return true;
    mAtRest[slot] = false;
    return false;
}

void FxChain::SetTempo(double bpm) {
    for (FxSlot& slot : mSlots) {
        if (dsp::EffectBase* effect = slot.Active()) effect->SetTempo(bpm);
    }
}

void FxChain::Process(double& left, double& right) {
    if (mFading) {
        ProcessFading(left, right);
        return;
    }
    for (int k = 0; k < mRunCount; ++k) {
        const auto i = static_cast<std::size_t>(k);
        if (!StaysAtRest(mRunSlots[i], left, right)) mRunList[i]->Process(left, right);
    }
}

void FxChain::ProcessFading(double& left, double& right) {
    if (!mMasterFade.Processing()) return;
    const double inLeft = left;
    const double inRight = right;
    for (int s = 0; s < kFxSlotCount; ++s) {
        const auto i = static_cast<std::size_t>(s);
        dsp::EffectBase* effect = mSlots[i].Active();
        BypassFade& fade = mSlotFades[i];
        if (effect == nullptr || !fade.Processing()) continue;
        const double dryLeft = left;
        const double dryRight = right;
        if (mInputRamp[i] < mInputRampLength) {
            const double gain = static_cast<double>(mInputRamp[i]++) / mInputRampLength;
            left *= gain;
            right *= gain;
        }
        if (!StaysAtRest(i, left, right)) effect->Process(left, right);
        if (!fade.Full() && fade.Mix(dryLeft, dryRight, left, right)) ResetSlotEffect(i);
    }
    if (!mMasterFade.Full() && mMasterFade.Mix(inLeft, inRight, left, right)) ResetSoundingEffects();
    UpdateRunList();
}

dsp::Arpeggiator* FxChain::FindActiveArpeggiator() {
    if (mMasterBypass) return nullptr;
    for (int s = 0; s < kFxSlotCount; ++s) {
        const auto i = static_cast<std::size_t>(s);
        if (!mSlotBypass[i] && mSlots[i].Type() == FxType::kArpeggiator) {
            return &mSlots[i].ArpeggiatorInstance();
        }
    }
    return nullptr;
}

dsp::EffectBase* FxChain::ActiveEffect(int slot) const {
    return ValidSlot(slot) ? mSlots[static_cast<std::size_t>(slot)].Active() : nullptr;
}

FxSlot* FxChain::Slot(int slot) {
    return ValidSlot(slot) ? &mSlots[static_cast<std::size_t>(slot)] : nullptr;
}

} // namespace hlv
