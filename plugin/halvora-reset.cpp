// Halvora: processor reset and activation. Everything that depends on the sample rate is
// prepared here before audio runs; hosts never overlap this with a block.
#include "plugin/halvora.h"

#include "core/logger.h"
#include "params/param-layout.h"

#include <cmath>

namespace hlv {

void Halvora::OnReset() {
    const double rate = SampleRate();
    HLV_LOG("OnReset: sampleRate=%.1f", rate);
    mLastResetSampleRate = rate;
    for (MeterPeak& p : mMeterPeaks) p.Clear();
    mMidiEvents.Clear();
    // The reset clears everything a pending transition mute would hide; left armed (a state
    // restored before activation arms one), it would mute the start of the first render only.
    mOutputDip.Clear();
    mHoldingForLoad.store(false, std::memory_order_release);
    ApplyHeldChanges(); // no mute left to wait for
    mEndInSilence.store(0, std::memory_order_relaxed); // the engines are prepared afresh below

    // The dispatch turns the two choices into the requested factor and both engines' polyphony.
    ApplyParamChange(Index(ParamId::GlobalOversampling));
    ApplyOversampling(mOversamplingRequested.load(std::memory_order_relaxed));
    ApplyParamChange(Index(ParamId::GlobalPolyphony));
    const int voices = mUpperTone->Polyphony();

    mDcLeft.Prepare(rate);
    mDcRight.Prepare(rate);

    mFxChain->Prepare(rate);
    mFxChain->ResetAll();
    mScopeCapture->Reset(rate);
    for (int slot = 0; slot < kNumFxSlots; ++slot) {
        mFxChain->SetSlotBypass(slot, static_cast<int>(GetParam(kFxBypassBase + slot)->Value()) != 0);
    }
    for (int i = 0; i < kNumSoundParams; ++i) ApplyEngineParam(i);

    const double c = ParamSmoother::CoefficientFor(rate);
    mOutputGainSmoother.coefficient = c;
    mPerfVolumeSmoother.coefficient = c;
    mBalanceSmoother.coefficient = c;
    mOutputGainSmoother.Jump(mOutputGainTarget.load(std::memory_order_relaxed));
    mPerfVolumeSmoother.Jump(mPerfVolume.load(std::memory_order_relaxed));
    mBalanceSmoother.Jump(mBalance.load(std::memory_order_relaxed));

    // A learned controller that is unchanged keeps its takeover state.
    RebuildCcMap(false);
    HLV_LOG("OnReset: done (OS=%dx, poly=%d)", mOversampling, voices);
}

void Halvora::OnActivate(bool active) {
    if (!active) return;
    const double rate = SampleRate();
    if (rate == mLastResetSampleRate && !std::isnan(rate)) return;
    HLV_LOG("OnActivate: sampleRate %.1f -> %.1f without OnReset, re-preparing", mLastResetSampleRate, rate);
    OnReset();
}

void Halvora::PrepareEngineRate() {
    const double rate = mOversampling * SampleRate();
    mUpperTone->Prepare(rate);
    mLowerTone->Prepare(rate);
    mNoiseSource.Prepare(rate);
    mNoiseSource.SetWaveform(VcoWave::Noise);
    mDecimators.Reset();
}

} // namespace hlv
