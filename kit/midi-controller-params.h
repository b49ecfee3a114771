// MIDI controllers carried as parameters, for hosts that deliver controllers only that way
// (VST3): one hidden parameter per channel and controller number, numbered after the plug-in's
// own parameters. A value of such a parameter turns back into the MIDI message it stands for.
// Nothing here is saved with the state.
#pragma once

#include "kit/midi.h"

#include <optional>

namespace hlv::kit {

inline constexpr int kMidiCtrlPressure = 128;  // channel pressure
inline constexpr int kMidiCtrlPitchBend = 129; // 14-bit pitch bend
inline constexpr int kMidiControllerSlots = 130; // CC 0..127, pressure, bend
inline constexpr int kMidiControllerChannels = 16;

class MidiControllerParams {
public:
    explicit MidiControllerParams(int firstId) : mFirstId(firstId) {}

    int FirstId() const { return mFirstId; }
    static constexpr int Count() { return kMidiControllerSlots * kMidiControllerChannels; }
    bool Contains(int id) const { return id >= mFirstId && id < mFirstId + Count(); }
    // The parameter of controller 0..129 on channel 0..15; -1 for anything else.
    int IdFor(int channel, int controller) const;
    int ChannelOf(int id) const { return (id - mFirstId) / kMidiControllerSlots; }
    int ControllerOf(int id) const { return (id - mFirstId) % kMidiControllerSlots; }
    // The value at rest: bend centred, every other controller at 0.
    static constexpr double DefaultNormalized(int controller) {
        return controller == kMidiCtrlPitchBend ? 0.5 : 0.0;
    }
    // The message that a normalized value of parameter `id` stands for, at a sample offset:
    // a control change (value x 127), channel pressure (x 127) or pitch bend (x 16383), each
    // rounded; none for an id outside the range.
    std::optional<MidiMsg> MessageFor(int id, double normalized, int offset) const;

private:
    int mFirstId;
};

} // namespace hlv::kit
