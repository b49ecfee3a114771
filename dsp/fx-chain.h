// The five-slot effect chain: stereo samples in place, slot 0 first, with per-slot and master
// bypass. A slot is Off, one of the effects, or the arpeggiator (which passes audio).
//
// Threads. Type, parameter, bypass and reset requests may come from any thread (the page, a
// state restore, host automation). Parameters reach the effect at once (effects keep their
// settings in atomics and glide to them); type changes, bypass switches and resets are stored
// as requests and carried out by the audio thread, so Process never sees an instance change
// or clear under it. Prepare and ResetAll run only while audio is stopped (processor reset).
//
// No switch is heard: a type change or reset waits for a silent sample of the transition
// mute that comes with it (SwitchInSilence), and a bypass edge crossfades the processed and
// the unprocessed signal over 10 ms, resetting the effect once it is silent. An effect that
// starts again from silence gets its input faded in over 2.5 ms, so its lines never record a
// jump that an echo or a tail would play back later.
//
// An effect at rest (reset, and fed nothing but exact silence since) is not run: it would only
// turn silence into silence while its LFOs and glides moved on. So its modulation starts with
// the first sound, and a render depends on the signal since the reset, not on how long the
// host processed silence before it (hosts run a plug-in from activation until an export
// starts, for as long as that takes).
#pragma once

#include "dsp/arpeggiator.h"
#include "dsp/bypass-fade.h"
#include "dsp/fx-slot.h"
#include "engine/output-dip.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace hlv {

inline constexpr int kFxSlotCount = 5;
inline constexpr int kFxEffectParamCount = 8; // P0..P7

class FxChain {
public:
    FxChain() = default;
    FxChain(const FxChain&) = delete;
    FxChain& operator=(const FxChain&) = delete;

    // --- Requests, any thread. A slot outside 0..4 or a parameter outside 0..7 is ignored.
    // Selects the effect of type (outside 1..12: Off) at the next block start or the next
    // silence of a running mute, which resets the newly selected instance.
    void SetSlotType(int slot, int type);
    // Asks for the slot's active effect to be reset at the next block start.
    void ResetSlot(int slot);
    // values[k] (0..1) to parameter k of the slot's effect, k = 0..7 in order.
    void PushSlotParams(int slot, const double* values);
    void SetSlotParam(int slot, int index, double value);
    // Switching a bypass on resets what it silences once faded out, so the effect later
    // resumes from silence.
    void SetSlotBypass(int slot, bool on);
    void SetMasterBypass(bool on);
    // Reset of every slot's active effect, as a type change is carried out.
    void ResetActiveEffects();

    // Requested state, any thread.
    FxType SlotType(int slot) const;
    bool SlotBypass(int slot) const;
    bool MasterBypass() const;
    double SlotParam(int slot, int index) const;

    // --- Processor reset, audio stopped.
    // Applies all requests, prepares every instance of every slot, then gives each slot's
    // effect its eight parameters again so rate-dependent settings match the knobs.
    void Prepare(double sampleRate);
    // Reset of every instance of every slot.
    void ResetAll();

    // --- Audio thread.
    // Call at block start: starts the pending bypass switches and carries out the pending type
    // changes and resets, unless `mute` runs: then they wait for its silence.
    void BeginBlock(const OutputDip* mute = nullptr);
    // At a sample the transition mute silences, before Process: carries out the type changes
    // and resets asked for so far, so the new effect starts unheard.
    void SwitchInSilence();
    void SetTempo(double bpm);
    void Process(double& left, double& right);
    // Null under master bypass; else the arpeggiator of the first unbypassed slot of type 12.
    dsp::Arpeggiator* FindActiveArpeggiator();
    // The instance the slot runs now (null when Off); bypass not considered.
    dsp::EffectBase* ActiveEffect(int slot) const;
    // The slot itself (null outside 0..4); for the owner's and tests' direct access.
    FxSlot* Slot(int slot);

private:
    // What other threads ask of one slot.
    struct SlotRequests {
        std::atomic<std::uint8_t> type{0};
        std::atomic<bool> bypass{false};
        std::atomic<std::uint32_t> bypassOns{0}; // bypass switched on, so far
        std::atomic<std::uint32_t> resets{0};    // reset requests so far
        std::array<std::atomic<double>, kFxEffectParamCount> params{};
    };

    static bool ValidSlot(int slot) { return slot >= 0 && slot < kFxSlotCount; }
    dsp::EffectBase* RequestedInstance(int slot);
    // Type changes and reset requests; `resetNow` collects the slots to reset (once each).
    void ApplySwitches(std::array<bool, kFxSlotCount>& resetNow);
    // Bypass states in force and their fades; `settle` skips the fades (Prepare).
    void ApplyBypass(std::array<bool, kFxSlotCount>& resetNow, bool settle);
    // Reset of the slot's active effect; one that makes sound fades its input in again.
    void ResetSlotEffect(std::size_t slot);
    // Reset of every slot's effect that makes sound (the master fade has silenced them).
    void ResetSoundingEffects();
    // Process while a bypass fade runs.
    void ProcessFading(double& left, double& right);
    // True while the slot's effect is at rest and this sample is silent; a sound ends the rest.
    bool StaysAtRest(std::size_t slot, double left, double right);
    // What Process runs while nothing fades: the effects that make sound, unbypassed.
    void UpdateRunList();

    std::array<SlotRequests, kFxSlotCount> mRequests;
    std::atomic<bool> mRequestedMasterBypass{false};
    std::atomic<std::uint32_t> mMasterOns{0}; // master bypass switched on, so far

    // Audio-thread state, changed only by BeginBlock, SwitchInSilence, Process and Prepare.
    std::array<FxSlot, kFxSlotCount> mSlots;
    std::array<bool, kFxSlotCount> mSlotBypass{};
    bool mMasterBypass = false;
    std::array<BypassFade, kFxSlotCount> mSlotFades{};
    BypassFade mMasterFade;
    std::array<int, kFxSlotCount> mInputRamp{}; // samples of the input fade-in done
    int mInputRampLength = 1;                   // 2.5 ms
    bool mFading = false; // a bypass fade or an input fade-in runs
    std::array<dsp::EffectBase*, kFxSlotCount> mRunList{};
    std::array<std::size_t, kFxSlotCount> mRunSlots{}; // the slot of each run-list entry
    int mRunCount = 0;
    std::array<bool, kFxSlotCount> mAtRest{}; // reset, and only exact silence heard since
    std::array<std::uint32_t, kFxSlotCount> mResetsDone{};
    std::array<std::uint32_t, kFxSlotCount> mBypassOnsDone{};
    std::uint32_t mMasterOnsDone = 0;
};

} // namespace hlv
