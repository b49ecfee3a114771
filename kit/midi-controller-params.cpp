// MidiControllerParams; see midi-controller-params.h.
#include "kit/midi-controller-params.h"

#include <algorithm>
#include <cmath>

namespace hlv::kit {

int MidiControllerParams::IdFor(int channel, int controller) const {
    if (channel < 0 || channel >= kMidiControllerChannels || controller < 0 || controller >= kMidiControllerSlots)
        return -1;
    return mFirstId + channel * kMidiControllerSlots + controller;
}

std::optional<MidiMsg> MidiControllerParams::MessageFor(int id, double normalized, int offset) const {
    if (!Contains(id)) return std::nullopt;
    const double v = std::isfinite(normalized) ? std::clamp(normalized, 0.0, 1.0) : 0.0;
    const auto channel = static_cast<std::uint8_t>(ChannelOf(id));
    const int controller = ControllerOf(id);
    MidiMsg msg;
    msg.offset = offset;
    if (controller == kMidiCtrlPitchBend) {
        const long bend = std::lround(v * 16383.0);
        msg.status = static_cast<std::uint8_t>(0xE0 | channel);
        msg.data1 = static_cast<std::uint8_t>(bend & 0x7F);
        msg.data2 = static_cast<std::uint8_t>((bend >> 7) & 0x7F);
    } else if (controller == kMidiCtrlPressure) {
        msg.status = static_cast<std::uint8_t>(0xD0 | channel);
        msg.data1 = static_cast<std::uint8_t>(std::lround(v * 127.0));
    } else {
        msg.status = static_cast<std::uint8_t>(0xB0 | channel);
        msg.data1 = static_cast<std::uint8_t>(controller);
        msg.data2 = static_cast<std::uint8_t>(std::lround(v * 127.0));
    }
    return msg;
}

} // namespace hlv::kit
