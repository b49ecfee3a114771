// The fixed-capacity rings by which the audio thread and the MIDI paths hand work to the idle
// tick: their entry records and capacities (usable entries). A full ring drops the new entry
// and counts the drop; nobody retries.
#pragma once

#include "kit/midi.h"
#include "kit/plugin-base.h"
#include "kit/spsc-queue.h"

#include <cstdint>

namespace hlv {

// A learn event: the learn target (a parameter 0..197, or a patch-step action 10000/10001) and
// the controller that was moved.
struct LearnEvent {
    std::int32_t target = -1;
    std::int32_t cc = -1;
};

// A handshake reply to send: opcode (0x43 ACK, 0x4E ERR, 0x4F RJC) and unit (0..15).
struct HandshakeReply {
    std::uint8_t opcode = 0;
    std::uint8_t unit = 0;
    bool operator==(const HandshakeReply&) const = default;
};

// One handshake event read from the MKS-80 link, 252 bytes: opcode 0x40..0x4F, unit 0..15,
// format byte and checksum as parsed, and a DAT frame's 248 data bytes (zero otherwise).
struct SysExEventRecord {
    std::uint8_t op = 0;
    std::uint8_t unit = 0;
    std::uint8_t formatType = 0;
    std::uint8_t checksum = 0;
    std::uint8_t data[248]{};
};
static_assert(sizeof(SysExEventRecord) == 252);

// The record of a damaged DAT frame the link answered ERR (no MKS-80 opcode): the receive
// machine notes the hole it leaves unless the unit sends the frame again.
inline constexpr std::uint8_t kSysExEventDatRefused = 0x00;

inline constexpr std::size_t kParamRingSize = 256;
inline constexpr std::size_t kLearnRingSize = 64;
inline constexpr std::size_t kPatchStepRingSize = 32;
// The replies to one tick's frames (at most 64 read a tick) and to frames a test feeds in
// directly, with room for the dump machines' own.
inline constexpr std::size_t kHandshakeRingSize = 128;
inline constexpr std::size_t kSysExEventRingSize = 64;
inline constexpr std::size_t kHostSysExRingSize = 64;

// Parameter index and normalized value: MKS-80 replays, CC 31 bend-range changes, CC-map echoes.
using ParamChangeRing = kit::SpscQueue<kit::ParamChange, kParamRingSize>;
using LearnEventRing = kit::SpscQueue<LearnEvent, kLearnRingSize>;
using PatchStepRing = kit::SpscQueue<std::int32_t, kPatchStepRingSize>; // +1 or -1
using HandshakeReplyRing = kit::SpscQueue<HandshakeReply, kHandshakeRingSize>;
using SysExEventRing = kit::SpscQueue<SysExEventRecord, kSysExEventRingSize>;
using HostSysExRing = kit::SpscQueue<kit::SysExFrame, kHostSysExRingSize>; // offset, size, 512 bytes

} // namespace hlv
