// Halvora: the MIDI and SysEx entry points (audio thread). Notes are queued by sample offset
// for the render; pitch bend, pressure and the built-in controllers take effect at once.
#include "plugin/halvora.h"

#include "core/midi-input.h"

#include <algorithm>

namespace hlv {

namespace {
constexpr int kCcModWheel = 1;
constexpr int kCcVolume = 7;
constexpr int kCcBendRange = 31;
constexpr int kCcSustain = 64;
} // namespace

bool Halvora::CcIsMapped(int cc) const {
    if (cc >= kFirstUnlearnableCc) return false;
    for (const auto& entry : mParamCc) {
        if (entry.load(std::memory_order_relaxed) == cc) return true;
    }
    return mActionCc[0].load(std::memory_order_relaxed) == cc || mActionCc[1].load(std::memory_order_relaxed) == cc;
}

void Halvora::HandleMidiInput(const kit::MidiMsg& msg) {
    if (IsInstrument()) {
        // MIDI thru, whatever the message is.
        if (IsStandalone()) {
            SendMidiToOutput(msg);
        } else {
            SendMidiMsg(msg);
        }
    }
    const int kind = msg.Kind();
    switch (kind) {
    case kit::MidiMsg::kNoteOff:
    case kit::MidiMsg::kNoteOn:
        mMidiEvents.Add(msg); // a full queue drops the event and counts it
        return;
    case kit::MidiMsg::kPitchWheel: {
        const double bend = PitchBendFromMidi(msg.data1, msg.data2);
        mPitchBend.store(bend, std::memory_order_relaxed);
        mUpperTone->SetPitchBend(bend);
        mLowerTone->SetPitchBend(bend);
        return;
    }
    case kit::MidiMsg::kChannelAftertouch:
        mPressure.store(msg.data1 / 127.0, std::memory_order_relaxed);
        PushModAmount();
        return;
    case kit::MidiMsg::kControlChange:
        HandleControlChange(msg);
        return;
    default:
        return; // poly pressure, program change and system messages have no built-in meaning
    }
}

void Halvora::HandleControlChange(const kit::MidiMsg& msg) {
    const int cc = msg.data1;
    const bool mapped = CcIsMapped(cc);
    const double v = kit::MidiCcValue(msg, cc);
    if (!mapped) {
        switch (cc) {
        case kCcModWheel:
            mModWheel.store(v, std::memory_order_relaxed);
            PushModAmount();
            break;
        case kCcVolume: {
            const double raw = std::clamp(v, 0.0, 1.0);
            mPerfVolumeCc.store(raw, std::memory_order_relaxed);
            const double volume = PerfVolumeFromCc(raw);
            mPerfVolume.store(volume, std::memory_order_relaxed);
            mPerfVolumeSmoother.target = volume;
            break;
        }
        case kCcBendRange:
            mBendRangeQueue.Push({Index(ParamId::BendRange), BendRangeFromCc(v)}); // dropped when full
            break;
        case kCcSustain: {
            // Each engine's pedal follows its own Hold setting (0 = MIDI).
            const bool down = v >= 0.5;
            if (static_cast<int>(GetParam(Index(ParamId::HoldMode))->Value()) == 0) mUpperTone->SetSustainPedal(down);
            if (static_cast<int>(GetParam(Index(ParamId::LowerHoldMode))->Value()) == 0) mLowerTone->SetSustainPedal(down);
            break;
        }
        default:
            break;
        }
    }
    if (IsAllNotesOffCc(cc)) {
        // The effect variant runs no arpeggiator, so none is reset.
        if (dsp::Arpeggiator* arp = IsInstrument() ? mFxChain->FindActiveArpeggiator() : nullptr) arp->Reset();
        mUpperTone->AllNotesOff();
        mLowerTone->AllNotesOff();
        if (mScopeActiveInBlock) mScopeCapture->GateAllOff(mScopeCapture->SampleCount() + msg.offset);
    }
    ApplyMappedCc(cc, msg.data2);
}

void Halvora::QueueHostSysEx(const kit::SysExFrame& frame) {
    if (frame.size < 0 || !AcceptsHostSysEx(frame.data.data(), static_cast<std::size_t>(frame.size))) return;
    kit::SysExFrame entry;
    entry.Assign(frame.data.data(), static_cast<std::size_t>(frame.size), 0);
    mHostSysExQueue.Push(entry); // a full ring drops it
}

} // namespace hlv
