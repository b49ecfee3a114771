// Halvora: the output stage (performance volume, effect chain, scope capture, transition mute,
// master and patch gain, 18 Hz DC blocker) and the transition-mute request.
#include "plugin/halvora.h"

namespace hlv {

void Halvora::ProcessOutputSample(double inLeft, double inRight, double& outLeft, double& outRight) {
    // Performance volume sits before the chain so CC 7 leaves effect tails alone.
    const double g1 = mPerfVolumeSmoother.Step();
    double left = g1 * inLeft;
    double right = g1 * inRight;
    const double pre = 0.5 * (left + right);
    mFxChain->Process(left, right);
    if (mScopeActiveInBlock) mScopeCapture->Capture(static_cast<float>(pre), static_cast<float>(0.5 * (left + right)));
    const double dip = mOutputDip.NextGain();
    const double g2 = mOutputGainSmoother.Step() * dip;
    outLeft = mDcLeft.Process(g2 * left);
    outRight = mDcRight.Process(g2 * right);
}

} // namespace hlv
