// Voice: one of a tone engine's 32 voice slots. Two oscillators, the high-pass and ladder filters,
// four envelopes and the LFO delay ramp, with pitch, filter and amplifier modulation. One mono
// double per engine sample; pitches in Hz, cents and semitones as each setter states.
#pragma once

#include "engine/envelope.h"
#include "engine/hpf.h"
#include "engine/lfo-delay-ramp.h"
#include "engine/oscillator-saturation.h"
#include "engine/rbj-biquad.h"
#include "engine/vcf.h"
#include "engine/vco.h"
#include "engine/voice-smoother.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace hlv {

enum class VcoModMode : std::int32_t { Nrm = 0, Off = 1, Inv = 2 };
enum class BendMode : std::int32_t { Wide = 0, Norm = 1, Off = 2 };
enum class KeyFollowTarget : std::int32_t { Vco1 = 0, Off = 1, Vco2 = 2 };
enum class PwmSource : std::int32_t { Env1 = 0, Lfo1 = 1, Kbd = 2 };
enum class Polarity : std::int32_t { Nrm = 0, Inv = 1 };
enum class VcoSync : std::int32_t { Off = 0, OneToTwo = 1, TwoToOne = 2 };
enum class VcfEnvSelect : std::int32_t { Env1 = 0, Env2 = 1 };
enum class AftertouchMode : std::int32_t { Vco = 0, Vcf = 1 };

// Envelope roles: EG0 ENV1 -> VCO mod / PWM / cross mod, EG1 ENV1 -> VCF, EG2 ENV2 -> VCA,
// EG3 ENV2 -> VCF.
inline constexpr int kVoiceEnvelopes = 4;

// Sign of the pitch modulation a mode passes, and the bend depth a bend mode gives.
inline double VcoModSign(VcoModMode m) {
    return m == VcoModMode::Nrm ? 1.0 : (m == VcoModMode::Inv ? -1.0 : 0.0);
}
inline double BendModeFactor(BendMode m) {
    return m == BendMode::Wide ? 2.0 : (m == BendMode::Norm ? 1.0 : 0.0);
}
// Level of each oscillator's saturated output per waveform, before the mix.
inline double Vco1WaveLevel(VcoWave w) {
    switch (w) {
    case VcoWave::Triangle:
        return 0.94;
    case VcoWave::Sawtooth:
        return 0.933;
    case VcoWave::Noise:
        return 1.0;
    default:
        return 0.905;
    }
}
inline double Vco2WaveLevel(VcoWave w) {
    switch (w) {
    case VcoWave::Triangle:
        return 0.872;
    case VcoWave::Sawtooth:
        return 0.894;
    case VcoWave::Noise:
        return 1.0;
    default:
        return 0.886;
    }
}

// Threads: every Set* below may run on any thread. Each is a relaxed atomic store; those that
// move the pitch bump a generation that Tick (audio thread) compares before it renders, so the
// recomputation happens on the audio thread. Prepare, Reset, SeedDrift, SetFixedDetune, NoteOn,
// Release and Tick belong to the audio thread (or run while it is stopped). Derived values
// (glide coefficient, mix gains, curve lookups, powers of two) are cached on the audio thread
// and recomputed only when their input changes.
class Voice {
  public:
    static constexpr double kDefaultRate = 48000.0;
    static constexpr double kShelfHz = 16000.0; // VCO2 HI range shelf, -5 dB, Q 0.707
    static constexpr double kShelfDb = -5.0;
    static constexpr double kShelfQ = 0.707;

    Voice();
    Voice(const Voice&) = delete;
    Voice& operator=(const Voice&) = delete;

    void Prepare(double rate);
    void Reset();
    void SeedDrift(int n);
    void SetFixedDetune(bool on, double phase, double cents);

    void NoteOn(int key, double velocity, bool legato);
    void Release();
    void UpdatePitch();
    // One engine sample: TickControl, then (when it returns true) TickOscillators and TickFilter;
    // 0 for a silent voice.
    double Tick(double noise, double lfo1, double lfo2) {
        if (!TickControl(lfo1)) return 0.0;
        TickOscillators(noise, lfo1, lfo2);
        return TickFilter();
    }
    // The three parts of Tick, in this order for each sample. TickControl runs the envelopes, the
    // filter envelope and cutoff and the VCA gain, and returns false for a silent voice (then the
    // other two must not run for this sample). TickOscillators runs pitch, oscillators, mix and
    // high-pass up to the ladder's input; TickFilter runs the ladder and applies the VCA. The engine
    // runs each part for all its voices before the next: each part is a long serial chain, and
    // back to back the processor overlaps consecutive voices' chains.
    bool TickControl(double lfo1);
    void TickOscillators(double noise, double lfo1, double lfo2) {
        double raw[2];
        TickVcos(noise, lfo1, lfo2, raw);
        SaturateOscillatorsScalar(raw, 2);
        TickMix(raw[0], raw[1]);
    }
    // TickOscillators in two halves around the saturation, so that the engine can saturate every
    // voice's oscillators in one pass: TickVcos runs pitch, oscillators and sync and writes the raw
    // VCO1 and VCO2 outputs to raw[0] and raw[1]; TickMix takes them saturated
    // (SaturateOscillators*) and runs levels, the HI shelf, mix and high-pass.
    void TickVcos(double noise, double lfo1, double lfo2, double* raw);
    void TickMix(double saturated1, double saturated2);
    double TickFilter() { return mVcf.Process(mFilterInput) * mVcaOut; }

    // Pitch (recomputed on the audio thread before the next tick).
    void SetTune(double cents);         // -100..100
    void SetOctaveShift(int n);         // -2..2
    void SetUnisonDetune(double cents); // -100..100
    void SetDriftDepth(double cents);   // >= 0
    void SetVco1Range(int n);           // octaves -2..2
    void SetVco1RangeKnob(bool on);
    void SetVco1RangeSemi(int n); // 0..48, 24 = 8'
    void SetVco2Range(int n);     // 0 LOW, 1..5 32'..2', 6 HI
    void SetVco2RangeKnob(bool on);
    void SetVco2RangeSemi(int n);   // 0..48
    void SetVco2Fine(double cents); // -50..50
    void SetKeyFollow(double x);    // 0..1
    void SetKeyFollowTarget(KeyFollowTarget t);
    void SetPortamentoTime(double ms); // >= 0; 90 % of the interval in this time

    // Modulation.
    void SetVcoModLfoAmount(double semitones);
    void SetVcoModEnv1Amount(double semitones);
    void SetVco1ModMode(VcoModMode m);
    void SetVco2ModMode(VcoModMode m);
    void SetVco1BendMode(BendMode m);
    void SetVco2BendMode(BendMode m);
    void SetPitchBend(double bend); // -1..1
    void SetBendRange(double semitones);
    void SetAftertouchMode(AftertouchMode m);
    void SetAftertouchSens(double x); // 0..1
    void SetModAmount(double x);      // 0..1
    void SetPulseWidth(double w);     // 0..0.5
    void SetPwmAmount(double x);
    void SetPwmSource(PwmSource s);
    void SetPwmPolarity(Polarity p);
    void SetCrossModManual(double x);     // 0..1
    void SetCrossModEnv1Amount(double x); // 0..1
    void SetCrossModPolarity(Polarity p);
    void SetVcoSync(VcoSync s);
    void SetVco1Wave(VcoWave w);
    void SetVco2Wave(VcoWave w);
    void SetVcoMix(double x); // 0..1

    // Filters and amplifier.
    void SetHpfCutoff(double hz) { mHpf.SetCutoff(hz); }
    void SetVcfCutoff(double hz);         // smoother target
    void SetVcfResonance(double x);       // smoother target, 0..1
    void SetVcfEnvAmount(double percent); // knob percent
    void SetVcfEnvSelect(VcfEnvSelect s);
    void SetVcfEnvPolarity(Polarity p);
    void SetVcfLfoAmount(double octaves);
    void SetVcfKeyFollow(double x); // 0..1
    void SetVcaLevel(double x);     // smoother target
    void SetVcaLfoAmount(double x); // 0..1
    void SetLfoDelay(double ms) { mRamp.SetDelay(ms); }

    Envelope& Eg(int n) { return mEg[static_cast<unsigned>(n) & 3u]; }
    const Envelope& Eg(int n) const { return mEg[static_cast<unsigned>(n) & 3u]; }
    Vco& Vco1() { return mVco1; }
    Vco& Vco2() { return mVco2; }
    const Vco& Vco1() const { return mVco1; }
    const Vco& Vco2() const { return mVco2; }

    bool IsActive() const { return mActive; }
    int Key() const { return mKey; }
    double Velocity() const { return mVelocity; }
    double Vco1Base() const { return mVco1Base; }
    double Vco2Base() const { return mVco2Base; }
    double Vco1Gain() const { return mVco1Gain; }
    double Vco2Gain() const { return mVco2Gain; }
    double GlideCoefficient() const { return mGlideCoef; }
    double GlideCurrent() const { return mGlideCurrent; }
    double UnisonDetune() const { return mUnisonDetune.load(std::memory_order_relaxed); }
    double DriftDepth() const { return mDriftDepth.load(std::memory_order_relaxed); }
    double FixedDetune() const { return mFixedDetune; }
    double StartPhase() const { return mStartPhase; }
    double Vco2FinePosition() const { return mVco2FinePos.load(std::memory_order_relaxed); }
    double PulseWidth() const { return mPulseWidth.load(std::memory_order_relaxed); }
    VcoSync Sync() const { return mVcoSync.load(std::memory_order_relaxed); }
    double VcaOutput() const { return mVcaOut; }
    double FilterEnvelope() const { return mFenvW; }
    double VcaShaped() const { return mVcaShaped; }
    int LadderSteps() const { return mVcf.Steps(); }

  private:
    friend class VoiceLanes; // runs the same tick over the voices' state in lanes

    void MarkPitch() { mPitchGeneration.fetch_add(1, std::memory_order_release); }
    void ApplySettings();
    void UpdateDrift();
    double ShapeFilterEnvelope(double e, bool env2); // e: the selected filter envelope's output
    double ShapeVca(double e2);

    // Components.
    Vco mVco1;
    Vco mVco2;
    Hpf mHpf;
    Vcf mVcf;
    std::array<Envelope, kVoiceEnvelopes> mEg;
    LfoDelayRamp mRamp;
    RbjBiquad mShelf; // VCO2 HI range shelf

    // Settings (any thread).
    std::atomic<double> mTune{0.0};
    std::atomic<int> mOctave{0};
    std::atomic<double> mUnisonDetune{0.0};
    std::atomic<double> mDriftDepth{0.0};
    std::atomic<int> mVco1Range{0};
    std::atomic<bool> mVco1RangeKnob{false};
    std::atomic<int> mVco1RangeSemi{24};
    std::atomic<int> mVco2Range{3};
    std::atomic<bool> mVco2RangeKnob{false};
    std::atomic<int> mVco2RangeSemi{24};
    std::atomic<double> mVco2Fine{0.0};
    std::atomic<double> mVco2FinePos{0.5};
    std::atomic<double> mKeyFollow{1.0};
    std::atomic<KeyFollowTarget> mKeyFollowTarget{KeyFollowTarget::Off};
    std::atomic<double> mPortamentoMs{0.0};
    std::atomic<double> mVcoModLfo{0.0};
    std::atomic<double> mVcoModEnv1{0.0};
    std::atomic<VcoModMode> mVco1ModMode{VcoModMode::Nrm};
    std::atomic<VcoModMode> mVco2ModMode{VcoModMode::Nrm};
    std::atomic<BendMode> mVco1BendMode{BendMode::Norm};
    std::atomic<BendMode> mVco2BendMode{BendMode::Norm};
    std::atomic<double> mBend{0.0};
    std::atomic<double> mBendRange{2.0};
    std::atomic<AftertouchMode> mAftertouchMode{AftertouchMode::Vco};
    std::atomic<double> mAftertouchSens{0.0};
    std::atomic<double> mModAmount{0.0};
    std::atomic<double> mPulseWidth{0.5};
    std::atomic<double> mPwmAmount{0.0};
    std::atomic<PwmSource> mPwmSource{PwmSource::Lfo1};
    std::atomic<Polarity> mPwmPolarity{Polarity::Nrm};
    std::atomic<double> mCrossModManual{0.0};
    std::atomic<double> mCrossModEnv1{0.0};
    std::atomic<Polarity> mCrossModPolarity{Polarity::Nrm};
    std::atomic<VcoSync> mVcoSync{VcoSync::Off};
    std::atomic<VcoWave> mVco1Wave{VcoWave::Sawtooth};
    std::atomic<VcoWave> mVco2Wave{VcoWave::Sawtooth};
    std::atomic<double> mVcoMix{-1.0}; // -1: no "VCO Mix" value yet (both gains 0.7071)
    std::atomic<double> mCutoffTarget{0.0};
    std::atomic<double> mResonanceTarget{0.0};
    std::atomic<double> mVcfEnvAmount{0.0};
    std::atomic<VcfEnvSelect> mVcfEnvSelect{VcfEnvSelect::Env1};
    std::atomic<Polarity> mVcfEnvPolarity{Polarity::Nrm};
    std::atomic<double> mVcfLfoDepth{0.0};
    std::atomic<double> mVcfKeyFollow{0.0};
    std::atomic<double> mVcaLevelTarget{0.0};
    std::atomic<double> mVcaLfoAmount{0.0};
    std::atomic<std::uint32_t> mPitchGeneration{1};

    // Note (audio thread).
    double mSampleRate = kDefaultRate;
    int mKey = 60;
    double mVelocity = 0.0;
    bool mActive = false;
    bool mHasPlayed = false;
    double mFixedDetune = 0.0; // cents, Lower engine only
    bool mFixedPhase = false;  // reset both VCO phases to the start phase from silence
    double mStartPhase = 0.0;  // 0..1
    std::uint32_t mAppliedPitchGeneration = 0;
    double mVco1Base = 440.0; // Hz
    double mVco2Base = 440.0; // Hz

    // Glide (notes).
    double mGlideCoef = 1.0; // 1 - exp(-1 / (ms x 0.001 x fs / ln 10)), 1 = no glide
    double mGlideMs = -1.0;  // portamento the coefficient belongs to
    double mGlideCurrent = 60.0;
    double mGlideTarget = 60.0;

    // Mix.
    double mMixInput = -2.0; // "VCO Mix" the gains belong to
    double mVco1Gain = 0.7071;
    double mVco2Gain = 0.7071;

    // Smoothers.
    VoiceSmoother mCutoff;           // Hz, 5 ms
    VoiceSmoother mResonance;        // 0..1, 5 ms
    VoiceSmoother mVcaLevel;         // 5 ms
    VoiceSmoother mKeyTrack;         // octaves, 8 ms
    double mVcaOut = 0.0;            // VCA output smoother value
    double mVcaOutCoef = 1.0;        // 1 - exp(-1 / (fs x 0.08 ms))
    double mDecayOffsetFactor = 0.0; // exp(-1 / (fs x 4 ms))

    // This sample's values passed from one part of the tick to the next.
    double mTickEnv1 = 0.0;         // ENV1 (EG0) output, from TickControl
    double mTickLfo1 = 0.0;         // delayed LFO1
    double mTickGlide = 0.0;        // glide offset, octaves
    double mTickVcoModEnv1 = 0.0;   // ENV1 amount to the VCOs
    double mTickCrossModEnv1 = 0.0; // ENV1 amount to the cross mod
    double mFilterInput = 0.0;      // ladder input, from TickOscillators for TickFilter

    // Oscillator render state.
    double mVco2Older = 0.0; // last two VCO2 outputs (before the shelf)
    double mVco2Newer = 0.0;
    std::array<double, 3> mDriftPhase{}; // radians
    int mDriftCounter = 1;
    double mDrift1 = 0.0; // octaves
    double mDrift2 = 0.0;

    // Filter-envelope tracking.
    double mFenvW = 0.0;  // last shaped value
    double mFenvE = -1.0; // input the shaped value belongs to
    int mFenvPhase = -1;  // 0 attack, 1 decay, 2 release, 3 other; -1 none yet
    double mFenvReleaseScale = 1.0;
    double mFenvDecayOffset = 0.0;
    bool mFenvFloor = false;
    double mFenvFloorValue = 0.0;
    bool mFenvRetrigger = false;

    // VCA shaping.
    double mVcaShaped = 0.0;
    bool mVcaLatch = false;
    double mVcaLatchShaped = 0.0;
    double mVcaLatchR = 0.0;
    double mVcaLatchInverseR = 0.0; // 1 / mVcaLatchR (0 when that is <= 1e-6)
    bool mVcaRestart = false;
    double mVcaStartLevel = 0.0;
    double mVcaStartShaped = 0.0;
    bool mVcaRetrigger = false;

    // Curve segments of the last sample, where the next per-sample lookups start searching.
    std::size_t mFenvShapeHint = 1;
    std::size_t mVcaDecayHint = 1;
    std::size_t mVcaReleaseHint = 1;
    std::size_t mCutoffHzHint = 1;

    // Caches: input -> result.
    double mD1Input = -1.0, mD1 = 0.0;                     // ENV1 depth from e0
    double mXmodInput = -1.0, mXmodOct = 0.0;              // cross-mod depth
    double mAtCutInput = -1.0, mAtCutOct = 0.0;            // aftertouch to cutoff
    double mPctInput = -1.0, mPct = 0.0;                   // knob percent of fc
    double mCutoffHzInput = -1.0, mCutoffHz = 0.0;         // knob percent with the envelope -> Hz
    double mPow1Input = 0.0, mPow1 = 1.0;                  // 2^(VCO1 octaves)
    double mPow2Input = 0.0, mPow2 = 1.0;                  // 2^(VCO2 octaves)
    double mPowCutInput = 0.0, mPowCut = 1.0;              // 2^(cutoff octaves)
    double mVcaGainInput = -1.0, mVcaInverseGain = 0.0;    // 1 / ENV2 gain (0 for gain <= 1e-9)
    double mVcaSustainInput = -1.0, mVcaInverseSpan = 0.0; // 1 / (1 - ENV2 sustain)
    double mVcaLfoInput = 0.0, mVcaLfoHalfLog2 = 0.0;      // log2(max(1e-7, 1 - amount)) / 2
};

} // namespace hlv
