// Mks80Link: frames from the unit. Parameter messages become replayed changes, handshake
// frames become events for the dump machines with their immediate ACK/ERR/RJC, anything else
// is dropped with a rate-limited log line. See mks80-link.h.
#include "midi/mks80-link.h"

#include "core/logger.h"
#include "midi/mks80-codec.h"

#include <cstdio>
#include <cstring>

namespace hlv {

namespace {

constexpr int kHexBytesLogged = 16;

// "F0 41 42 ..." : the first 16 bytes, then " ..." when there are more.
std::string HexHead(const std::uint8_t* bytes, int length) {
    std::string text;
    const int n = length < kHexBytesLogged ? length : kHexBytesLogged;
    for (int i = 0; i < n; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, i == 0 ? "%02X" : " %02X", bytes[i]);
        text += hex;
    }
    if (length > kHexBytesLogged) text += " ...";
    return text;
}

// The event of a frame that carries no data (RQF, ACK, ERR, RJC).
SysExEventRecord ShortEvent(std::uint8_t op, std::uint8_t unit) {
    SysExEventRecord record;
    record.op = op;
    record.unit = unit;
    record.formatType = kMks80FormatType;
    return record;
}

const char* OpName(std::uint8_t op) {
    return op == kMks80OpErr ? "ERR" : "RJC";
}

} // namespace

bool Mks80Link::DropLogAllowed() {
    if (mDropLogCount >= kMaxDropLogLines) return false;
    ++mDropLogCount;
    return true;
}

void Mks80Link::DrainDirectMidiInput() {
    if (!mPorts.IsInputOpen()) return;
    for (int i = 0; i < kMaxDirectPollsPerTick; ++i) {
        if (!mPorts.Poll(mPollBuffer)) break;
        // A message longer than one piece of the library's SysEx buffer comes in several; only
        // the piece that starts the frame is used (every MKS-80 frame fits in one).
        if (mPollBuffer.size() > 1 && mPollBuffer[0] == kSysExStart) {
            DirectSysEx(mPollBuffer.data(), static_cast<int>(mPollBuffer.size()));
        }
    }
}

void Mks80Link::HostSysExFallback(HostSysExRing& ring) {
    if (ring.Empty()) return;
    const bool ownInputOpen = mPorts.IsInputOpen();
    kit::SysExFrame frame;
    while (ring.Pop(frame)) {
        if (ownInputOpen) continue;
        constexpr int kCapacity = static_cast<int>(kit::kSysExBytes);
        const int size = frame.size < 0 ? 0 : (frame.size > kCapacity ? kCapacity : frame.size);
        if (size < 2 || frame.data[0] != kSysExStart) continue;
        if (!mFirstHostSysExLogged) {
            mFirstHostSysExLogged = true;
            HLV_LOG("HostSysExFallback: first sysex accepted from host MIDI in (%d bytes)", size);
        }
        DirectSysEx(frame.data.data(), size);
    }
}

void Mks80Link::DirectSysEx(const std::uint8_t* bytes, int length) {
    if (bytes == nullptr || length < static_cast<int>(kMks80ShortFrameLength)) return;
    const auto size = static_cast<std::size_t>(length);

    const SysExParseResult ipr = ParseMks80Ipr(bytes, size);
    const SysExParseResult apr = ipr.ok ? SysExParseResult{} : ParseMks80Apr(bytes, size);
    const SysExParseResult& changes = ipr.ok ? ipr : apr;
    if (changes.ok) {
        if (!mFirstIprAprLogged) {
            mFirstIprAprLogged = true;
            HLV_LOG("DirectSysEx: first IPR/APR accepted (op=0x%02X, %d changes)", bytes[2], changes.count);
        }
        for (int i = 0; i < changes.count; ++i) {
            const auto& e = changes.entries[static_cast<std::size_t>(i)];
            mParamChangeQueue.Push({e.paramIndex, e.value});
        }
        return;
    }

    const HandshakeFrame h = ParseMks80Handshake(bytes, size);
    if (h.ok) {
        switch (h.op) {
        case kMks80OpAck:
        case kMks80OpErr:
        case kMks80OpRjc:
            if (mHost.MidFileDumpActive()) {
                PushSysExEvent(ShortEvent(h.op, h.unit));
            } else if (h.op != kMks80OpAck && DropLogAllowed()) {
                HLV_LOG("DirectSysEx: %s received outside transfer (unit=%d), ignored", OpName(h.op), h.unit);
            }
            return;
        case kMks80OpRqf:
            if (mHost.MidFileDumpArmed()) {
                PushSysExEvent(ShortEvent(h.op, h.unit));
            } else {
                if (DropLogAllowed()) {
                    HLV_LOG("DirectSysEx: RQF (bulk request) received (unit=%d) but bulk send is not armed -> replied RJC",
                            h.unit);
                }
                PushHandshakeReply({kMks80OpRjc, h.unit});
            }
            return;
        case kMks80OpWsf:
        case kMks80OpDat:
        case kMks80OpEof: {
            SysExEventRecord record;
            record.op = h.op;
            record.unit = h.unit;
            record.formatType = h.formatType;
            record.checksum = h.checksum;
            if (h.op == kMks80OpDat) std::memcpy(record.data, h.data, sizeof record.data);
            const bool queued = PushSysExEvent(record);
            PushHandshakeReply({queued ? kMks80OpAck : kMks80OpRjc, h.unit});
            return;
        }
        default: return;
        }
    }

    // Dropped. A DAT is recognised by its opcode alone, so a damaged or cut-off one is still
    // answered ERR and the unit sends it again.
    const bool roland = bytes[1] == kRolandId;
    const bool dat = roland && bytes[2] == kMks80OpDat;
    if (dat) {
        const std::uint8_t unit = (bytes[3] & 0xF0) == 0 ? bytes[3] : 0;
        PushHandshakeReply({kMks80OpErr, unit});
        PushSysExEvent(ShortEvent(kSysExEventDatRefused, unit));
    }
    if (!DropLogAllowed()) return;
    // A frame no parser recognised (an unterminated DAT among them) is named by its maker.
    const char* reason = ipr.error != nullptr   ? ipr.error
                         : apr.error != nullptr ? apr.error
                         : h.error != nullptr   ? h.error
                         : roland               ? "unrecognized Roland opcode"
                                                : "non-Roland manufacturer ID";
    HLV_LOG("DirectSysEx: dropped (%s)%s len=%d: %s", reason, dat ? " -> replied ERR" : "", length,
            HexHead(bytes, length).c_str());
    if (mDropLogCount == kMaxDropLogLines) HLV_LOG("DirectSysEx: further dropped-message logs suppressed");
}

void Mks80Link::SendHandshakeReplies() {
    HandshakeReply reply;
    while (mHandshakeReplyQueue.Pop(reply)) {
        std::uint8_t frame[kMks80ShortFrameLength];
        const std::size_t n = BuildMks80Reply(reply.opcode, reply.unit, frame, sizeof frame);
        if (n > 0) SendMks80Sysex(frame, static_cast<int>(n));
    }
}

} // namespace hlv
