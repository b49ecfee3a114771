// Standard MIDI File writer for MKS-80 bulk dumps and the proposed backup file name.
#include "midi/dump-file.h"

#include <array>
#include <cstring>
#include <limits>

#include "midi/mks80-codec.h"

namespace hlv {

namespace {

constexpr uint16_t kTicksPerQuarter = 480;
constexpr uint32_t kTempoMicrosPerQuarter = 500000; // 120 quarter notes per minute
constexpr uint32_t kFrameSpacingTicks = 192;        // 200 ms at this tempo and division

// Frames from each F0 to the next F7; bytes between frames are skipped, an F0 inside a frame
// does not end it, and an unterminated tail ends the scan.
std::vector<FrameSpan> FindFrames(const uint8_t* bytes, size_t length) {
    std::vector<FrameSpan> frames;
    size_t i = 0;
    while (i < length) {
        if (bytes[i] != kSysExStart) {
            ++i;
            continue;
        }
        size_t end = i + 1;
        while (end < length && bytes[end] != kSysExEnd) {
            ++end;
        }
        if (end >= length) {
            break;
        }
        frames.push_back({i, end - i + 1});
        i = end + 1;
    }
    return frames;
}

uint32_t ReadBe(const uint8_t* p, int byteCount) {
    uint32_t value = 0;
    for (int i = 0; i < byteCount; ++i) value = (value << 8) | p[i];
    return value;
}

// A variable-length quantity at pos (at most 4 bytes, as the file format allows); false when it
// runs past end or is longer.
bool ReadVarLength(const uint8_t* bytes, size_t end, size_t& pos, uint32_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
        if (pos >= end) return false;
        const uint8_t b = bytes[pos++];
        value = (value << 7) | (b & 0x7Fu);
        if ((b & 0x80) == 0) return true;
    }
    return false;
}

// The SysEx events of one track chunk's events [pos, end).
bool ReadTrackSysEx(const uint8_t* bytes, size_t pos, size_t end, std::vector<uint8_t>& frames, std::string& error) {
    uint8_t running = 0;
    while (pos < end) {
        uint32_t delta = 0;
        if (!ReadVarLength(bytes, end, pos, delta) || pos >= end) {
            error = "The MIDI file's track is cut short";
            return false;
        }
        uint8_t status = bytes[pos];
        if (status & 0x80) {
            ++pos;
        } else if (running == 0) {
            error = "The MIDI file's track holds data without a status byte";
            return false;
        } else {
            status = running;
        }
        uint32_t size = 0;
        if (status == 0xFF) {
            if (pos >= end) break;
            const uint8_t type = bytes[pos++];
            if (!ReadVarLength(bytes, end, pos, size) || size > end - pos) break;
            pos += size;
            if (type == 0x2F) return true; // end of track
            continue;
        }
        if (status == kSysExStart || status == kSysExEnd) {
            running = 0;
            if (!ReadVarLength(bytes, end, pos, size) || size > end - pos) {
                error = "The MIDI file's SysEx event runs past its track";
                return false;
            }
            // F0 events carry a whole frame when their data ends in F7; F7 events are packets
            // or escapes, which no MKS-80 dump uses.
            if (status == kSysExStart && size > 0 && bytes[pos + size - 1] == kSysExEnd) {
                frames.push_back(kSysExStart);
                frames.insert(frames.end(), bytes + pos, bytes + pos + size);
            }
            pos += size;
            continue;
        }
        if (status > 0xEF) {
            error = "The MIDI file's track holds an event no MIDI file carries";
            return false;
        }
        running = status;
        const uint8_t kind = status & 0xF0;
        const size_t dataBytes = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
        if (dataBytes > end - pos) break;
        pos += dataBytes;
    }
    error = "The MIDI file's track has no end";
    return false;
}

void AppendBe(std::vector<uint8_t>& out, uint32_t value, int byteCount) {
    for (int shift = 8 * (byteCount - 1); shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>((value >> shift) & 0xFF));
    }
}

// One SysEx event: delta, F0, the length of the rest, the rest (frame without its F0).
void AppendSysExEvent(std::vector<uint8_t>& track, uint32_t delta, const uint8_t* frame, size_t frameLength) {
    AppendMidiVarLength(track, delta);
    track.push_back(kSysExStart);
    AppendMidiVarLength(track, static_cast<uint32_t>(frameLength - 1));
    track.insert(track.end(), frame + 1, frame + frameLength);
}

} // namespace

void AppendMidiVarLength(std::vector<uint8_t>& out, uint32_t value) {
    std::array<uint8_t, 5> groups{};
    int n = 0;
    do {
        groups[static_cast<size_t>(n++)] = static_cast<uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0 && n < 5);
    while (n > 0) {
        --n;
        out.push_back(static_cast<uint8_t>(groups[static_cast<size_t>(n)] | (n > 0 ? 0x80 : 0x00)));
    }
}

Mks80DumpSmf BuildMks80DumpSmf(const uint8_t* bytes, size_t length, int frameCount) {
    if (bytes == nullptr || length == 0 || frameCount <= 0) {
        return {};
    }
    const std::vector<FrameSpan> frames = FindFrames(bytes, length);
    if (frames.empty()) {
        return {};
    }
    // The unit of the first DAT addresses the WSF and EOF.
    uint8_t unit = 0;
    for (const FrameSpan& f : frames) {
        const uint8_t* frame = bytes + f.offset;
        if (f.length >= 5 && frame[1] == kRolandId && frame[2] == kMks80OpDat) {
            unit = frame[3] & 0x0F;
            break;
        }
    }

    std::vector<uint8_t> track;
    track.reserve(32 + length + 4 * frames.size());
    const uint8_t tempo[] = {0x00,
                             0xFF,
                             0x51,
                             0x03,
                             static_cast<uint8_t>(kTempoMicrosPerQuarter >> 16),
                             static_cast<uint8_t>((kTempoMicrosPerQuarter >> 8) & 0xFF),
                             static_cast<uint8_t>(kTempoMicrosPerQuarter & 0xFF)};
    track.insert(track.end(), std::begin(tempo), std::end(tempo));

    uint8_t frame[kMks80FileFrameLength];
    AppendSysExEvent(track, 0, frame, BuildMks80Wsf(unit, frame, sizeof frame));
    for (const FrameSpan& f : frames) {
        if (f.length - 1 > std::numeric_limits<uint32_t>::max()) {
            return {}; // beyond what a 5-byte variable length can carry
        }
        AppendSysExEvent(track, kFrameSpacingTicks, bytes + f.offset, f.length);
    }
    AppendSysExEvent(track, kFrameSpacingTicks, frame, BuildMks80Eof(unit, frame, sizeof frame));
    const uint8_t endOfTrack[] = {0x00, 0xFF, 0x2F, 0x00};
    track.insert(track.end(), std::begin(endOfTrack), std::end(endOfTrack));
    if (track.size() > std::numeric_limits<uint32_t>::max()) {
        return {};
    }

    std::vector<uint8_t> file;
    file.reserve(22 + track.size());
    const uint8_t header[] = {'M', 'T', 'h', 'd'};
    file.insert(file.end(), std::begin(header), std::end(header));
    AppendBe(file, 6, 4);
    AppendBe(file, 0, 2); // format 0
    AppendBe(file, 1, 2); // one track
    AppendBe(file, kTicksPerQuarter, 2);
    const uint8_t trackId[] = {'M', 'T', 'r', 'k'};
    file.insert(file.end(), std::begin(trackId), std::end(trackId));
    AppendBe(file, static_cast<uint32_t>(track.size()), 4);
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

std::vector<FrameSpan> FindMks80DatFrames(const uint8_t* bytes, size_t length) {
    std::vector<FrameSpan> out;
    if (bytes == nullptr) return out;
    size_t i = 0;
    while (i < length) {
        if (bytes[i] != kSysExStart) {
            ++i;
            continue;
        }
        const void* f7 = std::memchr(bytes + i + 1, kSysExEnd, length - i - 1);
        if (f7 == nullptr) break;
        const size_t end = static_cast<size_t>(static_cast<const uint8_t*>(f7) - bytes);
        const size_t frameLength = end - i + 1;
        if (frameLength > 3 && bytes[i + 1] == kRolandId && bytes[i + 2] == kMks80OpDat) out.push_back({i, frameLength});
        i = end + 1;
    }
    return out;
}

bool ReadSmfSysExFrames(const uint8_t* bytes, size_t length, std::vector<uint8_t>& frames, std::string& error) {
    frames.clear();
    if (bytes == nullptr || length < 14 || std::memcmp(bytes, "MThd", 4) != 0) {
        error = "The data is not a MIDI file";
        return false;
    }
    const uint32_t headerLength = ReadBe(bytes + 4, 4);
    if (headerLength < 6 || headerLength > length - 8) {
        error = "The MIDI file's header is damaged";
        return false;
    }
    size_t pos = 8 + static_cast<size_t>(headerLength);
    const uint32_t tracks = ReadBe(bytes + 10, 2);
    uint32_t tracksRead = 0;
    while (tracksRead < tracks && pos + 8 <= length) {
        const uint32_t chunkLength = ReadBe(bytes + pos + 4, 4);
        const bool isTrack = std::memcmp(bytes + pos, "MTrk", 4) == 0;
        pos += 8;
        if (chunkLength > length - pos) {
            error = "The MIDI file's track is cut short";
            return false;
        }
        // Chunks of other types are skipped, as the file format asks.
        if (isTrack) {
            if (!ReadTrackSysEx(bytes, pos, pos + chunkLength, frames, error)) return false;
            ++tracksRead;
        }
        pos += chunkLength;
    }
    return true;
}

std::string BackupFileNameFor(const std::tm& localTime) {
    char stamp[32] = {};
    if (std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &localTime) == 0) {
        return "MKS-80-Backup";
    }
    return std::string("MKS-80-Backup-") + stamp;
}

std::string BackupFileName() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return BackupFileNameFor(local);
}

} // namespace hlv
