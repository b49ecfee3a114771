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
    if (dip == 0.0) mFxChain->SwitchInSilence();
    mFxChain->Process(left, right);
    if (mScopeActiveInBlock) mScopeCapture->Capture(static_cast<float>(pre), static_cast<float>(0.5 * (left + right)));
    const double g2 = mOutputGainSmoother.Step() * dip;
    outLeft = FlushInaudible(mDcLeft.Process(g2 * left));
    outRight = FlushInaudible(mDcRight.Process(g2 * right));
}

} // namespace hlv
