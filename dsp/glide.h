// Glides of effect settings: values that move to a new target in a short linear ramp instead
// of jumping, so a turned knob, host automation or a stepped choice never clicks. Audio thread.
#pragma once

#include "dsp/mod-common.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace hlv::dsp {

// Length of a settings glide: 10 ms, as long as the output stage's smoothing. A full-scale
// gain change then adds at most 1/480 of the signal per sample at 48 kHz.
inline constexpr double kGlideSeconds = 0.010;

// Glide length of a delay time that sets a read position: 30 ms, so even a jump across the
// whole range moves the read head at most about one and a half times normal speed.
inline constexpr double kDelayGlideSeconds = 0.030;

// Samples of a glide of `seconds` at `sampleRate`; at least 1.
inline int GlideSamples(double sampleRate, double seconds = kGlideSeconds) {
    return std::max(1, static_cast<int>(sampleRate * seconds));
}

// N values gliding together. Retarget starts a ramp of Length() samples from wherever the
// values are; the last step lands exactly on the targets. Settled, a Step costs one compare.
template <std::size_t N> class GlideSet {
  public:
    using Values = std::array<double, N>;

    // Ramp length in samples (at least 1); a running ramp keeps the slope it has.
    void SetLength(int samples) { mLength = std::max(1, samples); }
    int Length() const { return mLength; }

    // Values set at once, no ramp (Prepare, or a value that must not glide).
    void Jump(const Values& values) {
        mValue = values;
        mTarget = values;
        mLeft = 0;
    }
    void Jump(std::size_t i, double value) {
        mValue[i] = value;
        mStep[i] = (mTarget[i] - value) / std::max(1, mLeft);
        if (mLeft == 0) mTarget[i] = value;
    }

    // New targets: glide there, or with `glide` false take them at once.
    void Set(const Values& targets, bool glide) {
        if (glide) {
            Retarget(targets);
        } else {
            Jump(targets);
        }
    }

    void Retarget(const Values& targets) {
        mTarget = targets;
        for (std::size_t i = 0; i < N; ++i)
            mStep[i] = (targets[i] - mValue[i]) / mLength;
        mLeft = mLength;
    }

    bool Moving() const { return mLeft > 0; }
    void Step() {
        if (mLeft == 0) return;
        if (--mLeft == 0) {
            mValue = mTarget;
            return;
        }
        // Unrolled: this runs every sample of a glide, for every gliding effect.
#pragma GCC unroll 16
        for (std::size_t i = 0; i < N; ++i)
            mValue[i] += mStep[i];
    }

    double operator[](std::size_t i) const { return mValue[i]; }
    const Values& Now() const { return mValue; }
    const Values& Targets() const { return mTarget; }

  private:
    Values mValue{};
    Values mTarget{};
    Values mStep{}; // per sample, while mLeft > 0
    int mLeft = 0;  // samples to the targets
    int mLength = 480;
};

// Settings that any thread changes and the audio thread follows in a glide. Setters store
// their values and call Changed(); Process calls Follow(read) once per sample, read() giving
// the settings now. Until a sample has run since Restart nothing has been heard, so a change
// then applies at once.
template <std::size_t N> class SettingsGlide {
  public:
    void Changed() { mGeneration.Bump(); }

    // Prepare and Reset: the settings as they are, no glide pending.
    template <typename Read> void Restart(int length, Read read) {
        mGlide.SetLength(length);
        mGeneration.Sync();
        mGlide.Jump(read());
        mStarted = false;
    }

    // True when it took changed settings this sample.
    template <typename Read> bool Follow(Read read) {
        const bool changed = mGeneration.Take();
        if (changed) mGlide.Set(read(), mStarted);
        mStarted = true;
        mGlide.Step();
        return changed;
    }

    double operator[](std::size_t i) const { return mGlide[i]; }

  private:
    mod::SettingsGeneration mGeneration;
    GlideSet<N> mGlide;
    bool mStarted = false;
};

// Weights of K exclusive choices (stage counts, curves, modes): the chosen one glides to 1
// and the others to 0, so a stepped control crossfades instead of switching.
template <std::size_t K> class ChoiceBlend {
  public:
    void SetLength(int samples) { mWeights.SetLength(samples); }
    void Jump(std::size_t choice) {
        mChoice = choice;
        mWeights.Jump(OneHot(choice));
    }
    void Select(std::size_t choice) {
        if (choice == mChoice) return;
        mChoice = choice;
        mWeights.Retarget(OneHot(choice));
    }
    // Select, or with `glide` false Jump.
    void Set(std::size_t choice, bool glide) {
        if (glide) {
            Select(choice);
        } else {
            Jump(choice);
        }
    }
    std::size_t Choice() const { return mChoice; }
    bool Moving() const { return mWeights.Moving(); }
    void Step() { mWeights.Step(); }
    double Weight(std::size_t choice) const { return mWeights[choice]; }

  private:
    static std::array<double, K> OneHot(std::size_t choice) {
        std::array<double, K> w{};
        w[std::min(choice, K - 1)] = 1.0;
        return w;
    }
    GlideSet<K> mWeights;
    std::size_t mChoice = 0;
};

// Linear crossfade between an old and a new read position of a delay line, for times that
// jump too far to glide. A change during a fade waits until that fade has ended.
class TapCrossfade {
  public:
    void SetLength(int samples) { mLength = std::max(1, samples); }
    void Jump(double delay) {
        mFrom = mTo = mPending = delay;
        mPos = mLength;
    }
    void Retarget(double delay) { mPending = delay; }
    // Once per sample, before reading: starts the waiting change when no fade runs.
    void Advance() {
        if (mPos < mLength) {
            ++mPos;
        } else if (mPending != mTo) {
            mFrom = mTo;
            mTo = mPending;
            mPos = 0;
        }
    }
    bool Fading() const { return mPos < mLength; }
    double From() const { return mFrom; }
    double To() const { return mTo; }
    // Weight of the new position, 0..1.
    double Mix() const { return static_cast<double>(mPos) / mLength; }

  private:
    double mFrom = 0.0;
    double mTo = 0.0;
    double mPending = 0.0;
    int mPos = 1;
    int mLength = 1;
};

} // namespace hlv::dsp
