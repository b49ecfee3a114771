// Arpeggiator: key bookkeeping, step patterns and the sample-accurate event loop.
#include "dsp/arpeggiator.h"

#include <algorithm>
#include <cmath>

namespace hlv::dsp {

namespace {
constexpr double kNever = 1e300;          // "no boundary pending", in samples
constexpr double kDue = 1e-9;             // a countdown at or below this has arrived (samples)
constexpr double kGridTolerance = 1e-6;   // beats; absorbs rounding of the host position
constexpr double kTieGate = 0.995;        // gates from here on hold notes into the next step
constexpr int kExtraBoundaries = 136;     // per block beyond one per frame
} // namespace

// Appends events up to the caller's capacity; events past it are dropped.
class Arpeggiator::EventWriter {
public:
    EventWriter(ArpEvent* events, int capacity) : mEvents(events), mCapacity(capacity) {}
    void Write(int offset, bool noteOn, int key, int channel, double velocity) {
        if (mCount >= mCapacity) return;
        ArpEvent& e = mEvents[mCount++];
        e.offset = offset;
        e.isNoteOn = noteOn ? 1 : 0;
        e.key = static_cast<std::uint8_t>(std::clamp(key, 0, 127));
        e.channel = static_cast<std::uint8_t>(std::clamp(channel, 0, 15));
        e.velocity = velocity;
    }
    void NoteOff(int offset, int key) { Write(offset, false, key, 0, 0.0); }
    int Room() const { return mCapacity - mCount; }
    int Count() const { return mCount; }

private:
    ArpEvent* mEvents;
    int mCapacity;
    int mCount = 0;
};

void Arpeggiator::Prepare(double sampleRate) {
    mSampleRate = (sampleRate > 0.0 && std::isfinite(sampleRate)) ? sampleRate : 48000.0;
    // Each activation plays the same random pattern again, so a bounce repeats; a Reset (all
    // notes off) keeps drawing from where the pattern was.
    mRandomState = kRandomSeed;
    Reset();
}

void Arpeggiator::Reset() {
    mHeldCount = 0;
    mStampCounter = 0;
    mPressed = {};
    mPressedCount = 0;
    mHoldOffEdgesDone = mHoldOffEdges.load(std::memory_order_acquire); // nothing left to release
    mRunning = false;
    mRestartPending = false;
    mStepIndex = 0;
    mStepCounter = 0;
    mSamplesToNextStep = 0.0;
    mSoundingCount = 0;
    mGeneration.fetch_add(1, std::memory_order_acq_rel);
}

void Arpeggiator::SetParam(int index, double value) {
    if (!(value >= 0.0)) value = 0.0; // NaN too
    if (value > 1.0) value = 1.0;
    const auto steps = [value](int n) { return static_cast<int>(std::lround(value * n)); };
    constexpr auto kRelaxed = std::memory_order_relaxed;
    switch (index) {
    case 0: mMode.store(std::clamp(steps(5), 0, 5), kRelaxed); break;
    case 1: mOctaves.store(std::clamp(steps(3), 0, 3) + 1, kRelaxed); break;
    case 2: mRate.store(std::clamp(steps(kNoteDivisionCount - 1), 0, kNoteDivisionCount - 1), kRelaxed); break;
    case 3: mGate.store(0.05 + 0.95 * value, kRelaxed); break;
    case 4: mSwing.store(0.5 + 0.25 * value, kRelaxed); break;
    case 5: {
        const bool on = value >= 0.5;
        // The released notes are dropped by the audio thread, which owns the key state.
        if (mHold.exchange(on, std::memory_order_acq_rel) && !on) {
            mHoldOffEdges.fetch_add(1, std::memory_order_release);
        }
        break;
    }
    default: break;
    }
}

void Arpeggiator::SetTempo(double bpm) {
    if (bpm > 0.0 && std::isfinite(bpm)) mTempo = bpm;
}

bool Arpeggiator::IsPressed(int key) const {
    return ((mPressed[static_cast<std::size_t>(key >> 6)] >> (key & 63)) & 1U) != 0;
}

void Arpeggiator::SetPressed(int key, bool down) {
    const std::uint64_t bit = std::uint64_t{1} << (key & 63);
    auto& word = mPressed[static_cast<std::size_t>(key >> 6)];
    word = down ? (word | bit) : (word & ~bit);
}

int Arpeggiator::FindHeld(int key) const {
    for (int i = 0; i < mHeldCount; ++i) {
        if (mHeld[static_cast<std::size_t>(i)].key == key) return i;
    }
    return -1;
}

void Arpeggiator::RemoveHeld(int index) {
    for (int i = index; i + 1 < mHeldCount; ++i) {
        mHeld[static_cast<std::size_t>(i)] = mHeld[static_cast<std::size_t>(i + 1)];
    }
    --mHeldCount;
}

void Arpeggiator::RebuildPlayedOrder() {
    // Stable insertion sort of held indices by arrival stamp.
    for (int i = 0; i < mHeldCount; ++i) {
        const auto index = static_cast<std::uint8_t>(i);
        const std::uint32_t stamp = mHeld[index].stamp;
        int j = i;
        while (j > 0 && mHeld[mPlayedOrder[static_cast<std::size_t>(j - 1)]].stamp > stamp) {
            mPlayedOrder[static_cast<std::size_t>(j)] = mPlayedOrder[static_cast<std::size_t>(j - 1)];
            --j;
        }
        mPlayedOrder[static_cast<std::size_t>(j)] = index;
    }
}

void Arpeggiator::ApplyHoldRelease() {
    const std::uint32_t edges = mHoldOffEdges.load(std::memory_order_acquire);
    if (edges == mHoldOffEdgesDone) return;
    mHoldOffEdgesDone = edges;
    for (int i = mHeldCount - 1; i >= 0; --i) {
        if (mHeld[static_cast<std::size_t>(i)].stillPressed == 0) RemoveHeld(i);
    }
    RebuildPlayedOrder(); // indices moved with the removals
}

void Arpeggiator::NoteOn(int key, double velocity, int channel) {
    if (key < 0 || key > 127) return;
    ApplyHoldRelease();
    const bool hold = mHold.load(std::memory_order_relaxed);
    const bool freshPhrase = hold ? mPressedCount == 0 : mHeldCount == 0;
    const bool wasEmpty = mHeldCount == 0;
    if (!IsPressed(key)) {
        SetPressed(key, true);
        ++mPressedCount;
    }
    if (hold && freshPhrase) mHeldCount = 0; // a new chord replaces the held one

    const auto ch = static_cast<std::uint8_t>(std::clamp(channel, 0, 15));
    const float vel = velocity >= 0.0 ? static_cast<float>(std::min(velocity, 1.0)) : 0.0F;
    bool changed = false;
    if (const int found = FindHeld(key); found >= 0) {
        ArpHeldNote& note = mHeld[static_cast<std::size_t>(found)];
        note.velocity = vel;
        note.channel = ch;
        note.stamp = mStampCounter++;
        note.stillPressed = 1;
        changed = true;
    } else if (mHeldCount < kMaxHeld) {
        int pos = 0;
        while (pos < mHeldCount && mHeld[static_cast<std::size_t>(pos)].key <= key) ++pos;
        for (int i = mHeldCount; i > pos; --i) {
            mHeld[static_cast<std::size_t>(i)] = mHeld[static_cast<std::size_t>(i - 1)];
        }
        mHeld[static_cast<std::size_t>(pos)] =
            ArpHeldNote{static_cast<std::uint8_t>(key), ch, vel, mStampCounter++, 1};
        ++mHeldCount;
        changed = true;
    }
    if (changed) RebuildPlayedOrder();
    if (freshPhrase || wasEmpty) mRestartPending = true;
}

void Arpeggiator::NoteOff(int key) {
    if (key < 0 || key > 127) return;
    ApplyHoldRelease();
    if (IsPressed(key)) {
        SetPressed(key, false);
        if (mPressedCount > 0) --mPressedCount;
    }
    const int found = FindHeld(key);
    if (found < 0) return;
    if (mHold.load(std::memory_order_relaxed)) {
        mHeld[static_cast<std::size_t>(found)].stillPressed = 0;
    } else {
        RemoveHeld(found);
        RebuildPlayedOrder();
    }
}

int Arpeggiator::CycleLength() const {
    return CycleLength(mHeldCount, mMode.load(std::memory_order_relaxed),
                       mOctaves.load(std::memory_order_relaxed));
}

int Arpeggiator::CycleLength(int heldCount, int mode, int octaves) {
    if (heldCount == 0) return 0;
    if (mode == static_cast<int>(ArpMode::kChord)) return octaves;
    const int span = heldCount * octaves;
    if (mode == static_cast<int>(ArpMode::kUpDown)) return span >= 2 ? 2 * span - 2 : 1;
    return span;
}

Arpeggiator::PickList Arpeggiator::PickNotes(int step, int mode, int octaves) {
    PickList picks;
    const int n = mHeldCount;
    if (n == 0) return picks;
    const auto add = [&picks](const ArpHeldNote& note, int octave) {
        const int key = note.key + 12 * octave;
        if (key >= 128) return;
        picks.notes[static_cast<std::size_t>(picks.count++)] =
            Pick{static_cast<std::uint8_t>(key), note.channel, note.velocity};
    };
    const auto held = [this](int index) -> const ArpHeldNote& {
        return mHeld[static_cast<std::size_t>(index)];
    };
    const int span = n * octaves;
    int octave = 0;
    int index = 0;
    switch (static_cast<ArpMode>(mode)) {
    case ArpMode::kChord:
        for (int i = 0; i < n; ++i) add(held(i), step % octaves);
        return picks;
    case ArpMode::kDown: {
        const int j = step % span;
        octave = octaves - 1 - j / n;
        index = n - 1 - j % n;
        break;
    }
    case ArpMode::kUpDown: {
        const int k = step % CycleLength(n, mode, octaves);
        const int f = k < span ? k : 2 * span - k - 2; // turns are not repeated
        octave = f / n;
        index = f % n;
        break;
    }
    case ArpMode::kRandom: {
        mRandomState ^= mRandomState << 13;
        mRandomState ^= mRandomState >> 17;
        mRandomState ^= mRandomState << 5;
        const int r = static_cast<int>(mRandomState % static_cast<std::uint32_t>(span));
        octave = r / n;
        index = r % n;
        break;
    }
    case ArpMode::kPlayed:
    case ArpMode::kUp:
    default: {
        const int j = step % span;
        octave = j / n;
        index = j % n;
        if (mode == static_cast<int>(ArpMode::kPlayed)) index = mPlayedOrder[static_cast<std::size_t>(index)];
        break;
    }
    }
    add(held(index), octave);
    return picks;
}

double Arpeggiator::StepLength(double beat, bool transportRunning) const {
    const double beats = NoteDivisionBeats(mRate.load(std::memory_order_relaxed));
    const double samplesPerBeat = mSampleRate * 60.0 / (mTempo > 0.0 ? mTempo : 120.0);
    const double swing = mSwing.load(std::memory_order_relaxed);
    if (!transportRunning) {
        // The first step of a pair is the long one.
        const double share = (mStepCounter % 2 != 0) ? 1.0 - swing : swing;
        return share * 2.0 * beats * samplesPerBeat;
    }
    // Lock to the host's grid of step pairs, the second step of a pair delayed by swing. The
    // tolerance on the pair start keeps a step that lands a hair before a pair boundary from
    // being followed by a one-sample step.
    const double pair = 2.0 * beats;
    const double start = std::floor((beat + kGridTolerance) / pair) * pair;
    const double mid = start + swing * pair;
    const double next = mid > beat + kGridTolerance ? mid : start + pair;
    const double length = (next - beat) * samplesPerBeat;
    return length > 0.0 ? length : beats * samplesPerBeat;
}

void Arpeggiator::StartNote(const Pick& pick, bool tie, double gateLength, int offset,
                            int pendingOffs, EventWriter& out) {
    // A note is started only while the buffer keeps room for the note-offs of everything that
    // sounds, itself included, so a full buffer never leaves a note hanging.
    if (mSoundingCount >= kMaxSounding || out.Room() < mSoundingCount + pendingOffs + 2) return;
    out.Write(offset, true, pick.key, pick.channel, static_cast<double>(pick.velocity));
    mSounding[static_cast<std::size_t>(mSoundingCount++)] =
        ArpSoundingNote{pick.key, static_cast<std::uint8_t>(tie ? 1 : 0), tie ? 0.0 : gateLength};
}

void Arpeggiator::Step(int offset, double beat, bool transportRunning, EventWriter& out) {
    std::array<std::uint8_t, kMaxSounding> tiedKeys{};
    std::array<bool, kMaxSounding> tiedEnded{};
    int tiedCount = 0;
    int kept = 0;
    for (int i = 0; i < mSoundingCount; ++i) {
        const ArpSoundingNote& note = mSounding[static_cast<std::size_t>(i)];
        if (note.tied != 0) {
            tiedKeys[static_cast<std::size_t>(tiedCount++)] = note.key;
        } else {
            mSounding[static_cast<std::size_t>(kept++)] = note;
        }
    }
    mSoundingCount = kept;

    const int mode = mMode.load(std::memory_order_relaxed);
    const int octaves = mOctaves.load(std::memory_order_relaxed);
    const int cycle = CycleLength(mHeldCount, mode, octaves);
    if (cycle == 0) {
        for (int i = 0; i < tiedCount; ++i) out.NoteOff(offset, tiedKeys[static_cast<std::size_t>(i)]);
        mRunning = false;
        return;
    }

    PickList picks;
    for (int attempt = 0; attempt < cycle; ++attempt) {
        picks = PickNotes(mStepIndex, mode, octaves);
        mStepIndex = (mStepIndex + 1) % cycle;
        if (picks.count > 0) break; // steps above key 127 are skipped
    }

    const double stepLength = StepLength(beat, transportRunning);
    ++mStepCounter;
    mSamplesToNextStep = std::max(1.0, stepLength);
    const double gate = mGate.load(std::memory_order_relaxed);
    const double gateLength = std::max(1.0, gate * mSamplesToNextStep);
    const bool tie = gate >= kTieGate;

    int pendingTied = tiedCount;
    const auto isPicked = [&picks](int key) {
        for (int p = 0; p < picks.count; ++p) {
            if (picks.notes[static_cast<std::size_t>(p)].key == key) return true;
        }
        return false;
    };
    // A repeated tied note is struck again: its note-off comes first.
    for (int i = 0; i < tiedCount; ++i) {
        if (isPicked(tiedKeys[static_cast<std::size_t>(i)])) {
            out.NoteOff(offset, tiedKeys[static_cast<std::size_t>(i)]);
            tiedEnded[static_cast<std::size_t>(i)] = true;
            --pendingTied;
        }
    }
    for (int p = 0; p < picks.count; ++p) {
        const Pick& pick = picks.notes[static_cast<std::size_t>(p)];
        for (int i = mSoundingCount - 1; i >= 0; --i) {
            if (mSounding[static_cast<std::size_t>(i)].key != pick.key) continue;
            out.NoteOff(offset, pick.key);
            mSounding[static_cast<std::size_t>(i)] = mSounding[static_cast<std::size_t>(--mSoundingCount)];
        }
        StartNote(pick, tie, gateLength, offset, pendingTied, out);
    }
    // A tied note that changes pitch ends after its successor starts (legato).
    for (int i = 0; i < tiedCount; ++i) {
        if (!tiedEnded[static_cast<std::size_t>(i)]) out.NoteOff(offset, tiedKeys[static_cast<std::size_t>(i)]);
    }
}

int Arpeggiator::ProcessBlock(int nFrames, ArpEvent* events, int capacity, double beatPosition,
                              bool transportRunning) {
    if (events == nullptr || capacity <= 0 || nFrames <= 0) return 0;
    ApplyHoldRelease();
    EventWriter out(events, capacity);
    if (mRestartPending) {
        mRunning = true;
        mRestartPending = false;
        mStepIndex = 0;
        mStepCounter = 0;
        mSamplesToNextStep = 0.0;
    }

    // Sounding notes count down whether or not the pattern runs, so the notes still sounding
    // when it stops end at their gate ends.
    const auto countDown = [this](double samples) {
        if (mRunning) mSamplesToNextStep -= samples;
        for (int i = 0; i < mSoundingCount; ++i) {
            ArpSoundingNote& note = mSounding[static_cast<std::size_t>(i)];
            if (note.tied == 0) note.samplesLeft -= samples;
        }
    };

    const double beatsPerSample = mTempo / 60.0 / mSampleRate;
    double elapsed = 0.0;
    const int maxBoundaries = nFrames + kExtraBoundaries;
    for (int boundary = 0; boundary < maxBoundaries; ++boundary) {
        double nextOff = kNever;
        for (int i = 0; i < mSoundingCount; ++i) {
            const ArpSoundingNote& note = mSounding[static_cast<std::size_t>(i)];
            if (note.tied == 0) nextOff = std::min(nextOff, note.samplesLeft);
        }
        const double nextStep = mRunning ? mSamplesToNextStep : kNever;
        const double d = std::min(nextStep, nextOff);
        const double t = elapsed + d;
        if (!(t < nFrames)) break;
        countDown(d);
        elapsed = t;
        const int offset = std::clamp(static_cast<int>(t), 0, nFrames - 1);

        bool ended = false;
        for (int i = mSoundingCount - 1; i >= 0; --i) {
            const ArpSoundingNote& note = mSounding[static_cast<std::size_t>(i)];
            if (note.tied != 0 || note.samplesLeft > kDue) continue;
            out.NoteOff(offset, note.key);
            mSounding[static_cast<std::size_t>(i)] = mSounding[static_cast<std::size_t>(--mSoundingCount)];
            ended = true;
        }
        if (mRunning && mSamplesToNextStep <= kDue) {
            Step(offset, beatPosition + t * beatsPerSample, transportRunning, out);
        } else if (!ended) {
            break;
        }
    }
    countDown(static_cast<double>(nFrames) - elapsed);
    return out.Count();
}

} // namespace hlv::dsp
