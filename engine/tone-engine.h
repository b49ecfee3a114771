// ToneEngine: one polyphonic part. 32 voice slots with key assign, LFO1/LFO2 with tempo sync and
// the fixed output filter; one mono double per engine sample (host rate x 1, 2 or 4).
#pragma once

#include "engine/cpu-features.h"
#include "engine/key-assign.h"
#include "engine/lfo-tempo-sync.h"
#include "engine/lfo.h"
#include "engine/tone-output-filter.h"
#include "engine/voice-lanes.h"
#include "engine/voice.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace hlv {

// Threads. The audio thread owns the voices' running state and calls RenderSample, NoteOn,
// NoteOff, SetSustainPedal, SetTempo, SetPitchBend, SetModAmount and UpdateNewestVoice. Every
// other setter may run on any thread: settings are relaxed atomics (in the voices or here), and
// changes of running state asked for from another thread (AllNotesOff, a hold-mode change, an
// assign-mode change) are requests that the audio thread carries out before its next sample or
// note event, so each takes effect as if it had been called between two samples. Prepare and
// Reset run on the audio thread or while it is stopped.
class ToneEngine {
  public:
    static constexpr double kDefaultRate = 48000.0;
    static constexpr int kVoices = kVoiceSlots;
    static constexpr int kDefaultPolyphony = 8;

    ToneEngine();
    ToneEngine(const ToneEngine&) = delete;
    ToneEngine& operator=(const ToneEngine&) = delete;

    // Set on the Lower engine by its owner before the first Prepare.
    void SetSecondTone(bool on) { mSecondTone = on; }
    bool IsSecondTone() const { return mSecondTone; }

    void Prepare(double rate); // rate <= 0 means 48000
    // Back to rest: nothing sounds, and the LFOs wait for the next note-on.
    void Reset();
    // Audio thread: every voice that only sounds its release ends now, as a reset leaves it;
    // voices of held keys or the pedal play on.
    void EndReleasedVoices();
    // 0 while at rest (reset, and no note-on since): nothing moves then, so what a render plays
    // does not depend on how long the host ran the engine before the first note.
    double RenderSample(double noise);
    bool AtRest() const { return mAtRest; }
    // The voices' oscillator saturation runs four lanes at a time with AVX2 (the default where the
    // processor has it) or one value at a time; both give the same samples bit for bit. Asking for
    // the vector form without AVX2 keeps the scalar one. Audio thread, or while it is stopped.
    void SetVectorSaturation(bool on) { mVectorSaturation = on && CpuHasAvx2(); }
    bool VectorSaturation() const { return mVectorSaturation; }
    // The voices run in lanes of eight (AVX-512) or four (AVX2), the widest the processor has by
    // default, or each through its own tick; all give the same samples bit for bit. Asking for lanes
    // the processor lacks takes the next narrower kernel. Audio thread, or while it is stopped.
    void SetVoiceKernel(VoiceKernel kernel);
    VoiceKernel Kernel() const { return mKernel; }
    void UpdateNewestVoice();
    int NewestVoice() const { return mNewestVoice; }

    // Key assign (key-assign.cpp).
    void NoteOn(int key, double velocity); // key 0..127, velocity 0..1
    void NoteOff(int key);
    void AllNotesOff();           // any thread: a request
    void SetHoldMode(int mode);   // any thread: 0 Midi, 1 On, 2 Off
    void SetAssignMode(int mode); // any thread: 0..4, else Poly1
    void SetSustainPedal(bool down);
    void SetPolyphony(int n);       // 1..32
    void SetUnisonDetune(double x); // 0..1
    void ReleaseKey(int key, bool holdBySustain);
    int PickVoice() const;
    void StartStackedVoices(int key, double velocity, int count, double baseCents);
    void PlaySolo(int key, double velocity);
    void PlayUnison(int key, double velocity);
    int CountSoundingKeys() const;
    void TrimStacks(int n);

    // LFOs and tempo.
    void SetTempo(double bpm) { mLfoSync.SetTempo(bpm); }
    void SetLfoRate(double hz) { mLfoSync.SetLfoRate(hz); }
    void SetLfoRandomRate(double hz) { mLfoSync.SetLfoRandomRate(hz); }
    void SetLfo2Rate(double hz) { mLfoSync.SetLfo2Rate(hz); }
    void SetLfoSync(bool on) { mLfoSync.SetLfoSync(on); }
    void SetLfo2Sync(bool on) { mLfoSync.SetLfo2Sync(on); }
    void SetLfoSyncDivision(int i) { mLfoSync.SetLfoSyncDivision(i); }
    void SetLfo2SyncDivision(int i) { mLfoSync.SetLfo2SyncDivision(i); }
    void SetLfoWave(int wave); // 0..4, else Triangle
    void UpdateLfo1Rate() { mLfoSync.UpdateLfo1Rate(); }
    void UpdateLfo2Rate() { mLfoSync.UpdateLfo2Rate(); }

    // Broadcast setters: the value goes to all 32 voices.
    void SetTune(double cents);
    void SetOctaveShift(int n);
    void SetPitchBend(double bend);
    void SetBendRange(double semitones);
    void SetVco1BendMode(BendMode m);
    void SetVco2BendMode(BendMode m);
    void SetPortamentoTime(double ms);
    void SetModAmount(double x);
    void SetAftertouchSens(double x);
    void SetAftertouchMode(AftertouchMode m);
    void SetDynamicsSens(double x);
    // "Dynamics Time" takes the parameter's normalized value itself, 0..1.
    void SetDynamicsTime(double normalized);
    void SetKeyFollow(double x);
    void SetKeyFollowTarget(KeyFollowTarget t);
    void SetVco1ModMode(VcoModMode m);
    void SetVco2ModMode(VcoModMode m);
    void SetVco1Range(int n);
    void SetVco1RangeKnob(bool on);
    void SetVco1RangeSemi(int n);
    void SetVco2Range(int n);
    void SetVco2RangeKnob(bool on);
    void SetVco2RangeSemi(int n);
    void SetVco2Fine(double cents);
    void SetVco1Wave(VcoWave w);
    void SetVco2Wave(VcoWave w);
    void SetVcoMix(double x);
    void SetVcoModLfoAmount(double semitones);
    void SetVcoModEnv1Amount(double semitones);
    // "Pulse Width" 0..50 -> width 0..0.5 (2.5 gives 0.014, 50 gives 0.5).
    void SetPulseWidth(double x);
    void SetPwmAmount(double x);
    void SetPwmSource(PwmSource s);
    void SetPwmPolarity(Polarity p);
    void SetCrossModManual(double x);
    void SetCrossModEnv1Amount(double x);
    void SetCrossModPolarity(Polarity p);
    void SetVcoSync(VcoSync s);
    void SetHpfCutoff(double hz);
    void SetVcfCutoff(double hz);
    void SetVcfResonance(double x);
    void SetVcfEnvAmount(double percent);
    void SetVcfEnvPolarity(Polarity p);
    void SetVcfEnvSelect(int select); // any non-zero value selects ENV2
    void SetVcfLfoAmount(double octaves);
    void SetVcfKeyFollow(double x);
    void SetVcaLevel(double x);
    void SetVcaLfoAmount(double x);
    void SetLfoDelay(double ms);
    void SetSplitPoint(int key); // 21..108
    void SetKeyMode(int mode);   // 1..3 as given, else 0

    // Width the "Pulse Width" knob (0..50) gives.
    static double PulseWidthFromKnob(double x);

    // Envelope settings go straight to the generators (EG0..EG3) of every voice.
    template <typename F> void ForEachEnvelope(unsigned egMask, F&& f) {
        for (Voice& v : mVoices)
            for (int n = 0; n < kVoiceEnvelopes; ++n)
                if (egMask & (1u << n)) f(v.Eg(n));
        MarkSettings();
    }

    // A voice as its own tick would leave it. The non-const form is for changing it: a voice in
    // the lanes is copied out first and back in before the next sample. Audio thread.
    Voice& VoiceAt(int i) { return EditVoice(static_cast<int>(static_cast<unsigned>(i) % kVoices)); }
    const Voice& VoiceAt(int i) const {
        return PeekVoice(static_cast<int>(static_cast<unsigned>(i) % kVoices));
    }
    int SlotKey(int i) const { return mSlotKey[static_cast<unsigned>(i) % kVoices]; }
    bool Gate(int i) const { return mGate[static_cast<unsigned>(i) % kVoices]; }
    bool SustainHeld(int i) const { return mSustainHeld[static_cast<unsigned>(i) % kVoices]; }
    std::int64_t Age(int i) const { return mAge[static_cast<unsigned>(i) % kVoices]; }
    int ActiveVoices() const;
    int MonoKey() const { return mMonoKey; }
    int HeldKeyCount() const { return mHeldCount; }
    bool PedalDown() const { return mPedalDown; }
    int Polyphony() const { return mPolyphony.load(std::memory_order_relaxed); }
    AssignMode Mode() const { return mAssignMode; }
    HoldMode Hold() const { return mHoldMode; }
    bool UsesNoise() const { return mUsesNoise.load(std::memory_order_relaxed); }
    int SplitPoint() const { return mSplitPoint.load(std::memory_order_relaxed); }
    int KeyMode() const { return mKeyMode.load(std::memory_order_relaxed); }
    double SampleRate() const { return mSampleRate; }
    const Lfo& Lfo1() const { return mLfo1; }
    const Lfo& Lfo2() const { return mLfo2; }
    const ToneOutputFilter& OutputFilter() const { return mOutputFilter; }

  private:
    // Broadcast of a setting (any thread): the voices' relaxed atomics, then the generation that
    // tells the lanes to take the settings again.
    template <typename F> void ForEachVoice(F&& f) {
        for (Voice& v : mVoices)
            f(v);
        MarkSettings();
    }
    void MarkSettings() { mSettingsGeneration.fetch_add(1, std::memory_order_release); }
    // Audio thread: a voice whose state the caller changes or reads outside the lanes.
    Voice& EditVoice(int i);
    void ResetVoice(Voice& v, int i); // silent, its start phase spread by its number
    const Voice& PeekVoice(int i) const;
    double RenderVoices(double a, double b, double noise);
    void FreeSlot(int i);
    double RenderLanes(double a, double b, double noise);
    void SyncLanes();
    void ApplyRequests();
    void ReleaseAllNow();
    void ChangeHoldMode(HoldMode from, HoldMode to);
    void ChangeAssignMode();
    void StartVoice(int v, int key); // bookkeeping of every voice start
    bool AnyVoiceActive() const;

    std::array<Voice, kVoices> mVoices;
    // The sounding voices' state while the lane kernels run them; `mutable` so that reading a voice
    // (PeekVoice) can copy its state out first.
    mutable VoiceLanes mLanes;
    VoiceKernel mKernel = DefaultVoiceKernel();
    int mLadderSteps = 1;
    mutable std::uint32_t mLaneNewer = 0; // voices whose lane state is ahead of the voice object
    std::uint32_t mVoiceNewer = 0;        // voices changed outside the lanes: load before the next sample
    std::uint32_t mPendingClear = 0;      // voices that left the lanes last sample (see SyncLanes)
    std::uint32_t mAppliedSettings = 0;   // settings generation the lanes hold
    // Raw, then saturated, VCO1/VCO2 outputs of the sounding voices in voice order, two per voice
    // (RenderSample scratch).
    alignas(32) std::array<double, 2 * kVoices> mOscillatorBlock{};
    bool mVectorSaturation = CpuHasAvx2();
    ToneOutputFilter mOutputFilter;
    Lfo mLfo1;
    Lfo mLfo2;
    LfoTempoSync mLfoSync{mLfo1, mLfo2};

    // Key-assign state (audio thread).
    std::array<int, kVoices> mSlotKey{}; // -1 free
    std::array<bool, kVoices> mGate{};   // key down (or held by Hold On)
    std::array<bool, kVoices> mSustainHeld{};
    std::array<std::int64_t, kVoices> mAge{}; // stamp of the last start
    std::int64_t mAgeCounter = 0;
    AssignMode mAssignMode = AssignMode::Poly1; // mode in force
    HoldMode mHoldMode = HoldMode::Midi;        // mode in force
    bool mPedalDown = false;
    std::array<int, kHeldKeyCapacity> mHeldKeys{};
    std::array<double, kHeldKeyCapacity> mHeldVelocities{};
    int mHeldCount = 0;
    int mMonoKey = -1;
    int mNewestVoice = -1;
    double mSampleRate = kDefaultRate;
    bool mSecondTone = false;
    bool mAtRest = true; // reset, and no note-on since

    // Settings and requests (any thread).
    std::atomic<int> mPolyphony{kDefaultPolyphony};
    std::atomic<double> mUnisonDetune{0.0};
    std::atomic<int> mRequestedAssignMode{static_cast<int>(AssignMode::Poly1)};
    std::atomic<int> mRequestedHoldMode{static_cast<int>(HoldMode::Midi)};
    std::atomic<std::uint32_t> mAllNotesOffRequests{0}; // bumped per AllNotesOff
    std::uint32_t mAppliedAllNotesOff = 0;
    std::atomic<bool> mUsesNoise{false};
    std::atomic<int> mSplitPoint{60};
    std::atomic<int> mKeyMode{0};
    std::atomic<std::uint32_t> mSettingsGeneration{1}; // bumped by every voice setting
};

} // namespace hlv
