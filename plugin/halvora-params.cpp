// Halvora: every parameter change ends here and becomes engine, chain or output settings.
#include "plugin/halvora.h"

#include "plugin/tone-setters.h"
#include "editor/web-protocol.h"
#include "midi/mks80-codec.h"

#include <bit>
#include <cmath>

namespace hlv {

namespace {
// Multiplying a dB value by this and taking exp gives linear gain: 6 dB becomes exp(0.6908), about
// 1.995.
constexpr double kDbToLinear = 0.1151292546497; // ln(10) / 20

// Rounds to the nearest choice: 0 gives 1, 1 gives 2, 2 gives 4, and any other value falls back to
// 1 (1.4 rounds to 1, so 2).
int OversamplingFactorFromChoice(double v) {
    const int i = static_cast<int>(v + 0.5);
    return i == 1 ? 2 : i == 2 ? 4 : 1;
}

// Choices 1 to 4 give 12, 16, 20 or 24 voices. Choice 0, and anything out of range, gives 8. A
// value of -0.6 truncates to 0, so it also gives 8.
int PolyphonyFromChoice(double v) {
    switch (static_cast<int>(v + 0.5)) {
    case 1: return 12;
    case 2: return 16;
    case 3: return 20;
    case 4: return 24;
    default: return 8;
    }
}

// The value truncates toward zero, so 0.9 counts as off and only values of 1 or more (or -1 or
// less) count as on.
bool Truthy(double v) { return static_cast<int>(v) != 0; }

// The normalized value of the parameter's plain value, not the one a change carried: a state
// restore sets plain values, and on a curve with flat segments the two differ, so only this
// makes a restored project sound like the instance that saved it.
double NormalizedOfPlain(const IParam& param) {
    return param.NormalizedFromValue(param.Value());
}

// This is the getter the MKS-80 frame builder calls back. The context is this plug-in, and an
// index with no parameter reads as 0.0.
double NormalizedOf(const void* context, int index) {
    const auto* plugin = static_cast<const kit::PluginBase*>(context);
    const IParam* p = plugin->GetParam(index);
    return p != nullptr ? p->GetNormalized() : 0.0;
}
} // namespace

// Indices outside the sound parameters are ignored. Each call advances that parameter's counter by
// one.
void Halvora::ResetCcTakeover(int i) {
    if (i >= 0 && i < kNumSoundParams)
        mCcTakeoverResets[static_cast<std::size_t>(i)].fetch_add(1, std::memory_order_release);
}

void Halvora::ApplyParamChange(int index) {
    if (index < 0 || index >= kNumParams) return;
    // From kCcMapBase up, parameters hold CC assignments rather than sound. kCcMapBase + 3 stores
    // its CC in mParamCc[3] and resets the takeover of sound parameter 3.
    if (index >= kCcMapBase) {
        const double v = GetParam(index)->Value();
        mParamCc[static_cast<std::size_t>(index - kCcMapBase)].store(MappedCcFromParamValue(v), std::memory_order_relaxed);
        ResetCcTakeover(index - kCcMapBase);
        return;
    }
    // A patch or tone load arms the mute before it sets its values: the voices it released
    // must fade out with the sound they had, not jump to the new patch's level on the way down.
    if (mHoldingForLoad.load(std::memory_order_acquire)) {
        HoldUntilSilent(index);
        return;
    }
    ApplySoundParam(index);
}

// Sets the parameter's bit: index 130 goes to word 2, bit 2. A parameter changed twice while held
// is applied once, with its value at that time. The pending flag is raised after the bit, so a
// reader that sees the flag also finds the bit.
void Halvora::HoldUntilSilent(int index) {
    const auto i = static_cast<std::size_t>(index);
    mHeldChanges[i / 64].fetch_or(std::uint64_t{1} << (i % 64), std::memory_order_release);
    mHeldChangesPending.store(true, std::memory_order_release);
}

// The flag is cleared before the words are swapped out. A change held during the sweep either
// lands in a word not yet read or raises the flag again for the next call.
void Halvora::ApplyHeldChanges() {
    if (!mHeldChangesPending.exchange(false, std::memory_order_acq_rel)) return;
    for (std::size_t word = 0; word < mHeldChanges.size(); ++word) {
        std::uint64_t bits = mHeldChanges[word].exchange(0, std::memory_order_acq_rel);
        while (bits != 0) {
            // Takes the lowest set bit and then clears it. Bits 0b1010 in word 1 apply parameters
            // 65 and then 67.
            const int bit = std::countr_zero(bits);
            bits &= bits - 1;
            ApplySoundParam(static_cast<int>(word * 64) + bit);
        }
    }
}

// The ranges are checked in this order. Index 162 deliberately reaches no engine, chain or output
// setting.
void Halvora::ApplySoundParam(int index) {
    const double v = GetParam(index)->Value();
    if (index == 115) {
        mOversamplingRequested.store(OversamplingFactorFromChoice(v), std::memory_order_relaxed);
    } else if (index == 116) {
        const int voices = PolyphonyFromChoice(v);
        mUpperTone->SetPolyphony(voices);
        mLowerTone->SetPolyphony(voices);
    } else if (index >= kFxSlotBase && index < kFxSlotBase + kNumFxSlots * kFxSlotStride) {
        ApplyFxSlotParam(index);
    } else if (index >= kFxBypassBase && index < kFxBypassBase + kNumFxSlots) {
        mFxChain->SetSlotBypass(index - kFxBypassBase, Truthy(v));
    } else if (index == 162) {
        // FX Chain Lock only limits what a patch load replaces.
    } else {
        ApplyEngineParam(index);
    }
}

void Halvora::ApplyEngineParam(int index) {
    const double v = GetParam(index)->Value();
    auto both = [this](auto&& f) {
        f(*mUpperTone);
        f(*mLowerTone);
    };
    // The output target is the product of both gains, so a change to either one is recomputed
    // against the other's current value.
    auto updateGainTarget = [this] {
        mOutputGainTarget.store(mMasterGain.load(std::memory_order_relaxed) * mPatchGain.load(std::memory_order_relaxed),
                                std::memory_order_relaxed);
    };
    switch (index) {
    case 0:
        mMasterGain.store(std::exp(v * kDbToLinear), std::memory_order_relaxed);
        updateGainTarget();
        return;
    case 168:
        mPatchGain.store(std::exp(v * kDbToLinear), std::memory_order_relaxed);
        updateGainTarget();
        return;
    case 1: both([v](ToneEngine& e) { e.SetTune(v); }); return;
    case 2: both([v](ToneEngine& e) { e.SetDynamicsSens(v); }); return;
    case 3: {
        const int mode = static_cast<int>(v);
        mKeyMode.store(mode, std::memory_order_relaxed);
        // The raw mode is stored as it is, but the engines get 0 for any mode outside 1 to 3.
        both([mode](ToneEngine& e) { e.SetKeyMode(mode >= 1 && mode <= 3 ? mode : 0); });
        return;
    }
    case 4: {
        const int key = static_cast<int>(v);
        mSplitPoint.store(key, std::memory_order_relaxed);
        both([key](ToneEngine& e) { e.SetSplitPoint(key); });
        return;
    }
    case 5: mBalance.store(v, std::memory_order_relaxed); return;
    case 169: mStereoMode.store(static_cast<int>(v), std::memory_order_relaxed); return;
    case 197: mFxChain->SetMasterBypass(Truthy(v)); return;
    default: break;
    }
    if (index >= 6 && index <= 16) {
        ApplyCommonParam(index, index, *mUpperTone);
    } else if (index >= 170 && index <= 180) {
        // Lower common parameters 170 to 180 reuse the upper kinds 6 to 16. For example, 170 - 164
        // gives 6.
        ApplyCommonParam(index, index - 164, *mLowerTone);
    } else if (index >= kUpperToneBase && index < kLowerToneBase) {
        ApplyToneParam(index, index, *mUpperTone);
    } else if (index >= kLowerToneBase && index < kLowerToneBase + kToneParamCount) {
        ApplyToneParam(index, index - kToneParamCount, *mLowerTone);
    } else if (index == 181 || index == 182) {
        ApplyToneParam(index, index, *mUpperTone);
    } else if (index == 183 || index == 184) {
        // 183 and 184 use the kinds of 181 and 182. In the same way, 187 and 188 map to 185 and
        // 186, and 193 to 196 map to 189 to 192.
        ApplyToneParam(index, index - 2, *mLowerTone);
    } else if (index == 185 || index == 186) {
        ApplyCommonParam(index, index, *mUpperTone);
    } else if (index == 187 || index == 188) {
        ApplyCommonParam(index, index - 2, *mLowerTone);
    } else if (index >= 189 && index <= 192) {
        ApplyToneParam(index, index, *mUpperTone);
    } else if (index >= 193 && index <= 196) {
        ApplyToneParam(index, index - 4, *mLowerTone);
    }
}

void Halvora::ApplyCommonParam(int index, int kind, ToneEngine& engine) {
    SetToneCommonParam(engine, index, kind, NormalizedOfPlain(*GetParam(index)));
}

void Halvora::ApplyToneParam(int index, int kind, ToneEngine& engine) {
    SetToneVoiceParam(engine, index, kind, NormalizedOfPlain(*GetParam(index)));
}

void Halvora::ApplyFxSlotParam(int index) {
    // Each slot spans kFxSlotStride parameters. Offset 0 is the effect type, and offset k is the
    // effect's parameter k - 1. For example, kFxSlotBase + 2 * kFxSlotStride + 3 is slot 2,
    // parameter 2.
    const int slot = (index - kFxSlotBase) / kFxSlotStride;
    const int k = (index - kFxSlotBase) % kFxSlotStride;
    const double v = GetParam(index)->Value();
    if (k > 0) {
        mFxChain->SetSlotParam(slot, k - 1, v);
        return;
    }
    const int t = static_cast<int>(v);
    // Any type outside 1 to 12 is treated as 0.
    const int type = (t >= 1 && t <= 12) ? t : 0;
    // Hosts send every value again at times (Ardour at each project load): the type a slot
    // already has is no change, and resetting the effect for it would cut its tail.
    if (static_cast<int>(mFxChain->SlotType(slot)) == type) return;
    // A 10 ms dip (480 samples at 48 kHz) covers the type switch and reset. The new effect then
    // receives all of the slot's current parameter values.
    RequestOutputDip(0.010);
    mFxChain->SetSlotType(slot, type);
    mFxChain->ResetSlot(slot);
    double values[kFxSlotParamCount];
    for (int j = 0; j < kFxSlotParamCount; ++j) values[j] = GetParam(index + 1 + j)->Value();
    mFxChain->PushSlotParams(slot, values);
}

void Halvora::RequestOutputDip(double seconds) {
    const double n = seconds * SampleRate();
    // Written this way so that NaN, as well as durations under one sample, request nothing. Long
    // durations are capped at the int32 maximum.
    if (!(n >= 1.0)) return;
    mOutputDip.Request(static_cast<std::int32_t>(std::min(n, 2147483647.0)));
}

void Halvora::PushModAmount() {
    // Mod wheel and pressure do not add together: the larger of the two drives both engines.
    const double amount = std::max(mModWheel.load(std::memory_order_relaxed), mPressure.load(std::memory_order_relaxed));
    mUpperTone->SetModAmount(amount);
    mLowerTone->SetModAmount(amount);
}

void Halvora::AnnounceParamChange(int index) {
    if (index < 0 || index >= kNumParams) return;
    // The plain value goes with the page's next frame.
    if (EditorIsOpen()) mPageParams.NoteRealValue(index);
    // While SysEx echo is suppressed, only the page is told of the change. If the builder returns
    // 0 bytes, nothing is sent.
    if (mSuppressSysExEcho.load(std::memory_order_relaxed)) return;
    std::uint8_t frame[16];
    const auto getter = [](int i, const void* context) { return NormalizedOf(context, i); };
    const std::size_t n = BuildMks80Ipr(index, 0, getter, static_cast<const kit::PluginBase*>(this), frame, sizeof frame);
    if (n > 0) SendMks80Sysex(frame, static_cast<int>(n));
}

void Halvora::OnAllParamsChanged() {
    // Each change still passes through the load hold. The flag asks for the full state to be
    // resent afterwards.
    for (int i = 0; i < kNumParams; ++i) ApplyParamChange(i);
    mFullResendPending.store(true, std::memory_order_relaxed);
}

} // namespace hlv
