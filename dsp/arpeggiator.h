// Arpeggiator: an effect-slot type that passes audio unchanged and turns the keys played into
// its own note events, timed in samples at the host rate and locked to the host beat grid
// while the transport runs.
//
// Threads: SetParam may run on any thread (settings are relaxed atomics; a Hold off edge is
// carried out by the audio thread at its next call). NoteOn, NoteOff, ProcessBlock, SetTempo
// and Reset run on the audio thread; Prepare runs while audio is stopped. Generation() may be
// read anywhere.
#pragma once

#include "dsp/effect-base.h"
#include "dsp/note-division.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace hlv::dsp {

enum class ArpMode : int { kUp = 0, kDown = 1, kUpDown = 2, kRandom = 3, kPlayed = 4, kChord = 5 };

struct ArpHeldNote {
    std::uint8_t key = 0;
    std::uint8_t channel = 0;  // 0..15
    float velocity = 0.0F;     // 0..1
    std::uint32_t stamp = 0;   // arrival order
    std::uint8_t stillPressed = 0;
};

struct ArpSoundingNote {
    std::uint8_t key = 0;
    std::uint8_t tied = 0;     // started with gate >= 0.995: ends at the next step
    double samplesLeft = 0.0;  // until its note-off; 0 and frozen while tied
};

class Arpeggiator final : public EffectBase {
public:
    static constexpr int kMaxHeld = 16;
    static constexpr int kMaxSounding = 32;

    Arpeggiator() = default;

    void Prepare(double sampleRate) override;
    void Reset() override;
    // P0 mode 0..5, P1 range 1..4 octaves, P2 rate (NoteDivision 0..11), P3 gate 0.05..1 of a
    // step, P4 swing 0.5..0.75, P5 hold (>= 0.5 on); P6, P7 unused.
    void SetParam(int index, double value) override;
    void SetTempo(double bpm) override;

    // velocity 0..1, channel 0..15 (clamped); keys outside 0..127 are ignored.
    void NoteOn(int key, double velocity, int channel);
    void NoteOff(int key);

    // Writes the block's events (offsets 0..nFrames-1) into events and returns their number.
    // beatPosition: host position in quarter notes at the block's first sample. Note-ons are
    // dropped before a note-off could be: every started note keeps room for its note-off.
    int ProcessBlock(int nFrames, ArpEvent* events, int capacity, double beatPosition,
                     bool transportRunning);

    int CycleLength() const;
    // Bumped by every Prepare and Reset; the renderer then releases the keys this started.
    std::int32_t Generation() const { return mGeneration.load(std::memory_order_acquire); }

    // Audio-thread observers.
    int HeldCount() const { return mHeldCount; }
    int SoundingCount() const { return mSoundingCount; }
    bool Running() const { return mRunning; }
    double SampleRate() const { return mSampleRate; }

private:
    struct Pick {
        std::uint8_t key;
        std::uint8_t channel;
        float velocity;
    };
    struct PickList {
        std::array<Pick, kMaxHeld> notes;
        int count = 0;
    };
    class EventWriter;

    static int CycleLength(int heldCount, int mode, int octaves);
    PickList PickNotes(int step, int mode, int octaves);
    void Step(int offset, double beat, bool transportRunning, EventWriter& out);
    double StepLength(double beat, bool transportRunning) const;
    void StartNote(const Pick& pick, bool tie, double gateLength, int offset, int pendingOffs,
                   EventWriter& out);
    void ApplyHoldRelease();
    void RemoveHeld(int index);
    void RebuildPlayedOrder();
    int FindHeld(int key) const;
    bool IsPressed(int key) const;
    void SetPressed(int key, bool down);

    // Settings: written by any thread, read by the audio thread.
    std::atomic<int> mMode{0};
    std::atomic<int> mOctaves{1};         // 1..4
    std::atomic<int> mRate{3};            // NoteDivision index, "1/16"
    std::atomic<double> mGate{0.5};       // fraction of the step, 0.05..1
    std::atomic<double> mSwing{0.5};      // share of a step pair taken by its first step
    std::atomic<bool> mHold{false};
    std::atomic<std::uint32_t> mHoldOffEdges{0};  // Hold on->off switches requested
    std::atomic<std::int32_t> mGeneration{0};

    double mSampleRate = 48000.0;
    double mTempo = 120.0;  // beats per minute

    // Key state (audio thread).
    std::array<ArpHeldNote, kMaxHeld> mHeld{};  // sorted by key
    int mHeldCount = 0;
    std::array<std::uint8_t, kMaxHeld> mPlayedOrder{};  // held indices by arrival
    std::uint32_t mStampCounter = 0;
    std::array<std::uint64_t, 2> mPressed{};  // keys physically down, one bit each
    int mPressedCount = 0;
    std::uint32_t mHoldOffEdgesDone = 0;

    bool mRunning = false;
    bool mRestartPending = false;
    int mStepIndex = 0;     // position within the cycle
    int mStepCounter = 0;   // steps since the restart; its parity drives swing
    double mSamplesToNextStep = 0.0;
    std::array<ArpSoundingNote, kMaxSounding> mSounding{};
    int mSoundingCount = 0;
    static constexpr std::uint32_t kRandomSeed = 0x243F6A88U;
    std::uint32_t mRandomState = kRandomSeed; // xorshift32; seeded again by Prepare only
};

} // namespace hlv::dsp
