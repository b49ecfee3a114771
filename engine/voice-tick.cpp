// Voice::TickControl, Voice::TickVcos and Voice::TickMix: one engine sample of envelopes, filter
// settings and VCA gain with the stage-dependent filter-envelope and VCA shaping, then of pitch
// modulation and oscillators, then (after the saturation) of mix and high-pass. The ladder itself
// runs in Voice::TickFilter.
#include "engine/voice.h"

#include "engine/fast-exp2.h"
#include "engine/voice-curves.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace hlv {

namespace {

constexpr int kDriftInterval = 64;               // samples between drift updates
constexpr double kPwmDepth = 0.42;
constexpr double kNegativeCrossMod = 0.65;         // downward cross-mod swings are shallower
constexpr double kOctavesPerSemitone = 1.0 / 12.0; // a multiply: the pitch paths divide no more

enum FenvPhase : int { kAttack = 0, kDecay = 1, kRelease = 2, kOther = 3 };

int PhaseOf(const Envelope& eg) {
    switch (eg.Stage()) {
    case EnvelopeStage::Attack:
        return kAttack;
    case EnvelopeStage::Decay:
        return kDecay;
    case EnvelopeStage::Release:
        return kRelease;
    default:
        return kOther;
    }
}

// Where the master's wrap fell inside this sample, for the slave's restart.
double SyncFraction(const Vco& master) {
    const double increment = master.Increment();
    if (increment == 0.0) return 0.0;
    const double x = master.Phase() / increment;
    return (x >= 0.0 && x < 1.0) ? x : 0.0;
}

// 2^x behind a cache of its input.
double CachedExp2(double x, double& input, double& result) {
    if (x != input) {
        input = x;
        result = FastExp2(x);
    }
    return result;
}

} // namespace

void Voice::UpdateDrift() {
    if (--mDriftCounter >= 1) return;
    mDriftCounter = kDriftInterval;
    constexpr double kTwoPi = 2.0 * std::numbers::pi;
    constexpr double kRates[3] = {0.08, 0.17, 0.31}; // Hz
    const double step = kTwoPi * kDriftInterval / mSampleRate;
    for (int i = 0; i < 3; ++i) {
        mDriftPhase[i] += step * kRates[i];
        if (mDriftPhase[i] >= kTwoPi) mDriftPhase[i] -= kTwoPi * std::floor(mDriftPhase[i] / kTwoPi);
    }
    const double s1 = std::sin(mDriftPhase[0]);
    const double s2 = std::sin(mDriftPhase[1]);
    const double s3 = std::sin(mDriftPhase[2]);
    const double common =
        (s1 + 0.7 * s2 + 0.5 * s3) / 2.2 * mDriftDepth.load(std::memory_order_relaxed) / 1200.0;
    const double split = (0.5 * s1 - 0.3 * s2 - 0.2 * s3) * 0.2 / 1200.0;
    mDrift1 = common + split;
    mDrift2 = common - split;
}

double Voice::ShapeFilterEnvelope(double e, bool env2) {
    const int phase = PhaseOf(mEg[env2 ? 3 : 1]);
    const int last = mFenvPhase;
    if (phase == kAttack && last != kAttack && mFenvRetrigger) {
        // A retriggered sounding voice: the filter never drops below where it was.
        mFenvFloor = true;
        mFenvFloorValue = mFenvW;
        mFenvRetrigger = false;
    }
    if (phase == kDecay && last == kAttack)
        mFenvDecayOffset = mFenvW - FilterEnvShapeCurve(e, mFenvShapeHint);
    if (phase == kRelease && last != kRelease) {
        const double c = FilterEnvShapeCurve(e, mFenvShapeHint);
        mFenvReleaseScale = (last == kAttack && c > 1e-9) ? mFenvW / c : 1.0;
    }
    if (phase != kDecay) mFenvDecayOffset = 0.0;
    if (phase != kAttack) mFenvFloor = false;

    if (e != mFenvE || phase != last || phase == kDecay) {
        mFenvE = e;
        switch (phase) {
        case kAttack:
            mFenvW = VcfAttackShape(std::clamp(e, 0.0, 1.0));
            if (mFenvFloor) mFenvW = std::max(mFenvW, mFenvFloorValue);
            break;
        case kDecay:
            mFenvW = FilterEnvShapeCurve(e, mFenvShapeHint) + mFenvDecayOffset;
            mFenvDecayOffset *= mDecayOffsetFactor;
            if (std::abs(mFenvDecayOffset) < 1e-6) mFenvDecayOffset = 0.0;
            break;
        case kRelease:
            mFenvW = FilterEnvShapeCurve(e, mFenvShapeHint) * mFenvReleaseScale;
            break;
        default:
            mFenvW = FilterEnvShapeCurve(e, mFenvShapeHint);
            break;
        }
    }
    mFenvPhase = phase;
    return mFenvW;
}

double Voice::ShapeVca(double e2) {
    const Envelope& eg = mEg[2];
    const double gain = eg.Gain();
    if (gain != mVcaGainInput) {
        mVcaGainInput = gain;
        mVcaInverseGain = gain > 1e-9 ? 1.0 / gain : 0.0;
    }
    double j = e2 * mVcaInverseGain;
    if (!eg.IsRelease()) mVcaLatch = false;
    switch (eg.Stage()) {
    case EnvelopeStage::Attack:
        if (mVcaRetrigger) {
            // Continue from the level the voice had instead of restarting at zero.
            mVcaRestart = j < 1.0;
            mVcaStartLevel = j;
            mVcaStartShaped = mVcaShaped;
            mVcaRetrigger = false;
        }
        if (mVcaRestart) {
            const double span = 1.0 - mVcaStartLevel;
            const double h = span <= 1e-6 ? 1.0 : std::clamp((j - mVcaStartLevel) / span, 0.0, 1.0);
            j = VcaAttackCurve(h) * (1.0 - mVcaStartShaped) + mVcaStartShaped;
        } else {
            j = VcaAttackCurve(j);
        }
        break;
    case EnvelopeStage::Decay: {
        const double s = eg.SustainLevel();
        const double d = 1.0 - s;
        if (s != mVcaSustainInput) {
            mVcaSustainInput = s;
            mVcaInverseSpan = d > 1e-6 ? 1.0 / d : 0.0;
        }
        if (d > 1e-6)
            j = DecayShapeCurve(std::clamp((j - s) * mVcaInverseSpan, 0.0, 1.0), mVcaDecayHint) * d + s;
        break;
    }
    case EnvelopeStage::Release:
        if (!mVcaLatch) {
            mVcaLatch = true;
            mVcaLatchShaped = mVcaShaped;
            mVcaLatchR = gain * eg.ReleaseStart();
            mVcaLatchInverseR = mVcaLatchR <= 1e-6 ? 0.0 : 1.0 / mVcaLatchR;
        }
        j = mVcaLatchR <= 1e-6
                ? 0.0
                : mVcaLatchShaped *
                      VcaReleaseShape(std::clamp(e2 * mVcaLatchInverseR, 0.0, 1.0), mVcaReleaseHint);
        break;
    default:
        break;
    }
    mVcaShaped = j;
    return j;
}

bool Voice::TickControl(double lfo1) {
    if (!mActive) {
        mVco2Older = mVco2Newer = 0.0;
        return false;
    }
    ApplySettings();
    const auto relaxed = std::memory_order_relaxed;

    // 1-2. Envelopes and the ENV1 modulation depth.
    // Only the filter envelope selected for the cutoff is read; the other one just runs on.
    const bool fenv2 = mVcfEnvSelect.load(relaxed) != VcfEnvSelect::Env1;
    const double e0 = mEg[0].Tick();
    double fenv = 0.0;
    if (fenv2) {
        mEg[1].Step();
        fenv = mEg[3].Tick();
    } else {
        fenv = mEg[1].Tick();
        mEg[3].Step();
    }
    const double e2 = mEg[2].Tick();
    // The ENV1 depth only ever scales the VCO and cross-mod ENV1 amounts: with both at 0 the lookup
    // waits (its cache input goes stale and refreshes once an amount is set).
    // TickOscillators uses the amounts read here, so the two never disagree within a sample.
    mTickVcoModEnv1 = mVcoModEnv1.load(relaxed);
    mTickCrossModEnv1 = mCrossModEnv1.load(relaxed);
    if ((mTickVcoModEnv1 != 0.0 || mTickCrossModEnv1 != 0.0) && e0 != mD1Input) {
        mD1Input = e0;
        mD1 = Env1DepthFromLevel(std::clamp(e0, 0.0, 1.0));
    }

    // 3-5. Delayed LFO1, glide, drift.
    const double l1d = mRamp.Tick() * lfo1;
    mGlideCurrent += (mGlideTarget - mGlideCurrent) * mGlideCoef;
    if (std::abs(mGlideTarget - mGlideCurrent) < 1e-9) mGlideCurrent = mGlideTarget;
    const double g = (mGlideCurrent - mGlideTarget) * kOctavesPerSemitone;
    UpdateDrift();
    mTickEnv1 = e0;
    mTickLfo1 = l1d;
    mTickGlide = g;
    const double modAmount = mModAmount.load(relaxed);
    const double atSens = mAftertouchSens.load(relaxed);
    const AftertouchMode atMode = mAftertouchMode.load(relaxed);

    // 15-16. Filter envelope and cutoff (the ladder runs in TickFilter).
    const double w = ShapeFilterEnvelope(fenv, fenv2);
    const double vcfKeyFollow = mVcfKeyFollow.load(relaxed);
    const int note = mKey + 12 * mOctave.load(relaxed);
    const double keyTarget =
        vcfKeyFollow > 0.0 ? ((note - 60) * kOctavesPerSemitone + g) * vcfKeyFollow : 0.0;
    const double k = mKeyTrack.Step(keyTarget);
    double fc = std::max(1.0, mCutoff.Step(mCutoffTarget.load(relaxed)));
    const double q = mResonance.Step(mResonanceTarget.load(relaxed));
    const double envAmount = mVcfEnvAmount.load(relaxed);
    const bool envInv = mVcfEnvPolarity.load(relaxed) == Polarity::Inv;
    if (envAmount > 0.0 && w > 0.0) {
        if (fc != mPctInput) {
            mPctInput = fc;
            mPct = VcfCutoffPercent(fc);
        }
        const double t = std::clamp(mPct + (envInv ? -1.0 : 1.0) * envAmount * w, 0.0, 100.0);
        if (t != mCutoffHzInput) { // held still in sustain
            mCutoffHzInput = t;
            mCutoffHz = VcfCutoffHz(t, mCutoffHzHint);
        }
        fc = std::clamp(mCutoffHz, 5.0, 30000.0);
    }
    double m = l1d * mVcfLfoDepth.load(relaxed) + k;
    if (atMode == AftertouchMode::Vcf) {
        const double at = std::clamp(modAmount * atSens, 0.0, 1.0) * 100.0;
        if (at != mAtCutInput) {
            mAtCutInput = at;
            mAtCutOct = AftertouchCutoffOctaves(at);
        }
        m += mAtCutOct;
    }
    fc *= CachedExp2(m, mPowCutInput, mPowCut);
    if (envAmount > 0.0 && !envInv) {
        const int phase = mFenvPhase;
        const double floor =
            (phase == kDecay || phase == kRelease || w <= 0.0) ? 1.0 : (phase == kAttack ? 5.0 : 15.0);
        fc = std::max(fc, floor);
    }
    mVcf.SetCutoff(std::max(1.0, fc), q);

    // 17-18. VCA.
    const double j = ShapeVca(e2);
    // (1 - amount)^((1 - lfo1) / 2): the LFO dips the level by up to the amount.
    const double am = mVcaLfoHalfLog2 != 0.0 ? FastExp2((1.0 - lfo1) * mVcaLfoHalfLog2) : 1.0;
    const double target = mVcaLevel.Step(mVcaLevelTarget.load(relaxed)) * j * mEg[2].Gain() * am;
    mVcaOut += (target - mVcaOut) * mVcaOutCoef;

    // 19-20. ENV2 has ended: the voice is free from the next sample on (TickFilter still runs for
    // this one).
    if (mEg[2].IsIdle()) mActive = false;
    return true;
}

void Voice::TickVcos(double noise, double lfo1, double lfo2, double* raw) {
    const auto relaxed = std::memory_order_relaxed;

    // 6. Pitch offsets in octaves.
    const double modAmount = mModAmount.load(relaxed);
    const double atSens = mAftertouchSens.load(relaxed);
    const AftertouchMode atMode = mAftertouchMode.load(relaxed);
    const double e0 = mTickEnv1;
    const double d1 = mD1;
    const double l1d = mTickLfo1;
    const double g = mTickGlide;
    const double mod = l1d * mVcoModLfo.load(relaxed) + d1 * mTickVcoModEnv1;
    const double vib = atMode == AftertouchMode::Vco ? 2.0 * modAmount * atSens * lfo2 : 0.0;
    const double bend = mBend.load(relaxed) * mBendRange.load(relaxed) * kOctavesPerSemitone;
    const double o1 = (VcoModSign(mVco1ModMode.load(relaxed)) * mod + vib) * kOctavesPerSemitone +
                      bend * BendModeFactor(mVco1BendMode.load(relaxed)) + g + mDrift1;
    const double o2 = (VcoModSign(mVco2ModMode.load(relaxed)) * mod + vib) * kOctavesPerSemitone +
                      bend * BendModeFactor(mVco2BendMode.load(relaxed)) + g + mDrift2;

    // 7. Pulse width.
    double p = 0.0;
    switch (mPwmSource.load(relaxed)) {
    case PwmSource::Env1:
        p = e0;
        break;
    case PwmSource::Lfo1:
        p = lfo1;
        break;
    case PwmSource::Kbd:
        p = std::clamp((mKey - 60) / 24.0, -1.0, 1.0);
        break;
    }
    const double pwmSign = mPwmPolarity.load(relaxed) == Polarity::Inv ? -1.0 : 1.0;
    const double width =
        std::clamp(mPulseWidth.load(relaxed) + pwmSign * mPwmAmount.load(relaxed) * p * kPwmDepth, 0.0, 1.0);
    mVco1.SetPulseWidth(width);
    mVco2.SetPulseWidth(width);

    // 8-9. Frequencies, VCO1 cross-modulated by VCO2's last output.
    mVco2.SetFrequency(mVco2Base * CachedExp2(o2, mPow2Input, mPow2));
    const double xmodPercent =
        std::clamp(d1 * mTickCrossModEnv1 + mCrossModManual.load(relaxed), 0.0, 1.0) * 100.0;
    if (xmodPercent != mXmodInput) {
        mXmodInput = xmodPercent;
        mXmodOct = CrossModOctaves(xmodPercent);
    }
    double x = 0.0;
    if (mXmodOct != 0.0) {
        const double xmodSign = mCrossModPolarity.load(relaxed) == Polarity::Inv ? -1.0 : 1.0;
        x = 0.5 * (mVco2Older + mVco2Newer) * xmodSign * mXmodOct;
        if (x < 0.0) x *= kNegativeCrossMod;
    }
    mVco1.SetFrequency(mVco1Base * CachedExp2(o1 + x, mPow1Input, mPow1));

    // 10-11. Oscillators and hard sync.
    raw[0] = mVco1.Tick();
    raw[1] = mVco2.TickOrHold(noise);
    const VcoSync sync = mVcoSync.load(relaxed);
    if (sync == VcoSync::OneToTwo && mVco1.Wrapped()) mVco2.SyncReset(SyncFraction(mVco1));
    if (sync == VcoSync::TwoToOne && mVco2.Wrapped()) mVco1.SyncReset(SyncFraction(mVco2));
}

void Voice::TickMix(double s1, double s2) {
    const auto relaxed = std::memory_order_relaxed;

    // 12-14. Levels of the saturated oscillators, VCO2 history, HI shelf, mix and high-pass.
    mVco2Older = mVco2Newer;
    mVco2Newer = s2 * Vco2WaveLevel(mVco2.Waveform());
    double vco2 = mVco2Newer;
    if (!mVco2RangeKnob.load(relaxed) && mVco2Range.load(relaxed) == 6) {
        vco2 = mShelf.Process(vco2);
    } else {
        mShelf.Clear();
    }
    const double mix = vco2 * mVco2Gain + s1 * Vco1WaveLevel(mVco1.Waveform()) * mVco1Gain;
    mFilterInput = mHpf.Process(mix) * 0.5;
}

} // namespace hlv
