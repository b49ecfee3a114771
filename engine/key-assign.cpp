// ToneEngine key assign: the five assign modes, hold and pedal, the held-key stack of the mono
// modes, unison stacks and voice stealing by age. Audio thread, except the request setters.
#include "engine/tone-engine.h"

#include <algorithm>
#include <cmath>

namespace hlv {

double StackSpread(int i, int n) {
    static constexpr double kTwo[2] = {-1.0, 1.0};
    static constexpr double kFour[4] = {-1.0, -0.55, 0.55, 1.0};
    static constexpr double kEight[8] = {-1.0, -0.78, -0.55, -0.32, 0.32, 0.55, 0.78, 1.0};
    if (n <= 1 || i < 0 || i >= n) return 0.0;
    if (n == 2) return kTwo[i];
    if (n == 4) return kFour[i];
    if (n == 8) return kEight[i];
    return 2.0 * i / (n - 1) - 1.0;
}

// Requests from any thread.

void ToneEngine::AllNotesOff() {
    mAllNotesOffRequests.fetch_add(1, std::memory_order_release);
}

void ToneEngine::SetHoldMode(int mode) {
    mRequestedHoldMode.store(std::clamp(mode, 0, 2), std::memory_order_release);
}

void ToneEngine::SetAssignMode(int mode) {
    mRequestedAssignMode.store(mode >= 0 && mode <= 4 ? mode : static_cast<int>(AssignMode::Poly1),
                               std::memory_order_release);
}

void ToneEngine::SetPolyphony(int n) {
    mPolyphony.store(std::clamp(n, 1, kVoices), std::memory_order_relaxed);
}

void ToneEngine::SetUnisonDetune(double x) {
    if (!std::isnan(x)) mUnisonDetune.store(std::clamp(x, 0.0, 1.0), std::memory_order_relaxed);
}

void ToneEngine::ApplyRequests() {
    const std::uint32_t allOff = mAllNotesOffRequests.load(std::memory_order_acquire);
    if (allOff != mAppliedAllNotesOff) {
        mAppliedAllNotesOff = allOff;
        ReleaseAllNow();
    }
    const auto hold = static_cast<HoldMode>(mRequestedHoldMode.load(std::memory_order_acquire));
    if (hold != mHoldMode) {
        const HoldMode from = mHoldMode;
        mHoldMode = hold;
        ChangeHoldMode(from, hold);
    }
    const auto assign = static_cast<AssignMode>(mRequestedAssignMode.load(std::memory_order_acquire));
    if (assign != mAssignMode) {
        mAssignMode = assign;
        ChangeAssignMode();
    }
}

void ToneEngine::ReleaseAllNow() {
    for (int i = 0; i < kVoices; ++i) {
        if (mGate[i] || mSustainHeld[i]) EditVoice(i).Release();
        mGate[i] = false;
        mSustainHeld[i] = false;
    }
    mPedalDown = false;
    mHeldCount = 0;
    mMonoKey = -1;
}

void ToneEngine::ChangeHoldMode(HoldMode from, HoldMode /*to*/) {
    if (from == HoldMode::On) {
        ReleaseAllNow();
        return;
    }
    mPedalDown = false;
    for (int i = 0; i < kVoices; ++i) {
        if (!mSustainHeld[i]) continue;
        EditVoice(i).Release();
        mSustainHeld[i] = false;
    }
}

// The held-key stack and the gated voices belong to the old mode's rules; carried over they
// would leave notes hanging (a Poly stack the mono modes never release) or start phantom ones.
void ToneEngine::ChangeAssignMode() {
    for (int i = 0; i < kVoices; ++i) {
        if (!mGate[i]) continue;
        EditVoice(i).Release();
        mGate[i] = false;
    }
    mHeldCount = 0;
    mMonoKey = -1;
}

void ToneEngine::SetSustainPedal(bool down) {
    ApplyRequests();
    mPedalDown = down;
    if (down) return;
    for (int i = 0; i < kVoices; ++i) {
        if (!mSustainHeld[i]) continue;
        EditVoice(i).Release();
        mSustainHeld[i] = false;
    }
}

void ToneEngine::StartVoice(int v, int key) {
    mSlotKey[v] = key;
    mGate[v] = true;
    mSustainHeld[v] = false;
    mAge[v] = ++mAgeCounter;
}

int ToneEngine::PickVoice() const {
    const int p = std::clamp(mPolyphony.load(std::memory_order_relaxed), 1, kVoices);
    for (int i = 0; i < p; ++i)
        if (!mVoices[i].IsActive()) return i;
    int best = -1;
    for (int i = 0; i < p; ++i)
        if (!mGate[i] && (best < 0 || mAge[i] < mAge[best])) best = i;
    if (best >= 0) return best;
    if (p == 1) return 0;
    best = 0;
    for (int i = 1; i < p; ++i)
        if (mAge[i] < mAge[best]) best = i;
    return best;
}

void ToneEngine::StartStackedVoices(int key, double velocity, int count, double baseCents) {
    const int n = std::max(1, count);
    const double detune = mUnisonDetune.load(std::memory_order_relaxed);
    const double drift = baseCents >= 52.5 ? kUnisonDriftCents : 0.0;
    for (int i = 0; i < n; ++i) {
        const int v = PickVoice();
        Voice& voice = EditVoice(v);
        voice.SetUnisonDetune(StackSpread(i, n) * detune * baseCents);
        voice.SetDriftDepth(drift);
        voice.NoteOn(key, velocity, false);
        StartVoice(v, key);
    }
}

void ToneEngine::PlaySolo(int key, double velocity) {
    const bool legato = mGate[0];
    for (int i = 1; i < kVoices; ++i) {
        if (!mGate[i]) continue;
        EditVoice(i).Release();
        mGate[i] = false;
    }
    Voice& voice = EditVoice(0);
    voice.SetUnisonDetune(0.0);
    voice.SetDriftDepth(0.0);
    voice.NoteOn(key, velocity, legato);
    StartVoice(0, key);
}

void ToneEngine::PlayUnison(int key, double velocity) {
    bool anyGated = false;
    for (int i = 0; i < kVoices; ++i) {
        if (!mGate[i]) continue;
        anyGated = true;
        EditVoice(i).NoteOn(key, velocity, true);
        mSlotKey[i] = key;
        mAge[i] = ++mAgeCounter;
    }
    if (anyGated) return;
    const int p = std::clamp(mPolyphony.load(std::memory_order_relaxed), 1, kVoices);
    StartStackedVoices(key, velocity, std::min(p, kMaxStack), kUnisonBaseCents);
}

int ToneEngine::CountSoundingKeys() const {
    int count = 0;
    for (int i = 0; i < kVoices; ++i) {
        if (!mGate[i]) continue;
        bool seen = false;
        for (int j = 0; j < i && !seen; ++j)
            seen = mGate[j] && mSlotKey[j] == mSlotKey[i];
        if (!seen) ++count;
    }
    return count;
}

void ToneEngine::TrimStacks(int n) {
    const int keep = std::max(1, n);
    for (int i = 0; i < kVoices; ++i) {
        if (!mGate[i]) continue;
        const int key = mSlotKey[i];
        bool seen = false;
        for (int j = 0; j < i && !seen; ++j)
            seen = mGate[j] && mSlotKey[j] == key;
        if (seen) continue;
        int gated = 0;
        for (int j = i; j < kVoices; ++j)
            gated += (mGate[j] && mSlotKey[j] == key) ? 1 : 0;
        for (int excess = gated - keep; excess > 0; --excess) {
            int oldest = -1;
            for (int j = 0; j < kVoices; ++j)
                if (mGate[j] && mSlotKey[j] == key && (oldest < 0 || mAge[j] < mAge[oldest])) oldest = j;
            EditVoice(oldest).Release();
            mGate[oldest] = false;
        }
    }
}

void ToneEngine::ReleaseKey(int key, bool holdBySustain) {
    for (int i = 0; i < kVoices; ++i) {
        if (!mGate[i] || mSlotKey[i] != key) continue;
        mGate[i] = false;
        if (holdBySustain) {
            mSustainHeld[i] = true;
        } else {
            EditVoice(i).Release();
        }
    }
}

void ToneEngine::NoteOn(int key, double velocity) {
    ApplyRequests();
    if (key < 0 || key > 127) return;
    mAtRest = false;
    velocity = std::isnan(velocity) ? 0.0 : std::clamp(velocity, 0.0, 1.0);
    if ((mLfoSync.LfoSync() || mLfoSync.Lfo2Sync()) && !AnyVoiceActive()) mLfoSync.RestartSynced();

    switch (mAssignMode) {
    case AssignMode::Solo:
    case AssignMode::Unison1: {
        int at = -1;
        for (int i = 0; i < mHeldCount && at < 0; ++i)
            if (mHeldKeys[i] == key) at = i;
        if (at >= 0) {
            mHeldVelocities[at] = velocity;
        } else if (mHeldCount < kHeldKeyCapacity) {
            mHeldKeys[mHeldCount] = key;
            mHeldVelocities[mHeldCount] = velocity;
            ++mHeldCount;
        }
        mMonoKey = key;
        if (mAssignMode == AssignMode::Solo) {
            PlaySolo(key, velocity);
        } else {
            PlayUnison(key, velocity);
        }
        return;
    }
    case AssignMode::Poly1: {
        int v = -1;
        for (int i = 0; i < kVoices && v < 0; ++i)
            if (mSlotKey[i] == key && mVoices[i].IsActive()) v = i;
        if (v < 0) v = PickVoice();
        Voice& voice = EditVoice(v);
        voice.SetUnisonDetune(0.0);
        voice.SetDriftDepth(0.0);
        voice.NoteOn(key, velocity, false);
        StartVoice(v, key);
        return;
    }
    case AssignMode::Unison2:
    case AssignMode::Poly2: {
        bool sounding = false;
        for (int i = 0; i < kVoices && !sounding; ++i)
            sounding = mGate[i] && mSlotKey[i] == key;
        const int keys = CountSoundingKeys() + (sounding ? 0 : 1);
        const int p = std::clamp(mPolyphony.load(std::memory_order_relaxed), 1, kVoices);
        int n = 1;
        if (mAssignMode == AssignMode::Unison2) {
            n = keys <= 1 ? p : keys == 2 ? p / 2 : keys <= 4 ? p / 4 : keys <= 8 ? p / 8 : 1;
        } else {
            n = p < 4 * keys ? 1 : 4;
        }
        n = std::max(1, std::min({n, p, kMaxStack}));
        if (sounding) {
            for (int i = 0; i < kVoices; ++i) {
                if (!mGate[i] || mSlotKey[i] != key) continue;
                EditVoice(i).Release();
                mGate[i] = false;
            }
        }
        TrimStacks(n);
        StartStackedVoices(key, velocity, n,
                           mAssignMode == AssignMode::Poly2 ? kPoly2BaseCents : kUnisonBaseCents);
        return;
    }
    }
}

void ToneEngine::NoteOff(int key) {
    ApplyRequests();
    if (mHoldMode == HoldMode::On) return;
    const bool sustain = mHoldMode == HoldMode::Midi && mPedalDown;
    if (mAssignMode != AssignMode::Solo && mAssignMode != AssignMode::Unison1) {
        ReleaseKey(key, sustain);
        return;
    }
    for (int i = 0; i < mHeldCount; ++i) {
        if (mHeldKeys[i] != key) continue;
        --mHeldCount;
        mHeldKeys[i] = mHeldKeys[mHeldCount];
        mHeldVelocities[i] = mHeldVelocities[mHeldCount];
        break;
    }
    if (key != mMonoKey) return;
    if (mHeldCount > 0) {
        int lowest = 0;
        for (int i = 1; i < mHeldCount; ++i)
            if (mHeldKeys[i] < mHeldKeys[lowest]) lowest = i;
        mMonoKey = mHeldKeys[lowest];
        if (mAssignMode == AssignMode::Solo) {
            PlaySolo(mMonoKey, mHeldVelocities[lowest]);
        } else {
            PlayUnison(mMonoKey, mHeldVelocities[lowest]);
        }
        return;
    }
    mMonoKey = -1;
    ReleaseKey(key, sustain);
}

} // namespace hlv
