// The simulated MKS-80; see mks80-unit.h. Byte layout: docs/mks80-sysex.md.
#include "tools/mks80-sim/mks80-unit.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace hlv::sim {

namespace {

constexpr std::uint8_t kStart = 0xF0, kEnd = 0xF7, kRoland = 0x41, kFormat = 0x20;
constexpr std::uint8_t kApr = 0x35, kIpr = 0x36, kWsf = 0x40, kRqf = 0x41, kDat = 0x42, kAck = 0x43, kEof = 0x45,
                       kErr = 0x4E, kRjc = 0x4F;
constexpr std::uint8_t kLevelTone = 0x20, kLevelPatch = 0x30, kLevelGlobal = 0x40;
constexpr std::size_t kDatLength = 255;
constexpr int kToneValues = 48, kPatchValues = 15, kGlobalValues = 5;
constexpr std::uint8_t kName[6] = {'M', 'K', 'S', '-', '8', '0'};

// Every Roland message this unit handles is at least six bytes: start, maker, operation, unit,
// format and end; anything shorter or not framed this way is answered only by the echo.
bool IsRoland(const Frame& m) {
    return m.size() >= 6 && m[0] == kStart && m[1] == kRoland && m.back() == kEnd;
}

} // namespace

// Only the low four bits of the unit number are kept, so 17 acts as unit 1.
Unit::Unit(int unit, Faults faults) : mUnit(unit & 0x0F), mFaults(faults) {
    // A memory of plausible sounds: every data byte within the 0..100 of the unit's levels, and
    // the narrower fields of each 62-byte record set within theirs (tone record bytes 9 and 10;
    // the patch record's key mode and its halves' tone numbers), as a real unit's memory is.
    for (int f = 0; f < kMemoryFrames; ++f) {
        // Each data byte is (f * 7 + i * 3) % 101, e.g. frame 1, byte 2 gives 13, before the
        // narrower fields below are trimmed.
        auto& frame = mMemory[static_cast<std::size_t>(f)];
        for (int i = 0; i < kFrameData; ++i)
            frame[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((f * 7 + i * 3) % 101);
        // Sets begin at bytes 0, 62, 124 and 186; the highest byte touched is 186 + 52 = 238,
        // inside the 248.
        for (std::size_t set = 0; set < static_cast<std::size_t>(kFrameData); set += 62) {
            frame[set + 9] %= 49;
            frame[set + 10] %= 51;
            frame[set + 39] &= 3;
            frame[set + 39 + 3] %= 64;
            frame[set + 39 + 13] %= 64;
        }
    }
    for (std::size_t g = 0; g < 2; ++g) {
        for (std::size_t n = 0; n < mTone[g].size(); ++n) mTone[g][n] = static_cast<int>((n * 2 + g * 10) % 101);
        // (n * 5 + g * 3) % 5 does not depend on n: every patch value starts at 0 in group 1 and 3
        // in group 2.
        for (std::size_t n = 0; n < mPatch[g].size(); ++n) mPatch[g][n] = static_cast<int>((n * 5 + g * 3) % 5);
    }
    mGlobal = {50, 50, 80, 80, 0};
}

std::uint8_t Unit::Checksum(const std::uint8_t* data, int length) {
    int sum = 0;
    for (int i = 0; i < length; ++i) sum += data[i];
    // The checksum is what brings the data sum to a multiple of 128: a sum of 300 leaves 44, so
    // the result is 84; a sum already a multiple of 128 gives 0, not 128.
    return static_cast<std::uint8_t>((128 - (sum & 0x7F)) & 0x7F);
}

std::string Unit::Hex(const Frame& frame) {
    std::string text;
    char hex[4];
    for (std::size_t i = 0; i < frame.size(); ++i) {
        // The buffer of four holds a space, two digits and the terminator.
        std::snprintf(hex, sizeof hex, i == 0 ? "%02X" : " %02X", frame[i]);
        text += hex;
    }
    return text;
}

bool Unit::ParseHex(const std::string& text, Frame& frame) {
    frame.clear();
    std::istringstream in(text);
    std::string byte;
    while (in >> byte) {
        char* end = nullptr;
        const long v = std::strtol(byte.c_str(), &end, 16);
        // Each whitespace-separated token must be one hex value from 0 to FF and nothing else; a
        // single bad token fails the whole line.
        if (end == byte.c_str() || *end != '\0' || v < 0 || v > 255) return false;
        frame.push_back(static_cast<std::uint8_t>(v));
    }
    // Text with no tokens fails too, so an empty message is never sent.
    return !frame.empty();
}

Frame Unit::Short(std::uint8_t op) const {
    return {kStart, kRoland, op, static_cast<std::uint8_t>(mUnit), kFormat, kEnd};
}

Frame Unit::FileFrame(std::uint8_t op) const {
    Frame f{kStart, kRoland, op, static_cast<std::uint8_t>(mUnit), kFormat};
    f.insert(f.end(), kName, kName + sizeof kName);
    f.push_back(0x00);
    f.push_back(kEnd);
    return f;
}

Frame Unit::Dat(int number, bool damaged) const {
    // Numbers past 16 wrap around, so DAT 17 carries memory frame 1 again.
    const auto& data = mMemory[static_cast<std::size_t>((number - 1) % kMemoryFrames)];
    Frame f{kStart, kRoland, kDat, static_cast<std::uint8_t>(mUnit), kFormat};
    f.insert(f.end(), data.begin(), data.end());
    const std::uint8_t sum = Checksum(data.data(), kFrameData);
    // A damaged DAT keeps its data and adds one to the checksum, wrapped to seven bits.
    f.push_back(damaged ? static_cast<std::uint8_t>((sum + 1) & 0x7F) : sum);
    f.push_back(kEnd);
    return f;
}

Frame Unit::Apr(int level, int group) const {
    Frame f{kStart, kRoland, kApr, static_cast<std::uint8_t>(mUnit), kFormat, static_cast<std::uint8_t>(level),
            static_cast<std::uint8_t>(group)};
    if (level == kLevelTone) {
        for (int v : mTone[Slot(group)]) f.push_back(static_cast<std::uint8_t>(v));
    } else {
        for (int v : mPatch[Slot(group)]) f.push_back(static_cast<std::uint8_t>(v));
    }
    f.push_back(kEnd);
    return f;
}

std::vector<Frame> Unit::StartDump() {
    mState = "dumping";
    mSent = 0;
    mEofSent = false;
    mBadChecksumSent = false;
    return {FileFrame(kWsf)};
}

std::vector<Frame> Unit::StartLoad() {
    mState = "loading";
    mDatsReceived = 0;
    mErrSent = false;
    return {FileFrame(kRqf)};
}

void Unit::TakeParameters(const Frame& m) {
    // Fewer than nine bytes cannot hold the header, one value pair or value, and the end byte.
    if (m.size() < 9) return;
    const int level = m[5], group = m[6];
    if (m[2] == kIpr) {
        // An IPR carries number/value pairs from byte 7; the loop stops before the end byte, and
        // numbers out of range for the level are skipped.
        for (std::size_t i = 7; i + 2 < m.size(); i += 2) {
            const int number = m[i], value = m[i + 1];
            if (level == kLevelTone && number < kToneValues) mTone[Slot(group)][static_cast<std::size_t>(number)] = value;
            if (level == kLevelPatch && number < kPatchValues) mPatch[Slot(group)][static_cast<std::size_t>(number)] = value;
            if (level == kLevelGlobal && number < kGlobalValues) mGlobal[static_cast<std::size_t>(number)] = value;
        }
        return;
    }
    // An APR's values lie between the seven header bytes and the end byte; a count that does not
    // match the level's size is ignored as a whole.
    const std::size_t count = m.size() - 8;
    if (level == kLevelTone && count == kToneValues) {
        for (std::size_t n = 0; n < count; ++n) mTone[Slot(group)][n] = m[7 + n];
    } else if (level == kLevelPatch && count == kPatchValues) {
        for (std::size_t n = 0; n < count; ++n) mPatch[Slot(group)][n] = m[7 + n];
    }
}

void Unit::OnDumpReply(std::uint8_t op, std::vector<Frame>& out) {
    if (op == kRjc) {
        mState = "aborted";
        return;
    }
    if (op == kErr) { // the frame goes again, undamaged
        // After an ERR the last frame goes again: the EOF if it went out, else the WSF when no DAT
        // has gone yet, else the last DAT, now with a correct checksum.
        if (mEofSent) {
            out.push_back(Short(kEof));
        } else {
            out.push_back(mSent == 0 ? FileFrame(kWsf) : Dat(mSent, false));
        }
        return;
    }
    if (op != kAck) return;
    if (mEofSent) {
        mState = "dumped";
    } else if (mFaults.stallAfter > 0 && mSent >= mFaults.stallAfter) {
        mState = "stalled";
    } else if (mSent < mFaults.frames) {
        ++mSent;
        // The damaged checksum goes out only once, so the resend after the host's ERR is intact.
        const bool damage = mSent == mFaults.badChecksumAt && !mBadChecksumSent;
        mBadChecksumSent = mBadChecksumSent || damage;
        out.push_back(Dat(mSent, damage));
    } else if (mFaults.noEof) {
        mState = "stalled";
    } else {
        mEofSent = true;
        out.push_back(Short(kEof));
    }
}

void Unit::OnLoadFrame(const Frame& m, std::vector<Frame>& out) {
    if (m[2] == kEof) {
        mState = "loaded";
        if (!mFaults.noFinalAck) out.push_back(Short(kAck));
        return;
    }
    if (m[2] != kDat) return;
    // A DAT must be exactly 255 bytes: five header bytes, 248 data, the checksum at byte 253 and
    // the end byte, with every byte from 5 to 253 below 0x80.
    bool intact = m.size() == kDatLength && m[4] == kFormat;
    for (std::size_t i = 5; intact && i < kDatLength - 1; ++i) intact = m[i] < 0x80;
    if (intact) intact = Checksum(m.data() + 5, kFrameData) == m[kDatLength - 2];
    if (!intact) {
        out.push_back(Short(kErr));
        return;
    }
    // The number advances only when a DAT is accepted, so a DAT sent again after ERR keeps its
    // number.
    const int number = mDatsReceived + 1;
    if (number == mFaults.errAt && !mErrSent) {
        mErrSent = true;
        out.push_back(Short(kErr));
        return;
    }
    // A seventeenth DAT has no memory frame to go in, so it ends the load like an RJC.
    if (number == mFaults.rjcAt || number > kMemoryFrames) {
        mState = "aborted";
        out.push_back(Short(kRjc));
        return;
    }
    mDatsReceived = number;
    std::copy(m.begin() + 5, m.begin() + 5 + kFrameData, mMemory[static_cast<std::size_t>(number - 1)].begin());
    out.push_back(Short(kAck));
}

std::vector<Frame> Unit::Receive(const Frame& message) {
    // Every message is recorded before any check, including ones that are not Roland messages.
    mReceived.push_back(message);
    std::vector<Frame> out;
    if (mFaults.echo) out.push_back(message);
    if (!IsRoland(message)) return out;
    const std::uint8_t op = message[2];
    // Parameter messages are taken in any state; during a dump only ACK, ERR and RJC move the
    // handshake, while during a load every Roland message goes to the load.
    if (op == kIpr || op == kApr) {
        TakeParameters(message);
    } else if (mState == "dumping" && (op == kAck || op == kErr || op == kRjc)) {
        OnDumpReply(op, out);
    } else if (mState == "loading") {
        OnLoadFrame(message, out);
    }
    return out;
}

} // namespace hlv::sim
