// One effect slot: owns an instance of every effect class for its whole life, so choosing a
// type only re-points the active instance and never allocates.
#pragma once

#include "dsp/arpeggiator.h"
#include "dsp/compressor.h"
#include "dsp/delay.h"
#include "dsp/digital-chorus.h"
#include "dsp/distortion.h"
#include "dsp/eq3-band.h"
#include "dsp/reverb.h"
#include "dsp/flanger.h"
#include "dsp/phaser.h"
#include "dsp/pitch-chorus.h"
#include "dsp/studio-chorus.h"
#include "dsp/synth-chorus.h"
#include "dsp/effect-base.h"
#include "dsp/fx-type.h"

#include <array>

namespace hlv {

class FxSlot {
public:
    // The instances in the order they are prepared and reset.
    static constexpr std::array<FxType, 12> kInstanceOrder{
        FxType::kDigitalChorus, FxType::kSynthChorus, FxType::kStudioChorus, FxType::kDelay,
        FxType::kPhaser,        FxType::kFlanger,     FxType::kEq,           FxType::kCompressor,
        FxType::kDistortion,    FxType::kReverb,      FxType::kPitchChorus,  FxType::kArpeggiator,
    };

    // The slot's instance for ids 1..12; null for Off, the reserved ids and any other value.
    dsp::EffectBase* InstanceForType(int type);

    // Audio thread (or while audio is stopped): selects the instance of type (not reset here).
    void SetType(FxType type);
    FxType Type() const { return mType; }
    dsp::EffectBase* Active() const { return mActive; }
    // An active effect that processes audio (not Off, not the arpeggiator).
    bool MakesSound() const { return mActive != nullptr && mType != FxType::kArpeggiator; }
    // Reset of the active effect, if any.
    void ResetActive();

    dsp::Arpeggiator& ArpeggiatorInstance() { return mArpeggiator; }

    // Calls fn(EffectBase&) on every instance, in kInstanceOrder.
    template <typename Fn>
    void ForEachInstance(Fn&& fn) {
        for (const FxType type : kInstanceOrder) {
            if (dsp::EffectBase* effect = InstanceForType(static_cast<int>(type))) fn(*effect);
        }
    }

private:
    FxType mType = FxType::kOff;
    dsp::EffectBase* mActive = nullptr;

    // One member per effect class, in kInstanceOrder. The reverb's lines live inside it
    // (about 8 MB), so slots and chains are always made on the heap.
    dsp::DigitalChorus mDigitalChorus;
    dsp::SynthChorus mSynthChorus;
    dsp::StudioChorus mStudioChorus;
    dsp::Delay mDelay;
    dsp::Phaser mPhaser;
    dsp::Flanger mFlanger;
    dsp::EQ3Band mEq;
    dsp::Compressor mCompressor;
    dsp::Distortion mDistortion;
    dsp::Reverb mReverb;
    dsp::PitchChorus mPitchChorus;
    dsp::Arpeggiator mArpeggiator;
};

} // namespace hlv
