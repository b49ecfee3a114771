// MKS-80 dump MIDI files: byte layout, frame scan and the backup file name.
#include "midi/dump-file.h"

#include <gtest/gtest.h>

#include <regex>

#include "midi/mks80-codec.h"

namespace hlv {
namespace {

using Bytes = std::vector<uint8_t>;

// Builds a complete DAT for the given unit with format byte 0x20. Each data byte is seed * 13 + i
// masked to 7 bits, so different seeds give different frames and every byte stays below 0x80. The
// vector is sized kMks80DatLength and then trimmed to the length the builder returns, so a refused
// build leaves it empty.
Bytes DatFrame(uint8_t unit, uint8_t seed) {
    uint8_t data[kMks80DatDataLength];
    for (size_t i = 0; i < kMks80DatDataLength; ++i) {
        data[i] = static_cast<uint8_t>((seed * 13 + i) & 0x7F);
    }
    Bytes frame(kMks80DatLength);
    frame.resize(
        BuildMks80Dat(unit, 0x20, data, Mks80Checksum(data, sizeof data), frame.data(), frame.size()));
    return frame;
}

// Joins byte runs in order, so frames and stray bytes can be laid back to back as one input
// stream.
Bytes Concat(const std::vector<Bytes>& parts) {
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

Bytes Smf(const Bytes& input, int count) {
    return BuildMks80DumpSmf(input.data(), input.size(), count);
}

// The whole file written out by hand for frames of 255 bytes from one unit.
Bytes ExpectedFile(const std::vector<Bytes>& frames, uint8_t unit) {
    // The track starts at delta 0 with the tempo meta event (7 bytes). A WSF SysEx event addressed
    // to unit follows, also at delta 0, with 12 bytes after its length byte.
    Bytes track{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xF0, 12,   0x41,
                0x40, unit, 0x20, 'M',  'K',  'S',  '-',  '8',  '0',  0x00, 0xF7};
    for (const Bytes& f : frames) {
        // Each frame follows at delta 0x81 0x40, which is 192 by the var-length rule below. It is
        // an F0 event of length 254, written 0x81 0x7E, carrying the frame without its leading F0:
        // 255 - 1 = 254 bytes.
        track.insert(track.end(), {0x81, 0x40, 0xF0, 0x81, 0x7E});
        track.insert(track.end(), f.begin() + 1, f.end());
    }
    // The EOF SysEx for the same unit closes the dump, then comes the end-of-track meta event.
    track.insert(track.end(), {0x81, 0x40, 0xF0, 5, 0x41, 0x45, unit, 0x20, 0xF7});
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    const auto n = static_cast<uint32_t>(track.size());
    // A 14-byte MThd chunk is followed by the 8-byte MTrk chunk header. The header's last four
    // bytes hold the track length big-endian, so track data starts at offset 22.
    Bytes file{'M',
               'T',
               'h',
               'd',
               0,
               0,
               0,
               6,
               0,
               0,
               0,
               1,
               0x01,
               0xE0,
               'M',
               'T',
               'r',
               'k',
               uint8_t(n >> 24),
               uint8_t(n >> 16),
               uint8_t(n >> 8),
               uint8_t(n)};
    for (const uint8_t b : track) {
        file.push_back(b);
    }
    return file;
}

TEST(Mks80DumpSmf, SixteenFramesMakeTheFullFileByteForByte) {
    std::vector<Bytes> frames;
    for (uint8_t k = 0; k < 16; ++k) {
        frames.push_back(DatFrame(0, k));
    }
    const Bytes file = Smf(Concat(frames), 16);
    // Track: 7 tempo + 15 WSF + 16 × (5 + 254) frames + 9 EOF + 4 end = 4179 bytes; the 22 bytes
    // of chunk headers bring the file to 4201. Bytes 18..21 hold 4179 big-endian.
    ASSERT_EQ(file.size(), 4201u);
    EXPECT_EQ(file[18] << 24 | file[19] << 16 | file[20] << 8 | file[21], 4179);
    EXPECT_EQ(file, ExpectedFile(frames, 0));
}

TEST(Mks80DumpSmf, WsfAndEofAddressTheUnitOfTheFirstDat) {
    const std::vector<Bytes> frames{DatFrame(3, 1), DatFrame(3, 2)};
    EXPECT_EQ(Smf(Concat(frames), 2), ExpectedFile(frames, 3));
}

TEST(Mks80DumpSmf, ScanSkipsStrayBytesAndDropsAnUnterminatedTail) {
    const Bytes first = DatFrame(2, 5);
    const Bytes second = DatFrame(2, 6);
    const Bytes input =
        Concat({{0x00, 0x7F, 0xF7}, first, {0x12, 0x34}, second, {0xF0, 0x41, 0x42, 0x02, 0x20, 0x00}});
    EXPECT_EQ(Smf(input, 3), ExpectedFile({first, second}, 2));
}

TEST(Mks80DumpSmf, SecondF0InsideAFrameDoesNotEndItAndNonDatFramesAreKept) {
    // An IPR first (unit taken from the later DAT), then a frame holding a stray F0.
    const Bytes ipr{0xF0, 0x41, 0x36, 0x09, 0x20, 0x20, 0x01, 0x18, 0x32, 0xF7};
    const Bytes odd{0xF0, 0x01, 0xF0, 0x02, 0xF7};
    const Bytes dat = DatFrame(7, 0);
    const Bytes file = Smf(Concat({ipr, odd, dat}), 3);
    ASSERT_FALSE(file.empty());
    const Bytes track(file.begin() + 22, file.end());
    // WSF for unit 7 right after the tempo event.
    EXPECT_EQ(Bytes(track.begin() + 7, track.begin() + 13), (Bytes{0x00, 0xF0, 0x0C, 0x41, 0x40, 0x07}));
    // IPR event: 81 40 F0 09 then its 9 bytes; the odd frame: 81 40 F0 04 01 F0 02 F7.
    EXPECT_EQ(Bytes(track.begin() + 22, track.begin() + 35),
              (Bytes{0x81, 0x40, 0xF0, 0x09, 0x41, 0x36, 0x09, 0x20, 0x20, 0x01, 0x18, 0x32, 0xF7}));
    EXPECT_EQ(Bytes(track.begin() + 35, track.begin() + 43),
              (Bytes{0x81, 0x40, 0xF0, 0x04, 0x01, 0xF0, 0x02, 0xF7}));
    // Chunk headers 22, tempo 7, WSF event 15, IPR event 13, odd frame 8, DAT event 259, EOF event
    // 9 and end of track 4.
    EXPECT_EQ(file.size(), 22u + 7 + 15 + 13 + 8 + 259 + 9 + 4);
}

// Each of these gives an empty result rather than a file with no frames: empty input, a count of 0
// or below, input with no F0, input whose only frame is unterminated, and a null pointer.
TEST(Mks80DumpSmf, NothingToWriteGivesAnEmptyResult) {
    const Bytes dat = DatFrame(0, 0);
    EXPECT_TRUE(Smf({}, 1).empty());
    EXPECT_TRUE(Smf(dat, 0).empty());
    EXPECT_TRUE(Smf(dat, -4).empty());
    EXPECT_TRUE(Smf({0x00, 0x41, 0x42, 0x7F}, 1).empty());
    EXPECT_TRUE(Smf({0xF0, 0x41, 0x42, 0x00, 0x20}, 1).empty()); // unterminated
    EXPECT_TRUE(BuildMks80DumpSmf(nullptr, 255, 1).empty());
}

// Each value is split into 7-bit groups from the most significant down, and every group but the
// last gets the 0x80 bit. 192 = 1 × 128 + 0x40 gives 0x81 0x40. 0xFFFFFFFF needs five groups with
// 0x0F on top, hence 0x8F.
TEST(MidiVarLength, WritesSevenBitGroupsHighFirst) {
    const std::pair<uint32_t, Bytes> cases[] = {
        {0, {0x00}},
        {0x7F, {0x7F}},
        {0x80, {0x81, 0x00}},
        {192, {0x81, 0x40}},
        {254, {0x81, 0x7E}},
        {0x3FFF, {0xFF, 0x7F}},
        {0x4000, {0x81, 0x80, 0x00}},
        {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
        {0xFFFFFFFF, {0x8F, 0xFF, 0xFF, 0xFF, 0x7F}},
    };
    for (const auto& [value, expected] : cases) {
        Bytes out;
        AppendMidiVarLength(out, value);
        EXPECT_EQ(out, expected) << value;
    }
}

TEST(BackupFileName, CarriesDateAndTimeOfDay) {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    // tm_mon counts from 0, so month 0 is written as 01; every field is zero-padded to its width
    // in the name.
    t.tm_mon = 0;
    t.tm_mday = 5;
    t.tm_hour = 7;
    t.tm_min = 4;
    t.tm_sec = 9;
    EXPECT_EQ(BackupFileNameFor(t), "MKS-80-Backup-20260105-070409");
    // The no-argument form is checked by pattern only: eight digits, a dash, six digits.
    EXPECT_TRUE(std::regex_match(BackupFileName(), std::regex("MKS-80-Backup-[0-9]{8}-[0-9]{6}")));
}

// The IPR frame and the stray bytes are passed over, and the three-byte frame is too short to be a
// DAT. The cut tail has an F0 but no F7, which ends the scan. Each span is a start offset and
// length, so aAt skips the IPR and the two stray bytes.
TEST(Mks80DatFrames, OnlyRolandDatFramesAreFoundAndAnUnterminatedOneEndsTheScan) {
    const Bytes ipr{0xF0, 0x41, 0x36, 0x00, 0x20, 0x20, 0x01, 24, 50, 0xF7};
    const Bytes a = DatFrame(0, 1);
    const Bytes b = DatFrame(2, 2);
    const Bytes tooShort{0xF0, 0x41, 0xF7};
    const Bytes cutTail{0xF0, 0x41, 0x42, 0x00, 0x20, 0x01, 0x02};
    const Bytes input = Concat({ipr, {0x00, 0x7F}, a, tooShort, b, cutTail});
    const auto frames = FindMks80DatFrames(input.data(), input.size());
    const std::size_t aAt = ipr.size() + 2;
    const std::size_t bAt = aAt + a.size() + tooShort.size();
    EXPECT_EQ(frames, (std::vector<FrameSpan>{{aAt, a.size()}, {bAt, b.size()}}));
    EXPECT_TRUE(FindMks80DatFrames(ipr.data(), ipr.size()).empty());
    EXPECT_TRUE(FindMks80DatFrames(nullptr, 10).empty());
}

TEST(Mks80SmfReader, ADumpFileGivesBackItsFramesInOrder) {
    const std::vector<Bytes> dats{DatFrame(3, 1), DatFrame(3, 2), DatFrame(3, 3)};
    const Bytes file = Smf(Concat(dats), 3);
    Bytes frames;
    std::string error;
    ASSERT_TRUE(ReadSmfSysExFrames(file.data(), file.size(), frames, error)) << error;
    // The reader returns every SysEx frame with its F0 restored, so the WSF and EOF the writer
    // added for unit 3 surround the three DATs.
    const Bytes wsf{0xF0, 0x41, 0x40, 0x03, 0x20, 0x4D, 0x4B, 0x53, 0x2D, 0x38, 0x30, 0x00, 0xF7};
    const Bytes eof{0xF0, 0x41, 0x45, 0x03, 0x20, 0xF7};
    EXPECT_EQ(frames, Concat({wsf, Concat(dats), eof}));
}

// Track length 29: note-on 4, running-status note 3, program change 3, text meta 6, SysEx event 9,
// end of track 4. The reader must size each event to stay in step, and the Xxxx chunk is skipped
// by its length of 2.
TEST(Mks80SmfReader, RunningStatusMetaAndOtherChunksAreSteppedOver) {
    // Header, an unknown chunk, then a track: note on, running-status note, program change,
    // a text meta event, one SysEx frame and the end of track.
    const Bytes file{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0,
                     'X', 'x', 'x', 'x', 0, 0, 0, 2, 0xAA, 0xBB,
                     'M', 'T', 'r', 'k', 0, 0, 0, 29,
                     0x00, 0x90, 60, 100, 0x10, 62, 90, 0x00, 0xC0, 5,
                     0x00, 0xFF, 0x01, 0x02, 'h', 'i',
                     0x81, 0x40, 0xF0, 0x05, 0x41, 0x43, 0x00, 0x20, 0xF7,
                     0x00, 0xFF, 0x2F, 0x00};
    Bytes frames;
    std::string error;
    ASSERT_TRUE(ReadSmfSysExFrames(file.data(), file.size(), frames, error)) << error;
    EXPECT_EQ(frames, (Bytes{0xF0, 0x41, 0x43, 0x00, 0x20, 0xF7}));
}

TEST(Mks80SmfReader, BytesThatAreNotAReadableMidiFileGiveAnError) {
    const Bytes good = Smf(DatFrame(0, 1), 1);
    Bytes cut = good;
    cut.resize(good.size() - 100);
    Bytes longTrack = good;
    // A one-frame track is 294 bytes (0x126), so setting the low length byte to 0xFF makes the
    // stated length 0x1FF, past the end of the file.
    longTrack[21] = 0xFF; // track length beyond the file
    Bytes noEnd = good;
    noEnd.resize(noEnd.size() - 4);
    // Taking the 4 removed bytes off the length keeps it matching the data (0x26 - 4 = 0x22, no
    // borrow), so only the missing end event is at fault.
    noEnd[21] = static_cast<uint8_t>(noEnd[21] - 4); // a track without its end event
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!'}},
        {"raw frames", Concat({DatFrame(0, 1), DatFrame(0, 2)})},
        {"cut", cut},
        {"track beyond the end", longTrack},
        {"no end of track", noEnd},
        {"empty", Bytes{}},
    };
    for (const auto& c : cases) {
        // frames starts non-empty; only the false result and a filled error are checked.
        Bytes frames{1, 2, 3};
        std::string error;
        EXPECT_FALSE(ReadSmfSysExFrames(c.bytes.data(), c.bytes.size(), frames, error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
}

} // namespace
} // namespace hlv
