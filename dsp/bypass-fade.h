// BypassFade: the crossfade between the processed and the unprocessed signal at a bypass edge
// of a slot or of the whole chain. The processed path keeps running while it fades; switching
// the bypass on owes the effect a reset, carried out once the processed path is silent.
#pragma once

#include <algorithm>

namespace hlv {

class BypassFade {
  public:
    // Fade length in samples (at least 1); a fade under way keeps its place.
    void SetLength(int samples) {
        const int length = std::max(1, samples);
        mPos = mPos * length / mLength;
        mTarget = mTarget == 0 ? 0 : length;
        mLength = length;
    }

    // Settles at once, nothing owed (processor reset).
    void Jump(bool bypassed) {
        mBypassed = bypassed;
        mPos = mTarget = bypassed ? 0 : mLength;
        mResetOwed = false;
    }

    // The bypass state in force; `switchedOn` when it went on since the last call. A reset
    // owed fades the processed path out first, even when the bypass is already off again,
    // so the effect always resumes from silence.
    void Request(bool bypassed, bool switchedOn) {
        mBypassed = bypassed;
        if (switchedOn) mResetOwed = true;
        mTarget = (mResetOwed || bypassed) ? 0 : mLength;
    }

    // Whether the processed path is heard or fading (else the effect need not run).
    bool Processing() const { return mPos > 0 || mTarget > 0; }
    // Fully processed and staying so: the effect's output passes as it is.
    bool Full() const { return mPos == mLength && mTarget == mLength; }
    // Not fading: fully processed or fully bypassed.
    bool Settled() const { return mPos == mTarget; }

    // Puts the processed (left, right) over the dry input at this sample's gain and moves the
    // gain on. True when an owed reset is due now: the processed path has just gone silent.
    bool Mix(double dryLeft, double dryRight, double& left, double& right) {
        const double gain = static_cast<double>(mPos) / mLength;
        left = dryLeft + (left - dryLeft) * gain;
        right = dryRight + (right - dryRight) * gain;
        mPos += mPos < mTarget ? 1 : (mPos > mTarget ? -1 : 0);
        return TakeReset();
    }

    // For a slot whose effect makes no sound (the arpeggiator): the fade ends at once.
    bool Complete() {
        mPos = mTarget;
        return TakeReset();
    }

  private:
    bool TakeReset() {
        if (!mResetOwed || mPos > 0) return false;
        mResetOwed = false;
        mTarget = mBypassed ? 0 : mLength;
        return true;
    }

    // The processed signal's weight is mPos / mLength.
    int mPos = 1;
    int mTarget = 1; // 0 or mLength
    int mLength = 1;
    bool mBypassed = false;
    bool mResetOwed = false;
};

} // namespace hlv
