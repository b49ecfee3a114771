// Envelope: the voice's five-stage envelope generator (damp, attack, decay, sustain, release) with
// velocity dynamics, key follow and an optional attack overshoot. One double per engine sample.
#pragma once

#include "engine/decay-shape.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace hlv {

enum class EnvelopeStage : std::uint8_t {
    Idle = 0,
    Damp = 1,
    Attack = 2,
    Decay = 3,
    Sustain = 4,
    Release = 5
};

// Exponential segments: the attack aims at 1.3 and stops at 1 (it takes ln(1.3/0.3)/ln 3, about
// 1.33 attack times); decay and release close 8/9 of their distance in their nominal time. A retrigger
// of a sounding envelope with reset on first damps the level to 0.02 (0.15 ms time constant).
// Output = velocity gain x level (+ an overshoot of 1.1 x (1 - exp(-2 ln 3 / attack ms)) that
// decays in 6 ms, when enabled).
//
// Threads: the Set* time, level, dynamics and reset setters are called by the tone setters from
// any thread. Each is one relaxed atomic store; those that change coefficients then bump
// a generation counter (release), which the audio thread compares with the generation it last
// applied (acquire) before a tick, so a change made while it recomputes is never lost. Note,
// velocity, gates, ticks and Reset belong to the audio thread; Prepare and the option setters run
// while audio is stopped.
class Envelope {
  public:
    static constexpr double kDefaultRate = 48000.0;
    static constexpr double kMinAttackMs = 2.0;
    static constexpr double kMinDecayMs = 0.1;
    static constexpr double kMinReleaseMs = 0.1;
    static constexpr double kMaxKeyFollow = 1.25;
    static constexpr double kAttackTarget = 1.3;
    static constexpr double kDampFloor = 0.02; // retrigger damping ends at this level
    static constexpr double kDampMs = 0.15;    // retrigger damping time constant
    static constexpr double kEndThreshold = 1e-5;
    static constexpr double kBumpMs = 6.0; // overshoot decay time constant
    static constexpr double kBumpFloor = 1e-4;
    static constexpr int kCenterNote = 60; // key follow is neutral here

    Envelope();
    Envelope(const Envelope&) = delete;
    Envelope& operator=(const Envelope&) = delete;

    // rate <= 0 (or not finite) means 48000; level and overshoot cleared; coefficients recomputed.
    void Prepare(double rate);
    // Stage Idle, level and overshoot 0.
    void Reset();

    void SetAttackTime(double ms);  // at least 2
    void SetDecayTime(double ms);   // at least 0.1
    void SetReleaseTime(double ms); // at least 0.1
    void SetSustainLevel(double x); // 0..1
    void SetKeyFollow(double x);    // 0..1.25; higher notes run faster
    void SetDynamicsEnabled(bool on);
    void SetDynamicsLevel(double x); // 0..1, velocity weight on gain and decay
    void SetDynamicsTime(double x);  // 0..1, velocity weight on the attack
    void SetDynamicsSens(double x);  // 0..1, the patch-wide sensitivity
    void SetResetOnTrigger(bool on);

    // Per-instance options, set once by the voice.
    void SetGainCurveA(bool on);    // velocity gain curve A instead of B
    void SetDecayCurveAlt(bool on); // alternative decay velocity factor
    void SetAttackBump(bool on);    // overshoot after the attack
    void SetDecayShaping(bool on);  // decay output passes DecayShapeCurve

    // Key plus 12 x octave shift, and velocity 0..1; set by the voice before each gate-on.
    void SetNote(int note) { mNote = note; }
    void SetVelocity(double velocity);

    void GateOn(bool legato);
    void GateOff();
    double Tick();
    // Tick for an envelope whose output nobody reads this sample: the same state change, without
    // the output's decay shaping.
    void Step();

    EnvelopeStage Stage() const { return mStage; }
    bool IsIdle() const { return mStage == EnvelopeStage::Idle; }
    bool IsAttack() const { return mStage == EnvelopeStage::Attack; }
    bool IsDecay() const { return mStage == EnvelopeStage::Decay; }
    bool IsRelease() const { return mStage == EnvelopeStage::Release; }
    double Level() const { return mLevel; }
    double Gain() const { return mGain; }
    double ReleaseStart() const { return mReleaseStart; }
    double SustainLevel() const { return mSustain.load(std::memory_order_relaxed); }

    double EffectiveAttackMs() const; // attack time after key follow and velocity, at least 2
    double VelocityGain() const;
    double DecayTimeFactor() const;

  private:
    friend class VoiceLanes; // the voice lane kernels run this envelope's state in lanes

    double KeyFollowScale() const;
    void UpdateCoefficients();
    double ShapedDecay(double level, double sustain);
    void Advance(double sustain);
    double InverseDecaySpan(double sustain);
    void MarkDirty() { mGeneration.fetch_add(1, std::memory_order_release); }

    // Settings (any thread).
    std::atomic<double> mAttackMs{10.0};
    std::atomic<double> mDecayMs{200.0};
    std::atomic<double> mSustain{0.7};
    std::atomic<double> mReleaseMs{300.0};
    std::atomic<double> mKeyFollow{0.0};
    std::atomic<bool> mDynamicsOn{true};
    std::atomic<double> mDynamicsLevel{0.7};
    std::atomic<double> mDynamicsTime{0.0};
    std::atomic<double> mDynamicsSens{1.0};
    std::atomic<bool> mResetOnTrigger{true};
    std::atomic<bool> mGainCurveA{false};
    std::atomic<bool> mDecayCurveAlt{false};
    std::atomic<bool> mAttackBump{false};
    std::atomic<bool> mDecayShaping{false};
    std::atomic<std::uint32_t> mGeneration{1}; // bumped by every coefficient-changing setter

    // Audio-thread state.
    double mSampleRate = kDefaultRate;
    std::uint32_t mAppliedGeneration = 0; // generation the coefficients were computed from
    int mNote = kCenterNote;              // key + 12 x octave
    double mVelocity = 1.0;
    double mAttackCoef = 0.0;  // exp(-1 / (attack samples / ln 3))
    double mDecayCoef = 0.0;   // exp(-1 / (decay samples / ln 9))
    double mReleaseCoef = 0.0; // exp(-1 / (release samples / ln 9))
    double mBumpAmount = 0.0;
    double mBumpCoef = 0.0;     // exp(-1 / 6 ms in samples)
    double mDampCoef = 0.0;     // exp(-1 / 0.15 ms in samples)
    std::size_t mShapeHint = 1; // decay-shape segment of the last tick, where the next search starts
    double mSpanSustain = -1.0; // sustain the stored 1 / (1 - sustain) belongs to; -1 none yet
    double mInverseSpan = 1.0;
    EnvelopeStage mStage = EnvelopeStage::Idle;
    double mLevel = 0.0;
    double mBump = 0.0;
    double mGain = 1.0;
    double mPendingGain = 1.0; // takes over when Damp ends
    double mReleaseStart = 0.0;
};

// Inline: the voice ticks four envelopes every sample.
inline double Envelope::InverseDecaySpan(double sustain) {
    if (sustain != mSpanSustain) {
        mSpanSustain = sustain;
        mInverseSpan = 1.0 / (1.0 - sustain);
    }
    return mInverseSpan;
}

inline double Envelope::ShapedDecay(double level, double sustain) {
    // e is held to 0..1: the sustain setting can move above the level between ticks, and sqrt of a
    // negative e would turn the level into NaN for the rest of the note. sustain < 1 here.
    const double e = std::clamp((level - sustain) * InverseDecaySpan(sustain), 0.0, 1.0);
    return ((DecayShapeCurve(e, mShapeHint) - e) * std::sqrt(e) + e) * (1.0 - sustain) + sustain;
}

[[gnu::always_inline]] inline void Envelope::Advance(double sustain) {
    switch (mStage) {
    case EnvelopeStage::Idle:
        break;
    case EnvelopeStage::Damp:
        mLevel *= mDampCoef;
        if (mLevel <= kDampFloor) {
            mGain = mPendingGain;
            mStage = EnvelopeStage::Attack;
        }
        break;
    case EnvelopeStage::Attack:
        mLevel = kAttackTarget - (kAttackTarget - mLevel) * mAttackCoef;
        if (mLevel >= 1.0) {
            mLevel = 1.0;
            mBump = mBumpAmount;
            mStage = EnvelopeStage::Decay;
        }
        break;
    case EnvelopeStage::Decay:
        mLevel = (mLevel - sustain) * mDecayCoef + sustain;
        if (mLevel - sustain < kEndThreshold) {
            mLevel = sustain;
            mStage = EnvelopeStage::Sustain;
        }
        break;
    case EnvelopeStage::Sustain:
        mLevel = sustain;
        break;
    case EnvelopeStage::Release:
        mLevel *= mReleaseCoef;
        if (mLevel < kEndThreshold) {
            mLevel = 0.0;
            mStage = EnvelopeStage::Idle;
        }
        break;
    }
}

[[gnu::always_inline]] inline double Envelope::Tick() {
    if (mStage == EnvelopeStage::Idle) return 0.0;
    if (mGeneration.load(std::memory_order_acquire) != mAppliedGeneration) UpdateCoefficients();
    const double sustain = mSustain.load(std::memory_order_relaxed);
    Advance(sustain);

    double y = mLevel;
    if (mStage == EnvelopeStage::Decay && sustain < 1.0 && mDecayShaping.load(std::memory_order_relaxed)) {
        y = ShapedDecay(mLevel, sustain);
    }
    if (mBump > 0.0) {
        const double limited = std::min(1.0, mGain);
        const double out = mGain * y + limited * limited * mBump;
        mBump *= mBumpCoef;
        if (mBump < kBumpFloor) mBump = 0.0;
        return out;
    }
    return mGain * y;
}

[[gnu::always_inline]] inline void Envelope::Step() {
    if (mStage == EnvelopeStage::Idle) return;
    if (mGeneration.load(std::memory_order_acquire) != mAppliedGeneration) UpdateCoefficients();
    Advance(mSustain.load(std::memory_order_relaxed));
    if (mBump > 0.0) {
        mBump *= mBumpCoef;
        if (mBump < kBumpFloor) mBump = 0.0;
    }
}

} // namespace hlv
