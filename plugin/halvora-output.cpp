// Halvora: the output stage (performance volume, effect chain, scope capture, transition mute,
// master and patch gain, 18 Hz DC blocker, inaudible remains written as zeros).
#include "plugin/halvora.h"

#include "engine/denormals.h"

namespace hlv {

void Halvora::ProcessOutputSample(double inLeft, double inRight, double& outLeft, double& outRight) {
    // Performance volume sits before the chain so CC 7 leaves effect tails alone.
    const double g1 = mPerfVolumeSmoother.Step();
    double left = g1 * inLeft;
    double right = g1 * inRight;
    const double pre = 0.5 * (left + right);
    // The mute's gain is known before the chain runs, so an effect-type change or a reset
    // that waits for it happens at a sample nobody hears.
    const double dip = mOutputDip.NextGain();
    // What a patch or tone load released ends in the silence, and the values it set (held
    // through the fade-out) reach the voices and the chain from the next sample on, which
    // nobody hears; held values whose mute ended meanwhile, at once.
    if (dip == 0.0 && mEndInSilence.load(std::memory_order_relaxed) != 0) {
        const unsigned ending = mEndInSilence.exchange(0, std::memory_order_acq_rel);
        if ((ending & 1u) != 0) mUpperTone->EndReleasedVoices();
        if ((ending & 2u) != 0) mLowerTone->EndReleasedVoices();
    }
    if ((mHoldingForLoad.load(std::memory_order_relaxed) || mHeldChangesPending.load(std::memory_order_relaxed)) &&
        (dip == 0.0 || mOutputDip.Remaining() <= 0)) {
        mHoldingForLoad.store(false, std::memory_order_release);
        ApplyHeldChanges();
        // The smoothers take the new targets now, not at the next block: a host's block may
        // outlast the mute.
        mOutputGainSmoother.target = mOutputGainTarget.load(std::memory_order_relaxed);
        mBalanceSmoother.target = mBalance.load(std::memory_order_relaxed);
    }
    if (dip == 0.0) mFxChain->SwitchInSilence();
    mFxChain->Process(left, right);
    if (mScopeActiveInBlock) mScopeCapture->Capture(static_cast<float>(pre), static_cast<float>(0.5 * (left + right)));
    const double g2 = mOutputGainSmoother.Step() * dip;
    outLeft = FlushInaudible(mDcLeft.Process(g2 * left));
    outRight = FlushInaudible(mDcRight.Process(g2 * right));
}

} // namespace hlv
