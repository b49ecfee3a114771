// VoiceLanes: binding voices to slots, copying their state in and out, the settings refresh, and the
// per-lane calls into the voice objects that the kernels make.
#include "engine/voice-lanes.h"

#include "engine/cpu-features.h"
#include "engine/vcf.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace hlv {

namespace {

using namespace lanes;

// Turns semitones into octaves for the note and pitch-bend rows; 12 semitones give 1.0.
constexpr double kOctavesPerSemitone = 1.0 / 12.0;
// NaN compares unequal to every value, itself included. A cache row holding it never matches an
// input, so the next lookup recomputes.
constexpr double kNoInput = std::numeric_limits<double>::quiet_NaN(); // a cache input nothing equals

// Flags travel in the double rows as 1.0 or 0.0. StoreRunning turns any nonzero value back into
// true.
double AsDouble(bool b) {
    return b ? 1.0 : 0.0;
}

} // namespace

namespace lanes {
// std::log2 is not constexpr, so these are set at dynamic initialisation. kInverseTiltSpan is 1
// over the width of the tilt range in octaves.
const double kLog2TiltLow = std::log2(Vcf::kTiltLowHz);
const double kInverseTiltSpan = 1.0 / (std::log2(Vcf::kTiltHighHz) - kLog2TiltLow);
} // namespace lanes

// Steps down one level at a time, and the second test sees the result of the first. An Avx512
// request on a CPU with neither extension therefore ends as Scalar.
VoiceKernel SupportedVoiceKernel(VoiceKernel kernel) {
    if (kernel == VoiceKernel::Avx512 && !CpuHasAvx512()) kernel = VoiceKernel::Avx2;
    if (kernel == VoiceKernel::Avx2 && !CpuHasAvx2()) kernel = VoiceKernel::Scalar;
    return kernel;
}

// Asks for the widest kernel and keeps what the CPU supports.
VoiceKernel DefaultVoiceKernel() {
    return SupportedVoiceKernel(VoiceKernel::Avx512);
}

// -1 marks a voice with no slot and a slot with no voice. Load, Store and Unbind skip a voice
// whose slot is negative.
VoiceLanes::VoiceLanes() {
    mSlotOfVoice.fill(-1);
    mVoiceIndexOfSlot.fill(-1);
}

// Any kernel other than Avx512, Scalar included, becomes Avx2 here, giving 8 or 4 slots per group.
// A new width regroups the slots, so quiet flags kept from the old grouping would cover the wrong
// slots.
void VoiceLanes::SetKernel(VoiceKernel kernel) {
    mKernel = kernel == VoiceKernel::Avx512 ? VoiceKernel::Avx512 : VoiceKernel::Avx2;
    mWidth = mKernel == VoiceKernel::Avx512 ? 8 : 4;
    mQuiet.fill(0); // the groups are others now
}

// Slots stay packed: the new voice takes slot mCount. The voice index is a bit of mBound, so it
// must be below the bit width of unsigned, and a voice already bound would get a second slot. The
// slot's group is woken, e.g. slot 5 at width 4 is group 1.
void VoiceLanes::Bind(int voice, Voice& v) {
    const int slot = mCount++;
    mBound |= 1u << voice;
    mSlotOfVoice[static_cast<unsigned>(voice)] = slot;
    mVoiceIndexOfSlot[static_cast<unsigned>(slot)] = voice;
    mVoiceOfSlot[static_cast<unsigned>(slot)] = &v;
    LoadSettings(slot, v);
    LoadRunning(slot, v);
    SetQuiet(slot / mWidth, false);
}

// Reloads both settings and running state from the voice object into its slot; an unbound voice is
// ignored.
void VoiceLanes::Load(int voice) {
    const int slot = SlotOf(voice);
    if (slot < 0) return;
    Voice& v = *mVoiceOfSlot[static_cast<unsigned>(slot)];
    LoadSettings(slot, v);
    LoadRunning(slot, v);
    SetQuiet(slot / mWidth, false);
}

// Writes only running state back. Settings rows are copies of the voice's own values, so there is
// nothing to return.
void VoiceLanes::Store(int voice) {
    const int slot = SlotOf(voice);
    if (slot >= 0) StoreRunning(slot, *mVoiceOfSlot[static_cast<unsigned>(slot)]);
}

// Removes a voice by moving the last slot into the freed one, so slots 0..mCount-1 stay packed.
// With three slots and the voice in slot 0 leaving, slot 2's rows move to slot 0 and that voice
// now maps to slot 0. The leaving voice's lane state is not stored, so anything computed since its
// last Store is dropped.
void VoiceLanes::Unbind(int voice) {
    const int slot = SlotOf(voice);
    if (slot < 0) return;
    const int last = --mCount;
    // When the leaving voice already holds the last slot, nothing moves.
    if (slot != last) {
        CopySlot(last, slot);
        const int moved = mVoiceIndexOfSlot[static_cast<unsigned>(last)];
        mVoiceIndexOfSlot[static_cast<unsigned>(slot)] = moved;
        mVoiceOfSlot[static_cast<unsigned>(slot)] = mVoiceOfSlot[static_cast<unsigned>(last)];
        mSlotOfVoice[static_cast<unsigned>(moved)] = slot;
    }
    mSlotOfVoice[static_cast<unsigned>(voice)] = -1;
    mBound &= ~(1u << voice);
    mVoiceIndexOfSlot[static_cast<unsigned>(last)] = -1;
    mVoiceOfSlot[static_cast<unsigned>(last)] = nullptr;
    // The freed slot and the old last slot can sit in different groups, so both groups are woken.
    SetQuiet(slot / mWidth, false);
    SetQuiet(last / mWidth, false);
    // The freed lane keeps computing beside its group's voices: give it a silent, finite state.
    for (auto& row : mRows)
        row[static_cast<unsigned>(last)] = 0.0;
}

// Always unbinds the voice in the last slot, so each Unbind takes the path where nothing moves.
void VoiceLanes::UnbindAll() {
    while (mCount > 0)
        Unbind(mVoiceIndexOfSlot[static_cast<unsigned>(mCount - 1)]);
}

// Copies every row alike: settings, running state and caches.
void VoiceLanes::CopySlot(int from, int to) {
    for (auto& row : mRows)
        row[static_cast<unsigned>(to)] = row[static_cast<unsigned>(from)];
}

// Wakes every group and reloads settings only; running state in the rows is left as it is.
void VoiceLanes::RefreshSettings() {
    mQuiet.fill(0);
    for (int slot = 0; slot < mCount; ++slot)
        LoadSettings(slot, *mVoiceOfSlot[static_cast<unsigned>(slot)]);
}

// Brings the voice's pending settings up to date on the voice object first, then copies them into
// this slot's settings rows.
void VoiceLanes::LoadSettings(int slot, Voice& v) {
    const auto s = static_cast<unsigned>(slot);
    const auto relaxed = std::memory_order_relaxed;
    // What the voice's own tick would apply before its next sample (pitch, glide, mix, VCA LFO) and
    // what its envelopes, high-pass and LFO delay would pick up.
    v.ApplySettings();
    // An envelope recomputes its coefficients only when its generation counter differs from the
    // one it last applied.
    for (Envelope& eg : v.mEg)
        if (eg.mGeneration.load(std::memory_order_acquire) != eg.mAppliedGeneration) eg.UpdateCoefficients();
    // The generation read for the comparison is the one passed to ApplyCutoff, so the apply works
    // from the same count; the delay ramp below does the same.
    const std::uint32_t hpfGeneration = v.mHpf.mGeneration.load(std::memory_order_acquire);
    if (hpfGeneration != v.mHpf.mAppliedGeneration) v.mHpf.ApplyCutoff(hpfGeneration);
    const std::uint32_t rampGeneration = v.mRamp.mGeneration.load(std::memory_order_acquire);
    if (rampGeneration != v.mRamp.mAppliedGeneration) v.mRamp.ApplyDelay(rampGeneration);

    auto set = [&](int row, double value) { mRows[static_cast<unsigned>(row)][s] = value; };
    set(kVco1Base, v.mVco1Base);
    set(kVco2Base, v.mVco2Base);
    set(kGlideCoef, v.mGlideCoef);
    set(kVco1Gain, v.mVco1Gain);
    set(kVco2Gain, v.mVco2Gain);
    set(kVcaLfoHalfLog2, v.mVcaLfoHalfLog2);
    set(kFenv2, AsDouble(v.mVcfEnvSelect.load(relaxed) != VcfEnvSelect::Env1));
    set(kVcoModEnv1, v.mVcoModEnv1.load(relaxed));
    set(kCrossModEnv1, v.mCrossModEnv1.load(relaxed));
    set(kModAmount, v.mModAmount.load(relaxed));
    set(kAtSens, v.mAftertouchSens.load(relaxed));
    set(kAtVcf, AsDouble(v.mAftertouchMode.load(relaxed) == AftertouchMode::Vcf));
    set(kVcfKeyFollow, v.mVcfKeyFollow.load(relaxed));
    // Octaves from note 60, where note is key + 12 x octave. Key 67 at octave 0 gives 7 / 12,
    // about 0.583; key 72 at octave -1 gives 0.
    const int note = v.mKey + 12 * v.mOctave.load(relaxed);
    set(kNoteOct, (note - 60) * kOctavesPerSemitone);
    set(kCutoffTarget, v.mCutoffTarget.load(relaxed));
    set(kResonanceTarget, v.mResonanceTarget.load(relaxed));
    set(kVcfEnvAmount, v.mVcfEnvAmount.load(relaxed));
    set(kVcfEnvInv, AsDouble(v.mVcfEnvPolarity.load(relaxed) == Polarity::Inv));
    set(kVcfLfoDepth, v.mVcfLfoDepth.load(relaxed));
    set(kVcaLevelTarget, v.mVcaLevelTarget.load(relaxed));
    set(kVcoModLfo, v.mVcoModLfo.load(relaxed));
    set(kBendOct, v.mBend.load(relaxed) * v.mBendRange.load(relaxed) * kOctavesPerSemitone);
    set(kModSign1, VcoModSign(v.mVco1ModMode.load(relaxed)));
    set(kModSign2, VcoModSign(v.mVco2ModMode.load(relaxed)));
    set(kBendFactor1, BendModeFactor(v.mVco1BendMode.load(relaxed)));
    set(kBendFactor2, BendModeFactor(v.mVco2BendMode.load(relaxed)));
    set(kPwmSource, static_cast<int>(v.mPwmSource.load(relaxed)));
    set(kKbdPwm, std::clamp((v.mKey - 60) / 24.0, -1.0, 1.0));
    set(kPwmSign, v.mPwmPolarity.load(relaxed) == Polarity::Inv ? -1.0 : 1.0);
    set(kPulseWidth, v.mPulseWidth.load(relaxed));
    set(kPwmAmount, v.mPwmAmount.load(relaxed));
    set(kCrossModManual, v.mCrossModManual.load(relaxed));
    set(kCrossModSign, v.mCrossModPolarity.load(relaxed) == Polarity::Inv ? -1.0 : 1.0);
    set(kSync, static_cast<int>(v.mVcoSync.load(relaxed)));
    set(kVco1Level, Vco1WaveLevel(v.mVco1.Waveform()));
    set(kVco2Level, Vco2WaveLevel(v.mVco2.Waveform()));
    const bool shelf = !v.mVco2RangeKnob.load(relaxed) && v.mVco2Range.load(relaxed) == 6;
    // Out of the HI range the voice's tick clears the shelf every sample; it stays clear until the
    // range comes back, so clearing it once here is the same.
    if (!shelf) v.mShelf.Clear();
    set(kShelfHi, AsDouble(shelf));
    set(kCutoffCoef, v.mCutoff.coef);
    set(kResonanceCoef, v.mResonance.coef);
    set(kVcaLevelCoef, v.mVcaLevel.coef);
    set(kKeyTrackCoef, v.mKeyTrack.coef);
    set(kVcaOutCoef, v.mVcaOutCoef);
    set(kDecayOffsetFactor, v.mDecayOffsetFactor);
    set(kHpfR, v.mHpf.mR);
    set(kRampFadeIncrement, v.mRamp.mFadeIncrement);
    // Filter limits go in as Hz: the cutoff cap and the feedback fade start are both ratios times
    // the filter's sample rate.
    const Vcf& f = v.mVcf;
    set(kVcfMaxCutoff, Vcf::kMaxCutoffRatio * f.mSampleRate);
    set(kVcfMaxStepHz, f.mMaxStepHz);
    set(kVcfStepScale, f.mStepScale);
    set(kVcfFadeStart, Vcf::kFeedbackFadeStart * f.mSampleRate);
    set(kVcfInverseFadeSpan, f.mInverseFadeSpan);
    set(kVcfJitterCoef, f.mJitterCoef);
    set(kVcfJitterScale, f.mJitterScale);
    set(kVcfSmoothCoef, f.mSmoothCoef);
    set(kVcfLeakCoef, f.mLeakCoef);
    set(kInverseRate, v.mVco1.mInverseRate);
    set(kTransientTime, v.mVco1.mTransientTime);
    // Each envelope has its own block of rows, addressed through EgRowOf.
    for (int n = 0; n < kVoiceEnvelopes; ++n) {
        const Envelope& eg = v.mEg[static_cast<unsigned>(n)];
        set(EgRowOf(n, kEgAttackCoef), eg.mAttackCoef);
        set(EgRowOf(n, kEgDecayCoef), eg.mDecayCoef);
        set(EgRowOf(n, kEgReleaseCoef), eg.mReleaseCoef);
        set(EgRowOf(n, kEgBumpAmount), eg.mBumpAmount);
        set(EgRowOf(n, kEgBumpCoef), eg.mBumpCoef);
        set(EgRowOf(n, kEgDampCoef), eg.mDampCoef);
        set(EgRowOf(n, kEgSustain), eg.mSustain.load(relaxed));
        set(EgRowOf(n, kEgShaping), AsDouble(eg.mDecayShaping.load(relaxed)));
    }
    // The waveform row holds the enum's number, 0 for Triangle through 4 for Noise.
    for (int m = 0; m < 2; ++m) {
        const Vco& vco = m == 0 ? v.mVco1 : v.mVco2;
        set(VcoRowOf(m, kVcoWave), static_cast<int>(vco.Waveform()));
    }
}

// Copies the voice's sample-to-sample state into the slot and empties every cache, so the first
// samples after a bind or load recompute from scratch.
void VoiceLanes::LoadRunning(int slot, Voice& v) {
    const auto s = static_cast<unsigned>(slot);
    const auto relaxed = std::memory_order_relaxed;
    auto set = [&](int row, double value) { mRows[static_cast<unsigned>(row)][s] = value; };
    set(kActive, AsDouble(v.mActive));
    set(kGlideCurrent, v.mGlideCurrent);
    set(kGlideTarget, v.mGlideTarget);
    set(kVco2Older, v.mVco2Older);
    set(kVco2Newer, v.mVco2Newer);
    set(kDriftCounter, v.mDriftCounter);
    set(kDrift1, v.mDrift1);
    set(kDrift2, v.mDrift2);
    set(kFenvW, v.mFenvW);
    set(kFenvE, v.mFenvE);
    set(kFenvPhase, v.mFenvPhase);
    set(kFenvReleaseScale, v.mFenvReleaseScale);
    set(kFenvDecayOffset, v.mFenvDecayOffset);
    set(kFenvFloor, AsDouble(v.mFenvFloor));
    set(kFenvFloorValue, v.mFenvFloorValue);
    set(kFenvRetrigger, AsDouble(v.mFenvRetrigger));
    set(kVcaShaped, v.mVcaShaped);
    set(kVcaLatch, AsDouble(v.mVcaLatch));
    set(kVcaLatchShaped, v.mVcaLatchShaped);
    set(kVcaLatchR, v.mVcaLatchR);
    set(kVcaLatchInverseR, v.mVcaLatchInverseR);
    set(kVcaRestart, AsDouble(v.mVcaRestart));
    set(kVcaStartLevel, v.mVcaStartLevel);
    set(kVcaStartShaped, v.mVcaStartShaped);
    set(kVcaRetrigger, AsDouble(v.mVcaRetrigger));
    set(kCutoffCurrent, v.mCutoff.current);
    set(kResonanceCurrent, v.mResonance.current);
    set(kVcaLevelCurrent, v.mVcaLevel.current);
    set(kKeyTrackCurrent, v.mKeyTrack.current);
    set(kVcaOut, v.mVcaOut);
    set(kHpfIn, v.mHpf.mPrevInput);
    set(kHpfOut, v.mHpf.mPrevOutput);
    set(kRampCounter, v.mRamp.mCounter);
    set(kRampLevel, v.mRamp.mLevel);
    const Vcf& f = v.mVcf;
    set(kVcfCutoff, f.mCutoff);
    set(kVcfResonance, f.mResonance);
    set(kVcfG, f.mG);
    set(kVcfK, f.mK);
    set(kVcfOutputGain, f.mOutputGain);
    set(kVcfBaseFeedback, f.mBaseFeedback);
    set(kVcfGainComp, f.mGainComp);
    set(kVcfOscBlend, f.mOscBlend);
    set(kVcfJitterAmount, f.mJitterAmount);
    set(kVcfHighResBlend, f.mHighResBlend);
    set(kVcfSmooth1, f.mSmooth1);
    set(kVcfSmooth2, f.mSmooth2);
    // The filter's four stages go to consecutive rows starting at kVcfStage0.
    for (int i = 0; i < 4; ++i)
        set(kVcfStage0 + i, f.mStage[i]);
    set(kVcfLeakIn1, f.mLeakIn1);
    set(kVcfLeakOut1, f.mLeakOut1);
    set(kVcfLeakOut2, f.mLeakOut2);
    set(kVcfJitter, f.mJitter);
    set(kVcfLcg, static_cast<double>(f.mLcg));
    for (int n = 0; n < kVoiceEnvelopes; ++n) {
        const Envelope& eg = v.mEg[static_cast<unsigned>(n)];
        set(EgRowOf(n, kEgStage), static_cast<int>(eg.mStage));
        set(EgRowOf(n, kEgLevel), eg.mLevel);
        set(EgRowOf(n, kEgBump), eg.mBump);
        set(EgRowOf(n, kEgGain), eg.mGain);
        set(EgRowOf(n, kEgPendingGain), eg.mPendingGain);
        set(EgRowOf(n, kEgReleaseStart), eg.mReleaseStart);
    }
    // Each VCO's colour-increment row is set to NaN. No increment then matches the increment the
    // colour rows belong to.
    for (int m = 0; m < 2; ++m) {
        const Vco& vco = m == 0 ? v.mVco1 : v.mVco2;
        set(VcoRowOf(m, kVcoPhase), vco.mPhase);
        set(VcoRowOf(m, kVcoIncrement), vco.mIncrement.load(relaxed));
        set(VcoRowOf(m, kVcoWidth), vco.mPulseWidth.load(relaxed));
        set(VcoRowOf(m, kVcoWrapped), AsDouble(vco.mWrapped));
        set(VcoRowOf(m, kVcoLast), vco.mLastOutput);
        set(VcoRowOf(m, kVcoPreviousPhase), vco.mPreviousPhase);
        set(VcoRowOf(m, kVcoSyncPending), AsDouble(vco.mSyncPending));
        set(VcoRowOf(m, kVcoBeforeSync), vco.mValueBeforeSync);
        set(VcoRowOf(m, kVcoSinceSync), vco.mSamplesSinceSync);
        set(kColourIncrement + m, kNoInput);
    }
    set(kD1Input, v.mD1Input);
    set(kD1, v.mD1);
    // The inputs of the per-sample caches get NaN for the same reason.
    for (int row : {kPctInput, kAtInput, kLevelCutoff, kCutoffHzInput, kPowCutInput, kTrackCutoff, kPow1Input,
                    kPow2Input, kXmodInput, kVcaGainInput})
        set(row, kNoInput);
    for (int site = 0; site < kSiteCount; ++site)
        set(SegmentRowOf(site), kNoInput); // no segment yet: the first lookup searches
}

// Works as the inverse of LoadRunning. Settings and cache rows stay in the lanes.
void VoiceLanes::StoreRunning(int slot, Voice& v) {
    const auto s = static_cast<unsigned>(slot);
    const auto relaxed = std::memory_order_relaxed;
    auto get = [&](int row) { return mRows[static_cast<unsigned>(row)][s]; };
    auto flag = [&](int row) { return get(row) != 0.0; };
    v.mActive = flag(kActive);
    v.mGlideCurrent = get(kGlideCurrent);
    v.mGlideTarget = get(kGlideTarget);
    v.mVco2Older = get(kVco2Older);
    v.mVco2Newer = get(kVco2Newer);
    // Counters, phases and stages come back through static_cast, which truncates. They round-trip
    // exactly while the rows hold the whole numbers LoadRunning wrote.
    v.mDriftCounter = static_cast<int>(get(kDriftCounter));
    v.mDrift1 = get(kDrift1);
    v.mDrift2 = get(kDrift2);
    v.mFenvW = get(kFenvW);
    v.mFenvE = get(kFenvE);
    v.mFenvPhase = static_cast<int>(get(kFenvPhase));
    v.mFenvReleaseScale = get(kFenvReleaseScale);
    v.mFenvDecayOffset = get(kFenvDecayOffset);
    v.mFenvFloor = flag(kFenvFloor);
    v.mFenvFloorValue = get(kFenvFloorValue);
    v.mFenvRetrigger = flag(kFenvRetrigger);
    v.mVcaShaped = get(kVcaShaped);
    v.mVcaLatch = flag(kVcaLatch);
    v.mVcaLatchShaped = get(kVcaLatchShaped);
    v.mVcaLatchR = get(kVcaLatchR);
    v.mVcaLatchInverseR = get(kVcaLatchInverseR);
    v.mVcaRestart = flag(kVcaRestart);
    v.mVcaStartLevel = get(kVcaStartLevel);
    v.mVcaStartShaped = get(kVcaStartShaped);
    v.mVcaRetrigger = flag(kVcaRetrigger);
    v.mCutoff.current = get(kCutoffCurrent);
    v.mResonance.current = get(kResonanceCurrent);
    v.mVcaLevel.current = get(kVcaLevelCurrent);
    v.mKeyTrack.current = get(kKeyTrackCurrent);
    v.mVcaOut = get(kVcaOut);
    v.mHpf.mPrevInput = get(kHpfIn);
    v.mHpf.mPrevOutput = get(kHpfOut);
    v.mRamp.mCounter = get(kRampCounter);
    v.mRamp.mLevel = get(kRampLevel);
    Vcf& f = v.mVcf;
    f.mCutoff = get(kVcfCutoff);
    f.mResonance = get(kVcfResonance);
    f.mG = get(kVcfG);
    f.mK = get(kVcfK);
    f.mOutputGain = get(kVcfOutputGain);
    f.mBaseFeedback = get(kVcfBaseFeedback);
    f.mGainComp = get(kVcfGainComp);
    f.mOscBlend = get(kVcfOscBlend);
    f.mJitterAmount = get(kVcfJitterAmount);
    f.mHighResBlend = get(kVcfHighResBlend);
    f.mSmooth1 = get(kVcfSmooth1);
    f.mSmooth2 = get(kVcfSmooth2);
    for (int i = 0; i < 4; ++i)
        f.mStage[i] = get(kVcfStage0 + i);
    f.mLeakIn1 = get(kVcfLeakIn1);
    f.mLeakOut1 = get(kVcfLeakOut1);
    f.mLeakOut2 = get(kVcfLeakOut2);
    f.mJitter = get(kVcfJitter);
    // Every 32-bit value fits a double's 53-bit mantissa, so the generator state survives the
    // round trip exactly.
    f.mLcg = static_cast<std::uint32_t>(get(kVcfLcg));
    for (int n = 0; n < kVoiceEnvelopes; ++n) {
        Envelope& eg = v.mEg[static_cast<unsigned>(n)];
        eg.mStage = static_cast<EnvelopeStage>(static_cast<int>(get(EgRowOf(n, kEgStage))));
        eg.mLevel = get(EgRowOf(n, kEgLevel));
        eg.mBump = get(EgRowOf(n, kEgBump));
        eg.mGain = get(EgRowOf(n, kEgGain));
        eg.mPendingGain = get(EgRowOf(n, kEgPendingGain));
        eg.mReleaseStart = get(EgRowOf(n, kEgReleaseStart));
    }
    for (int m = 0; m < 2; ++m) {
        Vco& vco = m == 0 ? v.mVco1 : v.mVco2;
        vco.mPhase = get(VcoRowOf(m, kVcoPhase));
        // Increment and width are atomics on the Vco, so they go back with relaxed stores, as its
        // setters use.
        vco.mIncrement.store(get(VcoRowOf(m, kVcoIncrement)), relaxed);
        vco.mPulseWidth.store(get(VcoRowOf(m, kVcoWidth)), relaxed);
        vco.mWrapped = flag(VcoRowOf(m, kVcoWrapped));
        vco.mLastOutput = get(VcoRowOf(m, kVcoLast));
        vco.mPreviousPhase = get(VcoRowOf(m, kVcoPreviousPhase));
        vco.mSyncPending = flag(VcoRowOf(m, kVcoSyncPending));
        vco.mValueBeforeSync = get(VcoRowOf(m, kVcoBeforeSync));
        vco.mSamplesSinceSync = get(VcoRowOf(m, kVcoSinceSync));
    }
    v.mD1Input = get(kD1Input);
    v.mD1 = get(kD1);
}

// Runs the voice's own colour update for this slot's current increment. It then copies the result
// into the lanes: the increment the rows now belong to, the active flag and the coefficients.
void VoiceLanes::LaneColour(int slot, int m) {
    const auto s = static_cast<unsigned>(slot);
    Voice& v = *mVoiceOfSlot[s];
    Vco& vco = m == 0 ? v.mVco1 : v.mVco2;
    const double increment = mRows[static_cast<unsigned>(VcoRowOf(m, kVcoIncrement))][s];
    vco.UpdateColour(increment);
    mRows[static_cast<unsigned>(kColourIncrement + m)][s] = increment;
    mRows[static_cast<unsigned>(kColourActive + m)][s] = AsDouble(vco.mColourActive);
    // Each VCO has kColourRows coefficient rows. VCO2's block starts directly after VCO1's,
    // counting from kColour.
    for (int j = 0; j < kColourRows; ++j)
        mRows[static_cast<unsigned>(kColour + m * kColourRows + j)][s] =
            vco.mColourCoefs[static_cast<unsigned>(j)];
}

// Draws from VCO1's noise generator, so each lane advances its own voice's noise stream.
double VoiceLanes::LaneNoise(int slot) {
    return mVoiceOfSlot[static_cast<unsigned>(slot)]->mVco1.NoiseSample();
}

// The shelf's filter state lives on the voice, so the lane runs the sample through that object.
double VoiceLanes::LaneShelf(int slot, double x) {
    return mVoiceOfSlot[static_cast<unsigned>(slot)]->mShelf.Process(x);
}

// After UpdateDrift, the counter and both drift values go back into the rows, so the lanes
// continue from the voice's result.
void VoiceLanes::LaneDrift(int slot) {
    const auto s = static_cast<unsigned>(slot);
    Voice& v = *mVoiceOfSlot[s];
    v.mDriftCounter = 1; // the lanes counted down to here; this call steps the drift
    v.UpdateDrift();
    mRows[kDriftCounter][s] = v.mDriftCounter;
    mRows[kDrift1][s] = v.mDrift1;
    mRows[kDrift2][s] = v.mDrift2;
}

// Updates the voice's filter for a new resonance and copies back the five values derived from it.
// The resonance row itself is not written here.
void VoiceLanes::LaneResonance(int slot, double resonance) {
    const auto s = static_cast<unsigned>(slot);
    Vcf& f = mVoiceOfSlot[s]->mVcf;
    f.mResonance = resonance;
    f.UpdateResonance();
    mRows[kVcfJitterAmount][s] = f.mJitterAmount;
    mRows[kVcfBaseFeedback][s] = f.mBaseFeedback;
    mRows[kVcfGainComp][s] = f.mGainComp;
    mRows[kVcfHighResBlend][s] = f.mHighResBlend;
    mRows[kVcfOscBlend][s] = f.mOscBlend;
}

// With no bound voices no kernel runs and the result is 0. Any kernel other than Avx512 runs
// RunAvx2, matching SetKernel.
std::uint32_t VoiceLanes::Run(const SampleInputs& in) {
    if (mCount == 0) return 0;
    return mKernel == VoiceKernel::Avx512 ? RunAvx512(*this, in) : RunAvx2(*this, in);
}

} // namespace hlv
