// MKS-80 dump files: a Standard MIDI File (format 0, 480 ticks per quarter note, 120 BPM)
// that replays a received bulk dump as WSF, the DAT frames 200 ms apart, and EOF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace hlv {

// The bytes of such a file: header, then one track of tempo, WSF, the frames and EOF.
using Mks80DumpSmf = std::vector<uint8_t>;

// The file for the frames found in bytes (concatenated SysEx frames, F0..F7 each). Empty
// when bytes is empty, frameCount <= 0, or no complete frame is found.
Mks80DumpSmf BuildMks80DumpSmf(const uint8_t* bytes, size_t length, int frameCount);

// "MKS-80-Backup-YYYYMMDD-HHMMSS" for the current local time.
std::string BackupFileName();
std::string BackupFileNameFor(const std::tm& localTime);

// A SysEx frame's place in a byte buffer: the offset of its F0 and its length up to and
// including the F7.
struct FrameSpan {
    size_t offset = 0;
    size_t length = 0;
    bool operator==(const FrameSpan&) const = default;
};

// The MKS-80 frames (F0 41 42 ..., longer than three bytes) of a payload, in order, each as
// found. The scan stops at an F0 with no F7 after it.
std::vector<FrameSpan> FindMks80DatFrames(const uint8_t* bytes, size_t length);

// The SysEx frames of a Standard MIDI File's tracks, each rebuilt as F0 .. F7 (events whose
// data does not end in F7, and continuation packets, are left out). False with an error text
// when bytes are not a readable MIDI file; no read leaves the buffer.
bool ReadSmfSysExFrames(const uint8_t* bytes, size_t length, std::vector<uint8_t>& frames, std::string& error);

// Standard MIDI variable-length quantity (7 bits a byte, high group first), at most 5 bytes.
void AppendMidiVarLength(std::vector<uint8_t>& out, uint32_t value);

} // namespace hlv
