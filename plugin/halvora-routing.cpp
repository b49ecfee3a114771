// Halvora: note events of the block reach the Upper and Lower engines by key mode, sample by
// sample (audio thread).
#include "plugin/halvora.h"

namespace hlv {

// Mode 1 routes by MIDI channel, with 0 being channel 1; mode 2 compares the key with the split
// point; mode 3 sends to both engines; mode 0 and any other value send to Upper only. For example,
// with a split point of 60, key 59 plays only Lower and key 60 plays only Upper.
void Halvora::RouteNoteOn(int key, double velocity, int channel, int offset) {
    const int mode = mKeyMode.load(std::memory_order_relaxed);
    bool upper = false, lower = false;
    switch (mode) {
    case 1: // Split-2: channel 1 plays Upper, channel 2 Lower, others nothing
        upper = channel == 0;
        lower = channel == 1;
        break;
    case 2: { // Split-1: keys below the split point play Lower
        const int split = mSplitPoint.load(std::memory_order_relaxed);
        upper = key >= split;
        lower = key < split;
        break;
    }
    case 3: upper = lower = true; break; // Dual
    default: upper = true; break;        // Whole
    }
    if (upper) mUpperTone->NoteOn(key, velocity);
    if (lower) mLowerTone->NoteOn(key, velocity);
    if (upper || lower) {
        // The scope follows Lower only when the note went to Lower alone; in Dual it stays on
        // Upper, and ScopeEngine falls back to the other engine when this one has no newest voice.
        mScopeFollowsLower = lower && !upper;
        if (mScopeActiveInBlock) mScopeCapture->GateKeyOn(key, mScopeBlockStart + offset);
    }
}

// Sent to both engines whatever the key mode, so a note is still released if the mode or split
// point changed while it was held.
void Halvora::RouteNoteOff(int key, int offset) {
    mUpperTone->NoteOff(key);
    mLowerTone->NoteOff(key);
    if (mScopeActiveInBlock) mScopeCapture->GateKeyOff(key, mScopeBlockStart + offset);
}

void Halvora::RouteQueuedNotes(int t) {
    // Drains, in queue order, every event due at or before frame t.
    while (!mMidiEvents.Empty() && mMidiEvents.Peek().offset <= t) {
        const kit::MidiMsg m = mMidiEvents.Peek();
        mMidiEvents.Remove();
        // Only channel voice messages (0x80 to 0xEF) pass; system messages are dropped unread.
        if (m.status < 0x80 || m.status > 0xEF) continue;
        const int kind = m.Kind();
        const bool noteOn = kind == kit::MidiMsg::kNoteOn && m.data2 > 0;
        // A note-on with velocity 0 counts as a note-off.
        const bool noteOff = kind == kit::MidiMsg::kNoteOff || (kind == kit::MidiMsg::kNoteOn && m.data2 == 0);
        if (!noteOn && !noteOff) continue;
        // The effect variant never runs an arpeggiator: its notes go straight to the engines.
        if (dsp::Arpeggiator* arp = IsInstrument() ? mFxChain->FindActiveArpeggiator() : nullptr) {
            // While an arpeggiator is active, played keys feed only it; its own events reach the
            // engines through RouteArpEvents.
            if (noteOn) {
                arp->NoteOn(m.data1, m.data2 / 127.0, m.Channel());
            } else {
                arp->NoteOff(m.data1);
            }
            continue;
        }
        if (noteOn) {
            RouteNoteOn(m.data1, m.data2 / 127.0, m.Channel(), m.offset);
        } else {
            RouteNoteOff(m.data1, m.offset);
        }
    }
}

// Replays the events RunArpeggiator wrote at block start, up to frame t, advancing mArpReadPos so
// that none repeats within the block.
void Halvora::RouteArpEvents(int t) {
    while (mArpReadPos < mArpEventCount && mArpEvents[static_cast<std::size_t>(mArpReadPos)].offset <= t) {
        const dsp::ArpEvent& e = mArpEvents[static_cast<std::size_t>(mArpReadPos++)];
        if (e.isNoteOn) {
            RouteNoteOn(e.key, e.velocity, e.channel, e.offset);
            // Keys the arpeggiator started are recorded so FlushKeyReleases can release them if it
            // changes or resets; the list holds at most its capacity.
            if (mPendingKeyReleaseCount < static_cast<int>(mPendingKeyReleases.size())) {
                mPendingKeyReleases[static_cast<std::size_t>(mPendingKeyReleaseCount++)] = e.key;
            }
        } else {
            RouteNoteOff(e.key, e.offset);
            // Removal moves the last entry into the freed slot, so order is not kept. For example,
            // [60, 64, 67] releasing 60 becomes [67, 64]. Only the first match goes.
            for (int i = 0; i < mPendingKeyReleaseCount; ++i) {
                if (mPendingKeyReleases[static_cast<std::size_t>(i)] == e.key) {
                    mPendingKeyReleases[static_cast<std::size_t>(i)] =
                        mPendingKeyReleases[static_cast<std::size_t>(--mPendingKeyReleaseCount)];
                    break;
                }
            }
        }
    }
}

// Note-offs go straight to both engines with no scope gating, then the list empties.
void Halvora::FlushKeyReleases() {
    for (int i = 0; i < mPendingKeyReleaseCount; ++i) {
        const int key = mPendingKeyReleases[static_cast<std::size_t>(i)];
        mUpperTone->NoteOff(key);
        mLowerTone->NoteOff(key);
    }
    mPendingKeyReleaseCount = 0;
}

} // namespace hlv
