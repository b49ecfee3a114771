// MKS-80 frames: each kind built and parsed back, and malformed frames rejected with their
// error texts.
#include "midi/mks80-codec.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace hlv {
namespace {

using Bytes = std::vector<uint8_t>;

// Parameter values held in a plain array, as the plug-in object would hold them.
class ArraySource : public Mks80ParamSource {
  public:
    // Every parameter starts at 0, so a test sets only the ones it checks.
    ArraySource() { mValues.fill(0.0); }
    // Any index outside 0..395 reads as 0.0, so a builder asked about any index gets a value
    // instead of reading past the array.
    double NormalizedValue(int paramIndex) const override {
        return paramIndex >= 0 && paramIndex < 396 ? mValues[static_cast<size_t>(paramIndex)] : 0.0;
    }
    void Set(int paramIndex, double value) { mValues[static_cast<size_t>(paramIndex)] = value; }

  private:
    std::array<double, 396> mValues; // normalized 0..1
};

// A null error pointer becomes "(none)", so error texts can be compared and streamed into failure
// messages.
std::string Text(const char* error) {
    return error == nullptr ? "(none)" : error;
}

// The 16-byte buffer is trimmed to the length the IPR builder returns, so a parameter with no
// frame gives an empty vector. The tests below use that emptiness to tell mapped parameters from
// unmapped ones.
Bytes Ipr(int paramIndex, const ArraySource& source, uint8_t unit = 0) {
    Bytes out(16, 0xEE);
    out.resize(BuildMks80Ipr(paramIndex, unit, Mks80ParamGetter, &source, out.data(), out.size()));
    return out;
}

// Data byte i is fill + 7 × i masked to 7 bits, and the checksum is computed over those bytes
// before building, so the frame parses as a valid DAT.
Bytes Dat(uint8_t unit, uint8_t formatType, uint8_t fill) {
    std::array<uint8_t, kMks80DatDataLength> data{};
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>((fill + i * 7) & 0x7F);
    }
    Bytes out(kMks80DatLength);
    out.resize(BuildMks80Dat(unit, formatType, data.data(), Mks80Checksum(data.data(), data.size()),
                             out.data(), out.size()));
    return out;
}

TEST(Mks80Program, BuildsTheProgramNumberFrame) {
    Bytes out(10);
    // The unit argument keeps only its low nibble, so 0x13 is written as 0x03; the frame is 10
    // bytes.
    ASSERT_EQ(BuildMks80Program(0x13, 0x85, out.data(), out.size()), 10u);
    EXPECT_EQ(out, (Bytes{0xF0, 0x41, 0x34, 0x03, 0x20, 0x30, 0x00, 0x05, 0x00, 0xF7}));
    // A 9-byte buffer is one byte short, and a null buffer is refused; both give 0.
    EXPECT_EQ(BuildMks80Program(0, 0, out.data(), 9), 0u);
    EXPECT_EQ(BuildMks80Program(0, 0, nullptr, 10), 0u);
}

// Every handshake kind is built for unit 0x25 and parsed back. WSF and RQF are 13 bytes with six
// name bytes and a 0x00 checksum, the others 6 bytes. All parse with unit 5, format 0x20 and
// checksum 0.
TEST(Mks80Handshake, EachFrameKindIsBuiltAndParsedBack) {
    const Bytes name{0x4D, 0x4B, 0x53, 0x2D, 0x38, 0x30};
    struct Case {
        uint8_t op;
        Bytes expected;
    };
    const Case cases[] = {
        {kMks80OpWsf, {0xF0, 0x41, 0x40, 0x05, 0x20, 0x4D, 0x4B, 0x53, 0x2D, 0x38, 0x30, 0x00, 0xF7}},
        {kMks80OpRqf, {0xF0, 0x41, 0x41, 0x05, 0x20, 0x4D, 0x4B, 0x53, 0x2D, 0x38, 0x30, 0x00, 0xF7}},
        {kMks80OpEof, {0xF0, 0x41, 0x45, 0x05, 0x20, 0xF7}},
        {kMks80OpAck, {0xF0, 0x41, 0x43, 0x05, 0x20, 0xF7}},
        {kMks80OpErr, {0xF0, 0x41, 0x4E, 0x05, 0x20, 0xF7}},
        {kMks80OpRjc, {0xF0, 0x41, 0x4F, 0x05, 0x20, 0xF7}},
    };
    for (const Case& c : cases) {
        Bytes out(32);
        const uint8_t unit = 0x25; // masked to 5
        size_t n = 0;
        if (c.op == kMks80OpWsf) {
            n = BuildMks80Wsf(unit, out.data(), out.size());
        } else if (c.op == kMks80OpRqf) {
            n = BuildMks80Rqf(unit, out.data(), out.size());
        } else if (c.op == kMks80OpEof) {
            n = BuildMks80Eof(unit, out.data(), out.size());
        } else {
            n = BuildMks80Reply(c.op, unit, out.data(), out.size());
        }
        out.resize(n);
        EXPECT_EQ(out, c.expected) << "op " << int(c.op);
        const HandshakeFrame h = ParseMks80Handshake(out.data(), out.size());
        EXPECT_TRUE(h.ok) << Text(h.error);
        EXPECT_EQ(h.op, c.op);
        EXPECT_EQ(h.unit, 5);
        EXPECT_EQ(h.formatType, 0x20);
        EXPECT_EQ(h.checksum, 0);
    }
    Bytes out(32);
    // BuildMks80Reply refuses an op that is not a reply, such as EOF. WSF needs 13 bytes and EOF
    // 6, so buffers of 12 and 5 give 0.
    EXPECT_EQ(BuildMks80Reply(kMks80OpEof, 0, out.data(), out.size()), 0u); // replies only
    EXPECT_EQ(BuildMks80Wsf(0, out.data(), 12), 0u);
    EXPECT_EQ(BuildMks80Eof(0, out.data(), 5), 0u);
}

// A DAT is 255 bytes: 5 header bytes, 248 data bytes from offset 5, the checksum at 253 and F7 at
// 254. Both format bytes, 0x20 and 0x01, parse back with their data and checksum.
TEST(Mks80Handshake, DatIsBuiltAndParsedBackWithItsChecksum) {
    for (const uint8_t format : {uint8_t{0x20}, uint8_t{0x01}}) {
        const Bytes frame = Dat(0x0C, format, 0x55);
        ASSERT_EQ(frame.size(), 255u);
        EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 5), (Bytes{0xF0, 0x41, 0x42, 0x0C, format}));
        const HandshakeFrame h = ParseMks80Handshake(frame.data(), frame.size());
        ASSERT_TRUE(h.ok) << Text(h.error);
        EXPECT_EQ(h.op, kMks80OpDat);
        EXPECT_EQ(h.unit, 0x0C);
        EXPECT_EQ(h.formatType, format);
        EXPECT_EQ(h.checksum, frame[253]);
        EXPECT_EQ(std::memcmp(h.data, frame.data() + 5, 248), 0);
    }
}

TEST(Mks80Handshake, ChecksumMakesTheFrameSumZeroModulo128) {
    const uint8_t data[] = {0x7F, 0x7F, 0x02};
    EXPECT_EQ(Mks80Checksum(data, 3), 0x00); // 0x100 & 0x7F = 0
    const uint8_t one[] = {0x01};
    // 0x01 + 0x7F = 0x80, which is 0 modulo 128; with no bytes the checksum is 0.
    EXPECT_EQ(Mks80Checksum(one, 1), 0x7F);
    EXPECT_EQ(Mks80Checksum(data, 0), 0x00);
}

TEST(Mks80Handshake, MalformedFramesGetTheirErrorText) {
    const Bytes good = Dat(0, 0x20, 0x11);
    // Copies the frame with one byte replaced; at() throws on a position past the end rather than
    // writing out of range.
    auto withByte = [](Bytes b, size_t at, uint8_t value) {
        b.at(at) = value;
        return b;
    };
    Bytes datShort = good;
    // Erasing one data byte leaves 254 bytes.
    datShort.erase(datShort.begin() + 100);
    Bytes badChecksum = good;
    // Adding one and masking keeps the checksum below 0x80, so the mismatch check must catch it,
    // not the 7-bit check.
    badChecksum[253] = static_cast<uint8_t>((badChecksum[253] + 1) & 0x7F);
    Bytes flippedData = good;
    // Flipping bit 0 keeps the byte 7-bit but changes the sum by one.
    flippedData[40] ^= 0x01;
    const Bytes wsf{0xF0, 0x41, 0x40, 0x00, 0x20, 0x4D, 0x4B, 0x53, 0x2D, 0x38, 0x30, 0x00, 0xF7};
    Bytes wsfShort = wsf;
    // Erasing the checksum byte leaves 12 bytes.
    wsfShort.erase(wsfShort.begin() + 11);
    struct Case {
        std::string name;
        Bytes frame;
        std::string error;
    };
    std::vector<Case> cases = {
        {"DAT one byte short", datShort, "DAT length != 255"},
        {"DAT format 0x10", withByte(good, 4, 0x10), "DAT format type unsupported (want 0x20)"},
        {"DAT data byte 0x80", withByte(good, 30, 0x80), "DAT data byte >= 0x80"},
        {"DAT checksum byte 0x80", withByte(good, 253, 0x80), "DAT checksum byte >= 0x80"},
        {"DAT checksum off by one", badChecksum, "DAT checksum mismatch"},
        {"DAT data bit flipped", flippedData, "DAT checksum mismatch"},
        {"DAT unit 0x10", withByte(good, 3, 0x10), "unit byte has high nibble set"},
        {"ACK format 0x21", {0xF0, 0x41, 0x43, 0x00, 0x21, 0xF7}, "format type byte is not 0x20"},
        {"ACK seven bytes", {0xF0, 0x41, 0x43, 0x00, 0x20, 0x00, 0xF7}, "ACK/EOF/ERR/RJC length != 6"},
        {"RJC unit 0x7F", {0xF0, 0x41, 0x4F, 0x7F, 0x20, 0xF7}, "unit byte has high nibble set"},
        {"WSF twelve bytes", wsfShort, "WSF/RQF length != 13"},
        {"WSF checksum 01", withByte(wsf, 11, 0x01), "WSF/RQF checksum byte != 0x00"},
    };
    // Each of the six name bytes at offsets 5..10 is replaced in turn in an RQF, so every position
    // of the name is checked.
    for (size_t at = 5; at <= 10; ++at) {
        Bytes rqf = withByte(wsf, 2, kMks80OpRqf);
        rqf[at] = 0x20;
        cases.push_back({"RQF name byte " + std::to_string(at), rqf, "WSF/RQF file name != 'MKS-80'"});
    }
    for (const Case& c : cases) {
        const HandshakeFrame h = ParseMks80Handshake(c.frame.data(), c.frame.size());
        EXPECT_FALSE(h.ok) << c.name;
        EXPECT_EQ(Text(h.error), c.error) << c.name;
        // The good frame's first data byte is 0x11, so a 0 here shows no data was copied out of a
        // rejected frame.
        EXPECT_EQ(h.data[0], 0) << c.name; // no partial DAT data leaks out
    }
    // cases[6] is the DAT with unit byte 0x10: the result still names the DAT op but reports unit
    // 0 rather than the rejected byte.
    const HandshakeFrame unitRejected = ParseMks80Handshake(cases[6].frame.data(), 255);
    EXPECT_EQ(unitRejected.unit, 0);
    EXPECT_EQ(unitRejected.op, kMks80OpDat);
}

// Frames without a handshake's shape are not recognised: ok is false and error stays null, which
// sets them apart from the malformed frames above. The cases are empty, five bytes, another
// manufacturer byte, no F7, an opcode between ACK and EOF, an IPR and no F0.
TEST(Mks80Handshake, OtherFramesAreNotRecognisedAndCarryNoError) {
    const std::vector<Bytes> frames = {
        {},
        {0xF0, 0x41, 0x43, 0x00, 0xF7},                               // five bytes
        {0xF0, 0x43, 0x43, 0x00, 0x20, 0xF7},                         // another manufacturer
        {0xF0, 0x41, 0x43, 0x00, 0x20, 0x00},                         // no F7 at the end
        {0xF0, 0x41, 0x44, 0x00, 0x20, 0xF7},                         // opcode between ACK and EOF
        {0xF0, 0x41, 0x36, 0x00, 0x20, 0x20, 0x01, 0x00, 0x00, 0xF7}, // an IPR
        {0x41, 0x41, 0x43, 0x00, 0x20, 0xF7},                         // no F0
    };
    for (const Bytes& f : frames) {
        const HandshakeFrame h = ParseMks80Handshake(f.data(), f.size());
        EXPECT_FALSE(h.ok);
        EXPECT_EQ(h.error, nullptr) << Text(h.error);
    }
    EXPECT_FALSE(ParseMks80Handshake(nullptr, 6).ok);
}

// An IPR is 10 bytes: header, unit, format 0x20, a level byte, a group byte, one parameter number
// and value, then F7. Upper cutoff 29 and its Lower twin 78 = 29 + 49 share number 24 and differ
// only in the group byte, 0x01 against 0x02. 0.5 is sent as 50 and 0.25 as 25.
TEST(Mks80Ipr, WritesOneFrameWithLevelGroupNumberAndValue) {
    ArraySource source;
    source.Set(29, 0.5);  // Upper VCF cutoff
    source.Set(78, 0.25); // Lower VCF cutoff
    source.Set(170, 1.0); // Lower octave shift "+2"
    source.Set(0, 0.3);   // Master
    source.Set(4, 0.5);   // split point
    struct Case {
        int index;
        Bytes expected;
    };
    const Case cases[] = {
        {29, {0xF0, 0x41, 0x36, 0x00, 0x20, 0x20, 0x01, 24, 50, 0xF7}},
        {78, {0xF0, 0x41, 0x36, 0x00, 0x20, 0x20, 0x02, 24, 25, 0xF7}},
        {170, {0xF0, 0x41, 0x36, 0x00, 0x20, 0x30, 0x02, 4, 4, 0xF7}},
        {0, {0xF0, 0x41, 0x36, 0x00, 0x20, 0x40, 0x01, 2, 30, 0xF7}},
        {4, {0xF0, 0x41, 0x36, 0x00, 0x20, 0x30, 0x01, 1, 65, 0xF7}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Ipr(c.index, source), c.expected) << c.index;
    }
    Bytes out(10);
    // A 9-byte buffer, a null getter and a negative index each give 0.
    EXPECT_EQ(BuildMks80Ipr(29, 0, Mks80ParamGetter, &source, out.data(), 9), 0u);
    EXPECT_EQ(BuildMks80Ipr(29, 0, nullptr, &source, out.data(), 10), 0u);
    EXPECT_EQ(BuildMks80Ipr(-1, 0, Mks80ParamGetter, &source, out.data(), 10), 0u);
}

// The range parameter, its knob and its semitone parameter all send the same combined range byte.
// So the frames for 21, 189 and 190 are identical, as are those for 73 and 195.
TEST(Mks80Ipr, RangeKnobAndSemitoneSendTheCombinedRangeByte) {
    ArraySource source;
    source.Set(21, 0.25); // Upper VCO1 16'
    source.Set(73, 1.0);  // Lower VCO2 HI
    const Bytes vco1{0xF0, 0x41, 0x36, 0x00, 0x20, 0x20, 0x01, 15, 48, 0xF7};
    EXPECT_EQ(Ipr(21, source), vco1);
    EXPECT_EQ(Ipr(189, source), vco1);
    EXPECT_EQ(Ipr(190, source), vco1);
    const Bytes lowerVco2{0xF0, 0x41, 0x36, 0x00, 0x20, 0x20, 0x02, 19, 100, 0xF7};
    EXPECT_EQ(Ipr(73, source), lowerVco2);
    EXPECT_EQ(Ipr(195, source), lowerVco2);
    source.Set(195, 1.0); // Lower VCO2 knob on: semitone mode
    // With the knob on, the byte follows the semitone value: 0.5 × 48 = 24 semitones on the base
    // of 36 seen in the tone APR test below, giving 60.
    source.Set(196, 0.5);
    EXPECT_EQ(Ipr(196, source), (Bytes{0xF0, 0x41, 0x36, 0x00, 0x20, 0x20, 0x02, 19, 60, 0xF7}));
}

TEST(Mks80Ipr, OnlyParametersWithACounterpartProduceAFrame) {
    ArraySource source;
    for (int p = -2; p < 400; ++p) {
        // No frame comes from negative indices, 17 or its Lower twin 66, 115..167, 181..188, or
        // anything from 197 up. Every other index gives a 10-byte frame.
        const bool none =
            p < 0 || p == 17 || p == 66 || (p >= 115 && p <= 167) || (p >= 181 && p <= 188) || p >= 197;
        EXPECT_EQ(Ipr(p, source).size(), none ? 0u : 10u) << "parameter " << p;
    }
}

// Item counts of the mapped choice parameters, from the parameter model (Upper indices; the
// Lower twins match). Anything not listed is continuous. Ranges 21/24 have their own test.
int ItemCount(int index) {
    struct Choice {
        int index;
        int items;
    };
    // Item counts keyed by Upper index; the lookup is linear and returns the first match.
    static constexpr Choice kChoices[] = {
        {3, 4},  {6, 5},  {7, 5},  {9, 3},  {12, 3}, {13, 3}, {16, 2}, {169, 2}, // patch
        {19, 3}, {20, 3}, {22, 4}, {23, 3}, {25, 4}, {31, 2}, {32, 2}, {43, 2},  // tone
        {49, 2}, {51, 5}, {57, 3}, {58, 2}, {61, 2}, {62, 3}, {65, 2},
    };
    for (const Choice& c : kChoices) {
        if (c.index == index) {
            return c.items;
        }
    }
    // 0 marks a continuous parameter.
    return 0;
}

// Maps a Lower index onto its Upper twin: tone parameters 66..114 move down by 49 (78 → 29) and
// patch parameters 170..180 down by 164 (170 → 6). Any other index is returned unchanged.
int UpperIndex(int p) {
    if (p >= 66 && p <= 114) return p - 49;
    if (p >= 170 && p <= 180) return p - 164;
    return p;
}

// Every mapped parameter sent as an IPR and parsed back lands on the same parameter with
// its value, within the unit's resolution.
TEST(Mks80Ipr, EveryMappedParameterRoundTripsThroughTheUnitsValue) {
    for (int p = 0; p < 198; ++p) {
        const int u = UpperIndex(p);
        // These are left to the range test: unmapped parameters, range parameters 21 and 24 with
        // their Lower twins, and the knob and semitone parameters from 189 up.
        if (Ipr(p, ArraySource()).empty() || u == 21 || u == 24 || p >= 189) {
            continue; // range group: own test below
        }
        const int items = ItemCount(u);
        std::vector<double> values;
        // Choice values sit on the item grid i / (items − 1), so they must come back within 1e-12.
        if (items > 0) {
            for (int i = 0; i < items; ++i)
                values.push_back(i / double(items - 1));
        } else {
            // Continuous values take 21 points, offset by 0, 0.0013 or 0.0026 so some fall between
            // steps. At i = 20 the offset gives 1.0026, which the clamp below brings back to 1.
            for (int i = 0; i <= 20; ++i)
                values.push_back(i / 20.0 + (i % 3) * 0.0013);
        }
        for (double x : values) {
            x = std::min(x, 1.0);
            ArraySource source;
            source.Set(p, x);
            const Bytes frame = Ipr(p, source);
            const SysExParseResult r = ParseMks80Ipr(frame.data(), frame.size());
            ASSERT_TRUE(r.ok) << p << " " << Text(r.error);
            ASSERT_EQ(r.count, 1) << p;
            EXPECT_EQ(r.entries[0].paramIndex, p);
            double expected = x;
            if (u == 51 && std::abs(x - 0.5) < 1e-9) {
                expected = 0.25; // the unit has one saw: Saw Down comes back as Saw Up
            }
            // Continuous values may move by 0.005, half of 1/100; the split point, index 4, may
            // move by half of 1/87.
            const double tolerance = items > 0 ? 1e-12 : (u == 4 ? 0.5 / 87 : 0.005) + 1e-12;
            EXPECT_NEAR(r.entries[0].value, expected, tolerance) << "parameter " << p << " x " << x;
        }
    }
}

TEST(Mks80Ipr, RangeGroupRoundTripsInFootageAndSemitoneMode) {
    // Runs Upper and Lower, VCO1 and VCO2: the range parameter is 21 or 24, plus 49 for Lower. The
    // knob is 189 or 191, plus 4 for Lower, with the semitone parameter right after it. VCO1 has 5
    // footages, VCO2 7.
    for (const bool lower : {false, true}) {
        for (const bool vco2 : {false, true}) {
            const int range = (vco2 ? 24 : 21) + (lower ? 49 : 0);
            const int knob = (vco2 ? 191 : 189) + (lower ? 4 : 0);
            const int items = vco2 ? 7 : 5;
            for (int i = 0; i < items; ++i) {
                ArraySource source;
                source.Set(range, i / double(items - 1));
                const Bytes frame = Ipr(range, source);
                const SysExParseResult r = ParseMks80Ipr(frame.data(), frame.size());
                // An IPR for this group parses into three entries: range, knob and semitone, in
                // that order.
                ASSERT_EQ(r.count, 3);
                EXPECT_EQ(r.entries[0].paramIndex, range);
                EXPECT_NEAR(r.entries[0].value, i / double(items - 1), 1e-12);
                EXPECT_EQ(r.entries[1].paramIndex, knob);
                EXPECT_EQ(r.entries[1].value, 0.0);
            }
            // Semitone mode over all 49 values, 0..48.
            for (int s = 0; s <= 48; ++s) {
                ArraySource source;
                source.Set(knob, 1.0);
                source.Set(knob + 1, s / 48.0);
                const Bytes frame = Ipr(knob + 1, source);
                const SysExParseResult r = ParseMks80Ipr(frame.data(), frame.size());
                ASSERT_EQ(r.count, 3);
                EXPECT_EQ(r.entries[2].paramIndex, knob + 1);
                EXPECT_NEAR(r.entries[2].value, s / 48.0, 1e-12);
                // A semitone on the 12-semitone grid is the same sound as the footage: knob off.
                EXPECT_EQ(r.entries[1].value, s % 12 == 0 ? 0.0 : 1.0) << s;
            }
        }
    }
}

// Three pairs at patch level, group 0x02. Number 4 maps to 170, with 0 read as 0.0, and number 6
// maps to 172, with 100 read as 1.0.
TEST(Mks80Ipr, ParsesSeveralPairsInOrder) {
    const Bytes frame{0xF0, 0x41, 0x36, 0x00, 0x20, 0x30, 0x02, 4, 0, 6, 100, 3, 9, 0xF7};
    const SysExParseResult r = ParseMks80Ipr(frame.data(), frame.size());
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.count, 2); // row 3 is ignored
    EXPECT_EQ(r.entries[0].paramIndex, 170);
    EXPECT_EQ(r.entries[0].value, 0.0);
    EXPECT_EQ(r.entries[1].paramIndex, 172);
    EXPECT_EQ(r.entries[1].value, 1.0);
}

// At each level, numbers with no parameter are accepted as ok with no entries and no error, so one
// unknown row does not reject the frame.
TEST(Mks80Ipr, UnmappedNumbersAreAcceptedWithoutChanges) {
    const std::pair<uint8_t, uint8_t> cases[] = {{0x20, 48}, {0x20, 127}, {0x30, 15}, {0x30, 127},
                                                 {0x30, 3},  {0x40, 5},   {0x40, 127}};
    for (const auto& [level, number] : cases) {
        const Bytes frame{0xF0, 0x41, 0x36, 0x00, 0x20, level, 0x01, number, 0x10, 0xF7};
        const SysExParseResult r = ParseMks80Ipr(frame.data(), frame.size());
        EXPECT_TRUE(r.ok) << int(level) << " " << int(number);
        EXPECT_EQ(r.count, 0);
        EXPECT_EQ(r.error, nullptr);
    }
}

TEST(Mks80Ipr, MalformedFramesGetTheirErrorText) {
    const Bytes good{0xF0, 0x41, 0x36, 0x00, 0x20, 0x20, 0x01, 0x18, 0x32, 0xF7};
    auto with = [&](size_t at, uint8_t value) {
        Bytes b = good;
        b[at] = value;
        return b;
    };
    Bytes odd = good;
    // An extra byte before F7 makes the payload three bytes, which cannot form whole pairs.
    odd.insert(odd.begin() + 9, 0x00);
    Bytes secondBad = good;
    // The first pair is good, but the second has value 0x90; the whole frame is rejected and count
    // stays 0, so no pair from a bad frame is used.
    secondBad.insert(secondBad.begin() + 9, {0x19, 0x90});
    const std::pair<Bytes, std::string> cases[] = {
        {with(3, 0x10), "IPR: unit byte has high nibble set"},
        {with(4, 0x24), "IPR: format type byte is not 0x20"},
        {with(9, 0x00), "IPR: missing F7 terminator"},
        {odd, "IPR: odd (param,value) payload length"},
        {with(6, 0x00), "IPR: unknown group byte (want 0x01/0x02)"},
        {with(6, 0x03), "IPR: unknown group byte (want 0x01/0x02)"},
        {with(5, 0x10), "IPR: unknown level byte (want 0x20/0x30/0x40)"},
        {with(8, 0x80), "IPR: data byte >= 0x80"},
        {with(7, 0x81), "IPR: data byte >= 0x80"},
        {secondBad, "IPR: data byte >= 0x80"},
    };
    for (const auto& [frame, error] : cases) {
        const SysExParseResult r = ParseMks80Ipr(frame.data(), frame.size());
        EXPECT_FALSE(r.ok) << error;
        EXPECT_EQ(Text(r.error), error);
        EXPECT_EQ(r.count, 0) << error;
    }
}

TEST(Mks80Ipr, OtherFramesAreNotRecognised) {
    // These are too short for one pair, or have another opcode byte or another manufacturer byte.
    // None is an IPR, so there is no error text; a null pointer is refused too.
    const std::vector<Bytes> frames = {
        {0xF0, 0x41, 0x36, 0x00, 0x20, 0x20, 0x01, 0xF7}, // eight bytes: no pair
        {0xF0, 0x41, 0x35, 0x00, 0x20, 0x20, 0x01, 0x18, 0xF7},
        {0xF0, 0x42, 0x36, 0x00, 0x20, 0x20, 0x01, 0x18, 0x32, 0xF7},
    };
    for (const Bytes& f : frames) {
        const SysExParseResult r = ParseMks80Ipr(f.data(), f.size());
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, nullptr);
    }
    EXPECT_FALSE(ParseMks80Ipr(nullptr, 10).ok);
}

TEST(Mks80Apr, ToneAprRoundTripsTheWholeUpperTone) {
    ArraySource source;
    // Spreads values over the whole Upper tone, 18..65, as (37p mod 101) / 100, so neighbouring
    // rows differ.
    for (int p = 18; p <= 65; ++p) {
        source.Set(p, ((p * 37) % 101) / 100.0);
    }
    source.Set(189, 1.0); // VCO1 in semitone mode, 7 semitones up
    source.Set(190, 7.0 / 48);
    Bytes frame(64);
    frame.resize(BuildMks80ToneApr(1, 0, Mks80ParamGetter, &source, frame.data(), frame.size()));
    // A tone APR is 56 bytes: 7 header bytes, 48 values and F7, so the value for row r sits at 7 +
    // r.
    ASSERT_EQ(frame.size(), 56u);
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 7), (Bytes{0xF0, 0x41, 0x35, 0x00, 0x20, 0x20, 0x01}));
    EXPECT_EQ(frame[7 + 15], 43); // 36 + 7
    const SysExParseResult r = ParseMks80Apr(frame.data(), frame.size());
    ASSERT_TRUE(r.ok) << Text(r.error);
    ASSERT_EQ(r.count, 52); // 46 rows plus three each for the two range bytes
    // For each entry, only that parameter is set to the parsed value and its IPR is built. It must
    // equal the IPR from the original source, so the APR byte and the IPR byte agree.
    for (int i = 0; i < r.count; ++i) {
        const SysExParseEntry& e = r.entries[static_cast<size_t>(i)];
        // Each entry re-encodes to the byte the frame carried for it.
        ArraySource back;
        back.Set(e.paramIndex, e.value);
        const Bytes original = Ipr(e.paramIndex, source);
        if (e.paramIndex == 21 || e.paramIndex == 24 || e.paramIndex >= 189) {
            continue; // range group checked above and in its own test
        }
        EXPECT_EQ(Ipr(e.paramIndex, back), original) << "parameter " << e.paramIndex;
    }
}

TEST(Mks80Apr, LowerToneAprReadsTheLowerParametersThroughToneBGetter) {
    ArraySource source;
    // Only Lower values matter here; Upper cutoff holds 0.99, so reading the wrong half would
    // change the cutoff byte.
    source.Set(29 + 49, 0.42); // Lower VCF cutoff
    source.Set(21 + 49, 1.0);  // Lower VCO1 2'
    source.Set(29, 0.99);      // Upper, must not be read
    Bytes frame(56);
    // The group byte is 0x02. Row 24 holds the Lower cutoff 0.42 as 42, and row 15, the VCO1 range
    // byte, holds 84 from the Lower VCO1 range at 1.0.
    ASSERT_EQ(BuildMks80ToneApr(2, 0, Mks80ToneBGetter, &source, frame.data(), frame.size()), 56u);
    EXPECT_EQ(frame[6], 0x02);
    EXPECT_EQ(frame[7 + 24], 42);
    EXPECT_EQ(frame[7 + 15], 84);
    const SysExParseResult r = ParseMks80Apr(frame.data(), frame.size());
    ASSERT_TRUE(r.ok);
    bool sawCutoff = false;
    for (int i = 0; i < r.count; ++i) {
        const SysExParseEntry& e = r.entries[static_cast<size_t>(i)];
        // A group-2 tone APR parses into Lower indices only: tone 67..114, or the Lower knob and
        // semitone parameters from 193 up.
        EXPECT_TRUE((e.paramIndex >= 67 && e.paramIndex <= 114) || e.paramIndex >= 193) << e.paramIndex;
        if (e.paramIndex == 78) {
            sawCutoff = true;
            EXPECT_DOUBLE_EQ(e.value, 0.42);
        }
    }
    EXPECT_TRUE(sawCutoff);
}

TEST(Mks80Apr, PatchAprGroupTwoReadsTheLowerCommonSettings) {
    ArraySource source;
    source.Set(3, 1.0);  // key mode Dual -> 0
    source.Set(4, 0.5);  // split point -> 65
    source.Set(5, 0.25); // balance
    source.Set(6, 1.0);  // Upper octave shift: must not be read for group 2
    source.Set(170, 0.25);
    source.Set(171, 0.5);
    source.Set(172, 0.11);
    source.Set(173, 0.0); // hold MIDI -> 2
    source.Set(174, 0.22);
    source.Set(175, 0.33);
    source.Set(176, 0.5);
    source.Set(177, 1.0);
    source.Set(178, 0.44);
    source.Set(179, 0.55);
    source.Set(180, 1.0); // AT mode VCF -> 0
    Bytes frame(23);
    // A patch APR is 23 bytes: 7 header bytes, 15 values and F7. Group 2 takes the Lower patch
    // values 170..180 rather than Upper ones such as 6, and the unit argument 1 appears as byte 3.
    ASSERT_EQ(BuildMks80PatchApr(2, 1, Mks80ParamGetter, &source, frame.data(), frame.size()), 23u);
    EXPECT_EQ(frame, (Bytes{0xF0, 0x41, 0x35, 0x01, 0x20, 0x30, 0x02, 0,  65, 25, 1,   1,
                            2,    11,   2,    22,   33,   1,    0,    44, 0,  55, 0xF7}));
    const SysExParseResult r = ParseMks80Apr(frame.data(), frame.size());
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.count, 14); // row 3 (the Lower tone number, 1) maps to no parameter
    // Entries follow the order of the rows in the frame, so 180 comes before 179.
    const int expected[] = {3, 4, 5, 170, 171, 172, 173, 174, 175, 176, 177, 178, 180, 179};
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(r.entries[static_cast<size_t>(i)].paramIndex, expected[i]);
    }
    // The split point was set to 0.5 and sent as 65; it reads back as 44/87.
    EXPECT_DOUBLE_EQ(r.entries[1].value, 44.0 / 87);
}

TEST(Mks80Apr, BuildersRefuseBadArguments) {
    ArraySource source;
    Bytes out(64);
    // Refused: groups 0 and 3, a null getter, a 22-byte buffer for a 23-byte patch frame, a
    // 55-byte buffer for a 56-byte tone frame, a null buffer, and tone group 0.
    EXPECT_EQ(BuildMks80PatchApr(0, 0, Mks80ParamGetter, &source, out.data(), 64), 0u);
    EXPECT_EQ(BuildMks80PatchApr(3, 0, Mks80ParamGetter, &source, out.data(), 64), 0u);
    EXPECT_EQ(BuildMks80PatchApr(1, 0, nullptr, &source, out.data(), 64), 0u);
    EXPECT_EQ(BuildMks80PatchApr(1, 0, Mks80ParamGetter, &source, out.data(), 22), 0u);
    EXPECT_EQ(BuildMks80ToneApr(1, 0, Mks80ParamGetter, &source, out.data(), 55), 0u);
    EXPECT_EQ(BuildMks80ToneApr(1, 0, Mks80ParamGetter, &source, nullptr, 64), 0u);
    EXPECT_EQ(BuildMks80ToneApr(0, 0, Mks80ParamGetter, &source, out.data(), 64), 0u);
}

TEST(Mks80Apr, MalformedFramesGetTheirErrorText) {
    ArraySource source;
    Bytes tone(56);
    // This valid Upper tone APR from an all-zero source is the base that each case below changes
    // in one place.
    BuildMks80ToneApr(1, 0, Mks80ParamGetter, &source, tone.data(), tone.size());
    auto with = [&](size_t at, uint8_t value) {
        Bytes b = tone;
        b[at] = value;
        return b;
    };
    Bytes longTone = tone;
    longTone.insert(longTone.begin() + 20, 0x00);
    Bytes shortTone = tone;
    shortTone.erase(shortTone.begin() + 20);
    // Switching the level byte to patch leaves 48 values where 15 are wanted. Inserting or erasing
    // a byte shifts the value count. Every failure returns count 0.
    const std::pair<Bytes, std::string> cases[] = {
        {with(3, 0x20), "APR: unit byte has high nibble set"},
        {with(4, 0x21), "APR: format type byte is not 0x20"},
        {with(55, 0x00), "APR: missing F7 terminator"},
        {with(6, 0x00), "APR: unknown group byte (want 0x01/0x02)"},
        {with(5, 0x40), "APR: unknown level byte (want 0x20/0x30)"},
        {with(5, 0x30), "APR: value count mismatch (want 48 tone / 15 patch)"},
        {longTone, "APR: value count mismatch (want 48 tone / 15 patch)"},
        {shortTone, "APR: value count mismatch (want 48 tone / 15 patch)"},
        {with(40, 0x80), "APR: data byte >= 0x80"},
        {with(54, 0xFF), "APR: data byte >= 0x80"},
    };
    for (const auto& [frame, error] : cases) {
        const SysExParseResult r = ParseMks80Apr(frame.data(), frame.size());
        EXPECT_FALSE(r.ok) << error;
        EXPECT_EQ(Text(r.error), error);
        EXPECT_EQ(r.count, 0) << error;
    }
    // Seven bytes with no values, and a length of zero, are not APRs, so the error stays null; a
    // null pointer is refused.
    const Bytes notApr{0xF0, 0x41, 0x35, 0x00, 0x20, 0x30, 0xF7};
    EXPECT_EQ(ParseMks80Apr(notApr.data(), notApr.size()).error, nullptr);
    EXPECT_EQ(ParseMks80Apr(tone.data(), 0).error, nullptr);
    EXPECT_FALSE(ParseMks80Apr(nullptr, 56).ok);
}

} // namespace
} // namespace hlv
