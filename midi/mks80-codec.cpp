// Builders of the MKS-80 frames the program sends: program number, patch and tone APR, one
// IPR per edited parameter, and the handshake frames WSF, RQF, DAT, ACK, EOF, ERR, RJC.
#include "midi/mks80-codec.h"

#include <cstring>

namespace hlv {

namespace {

// The six name bytes each WSF and RQF frame carries after its header.
constexpr uint8_t kFileName[6] = {'M', 'K', 'S', '-', '8', '0'};

// F0 41 op unit 20: the five bytes every frame starts with.
size_t WriteHeader(uint8_t* out, uint8_t op, uint8_t unit) {
    // Callers have checked capacity. The unit is masked to its low four bits, so unit 0x13 is
    // written as 3.
    out[0] = kSysExStart;
    out[1] = kRolandId;
    out[2] = op;
    out[3] = unit & 0x0F;
    out[4] = kMks80FormatType;
    return 5;
}

// A null buffer or one shorter than the frame makes each builder return 0 and write nothing.
bool Fits(const uint8_t* out, size_t capacity, size_t length) {
    return out != nullptr && capacity >= length;
}

// Writes 13 bytes: the five header bytes, the six name bytes, a constant zero and the end byte.
size_t BuildFileFrame(uint8_t op, uint8_t unit, uint8_t* out, size_t capacity) {
    if (!Fits(out, capacity, kMks80FileFrameLength)) {
        return 0;
    }
    size_t n = WriteHeader(out, op, unit);
    std::memcpy(out + n, kFileName, sizeof kFileName);
    n += sizeof kFileName;
    out[n++] = 0x00; // checksum of the name block
    out[n++] = kSysExEnd;
    return n;
}

// Six bytes: the header and the end byte.
size_t BuildShortFrame(uint8_t op, uint8_t unit, uint8_t* out, size_t capacity) {
    if (!Fits(out, capacity, kMks80ShortFrameLength)) {
        return 0;
    }
    size_t n = WriteHeader(out, op, unit);
    out[n++] = kSysExEnd;
    return n;
}

// The combined range byte of VCO1 (false) or VCO2 (true), read at Upper-layout indices.
uint8_t RangeByteFromGetter(bool isVco2, Mks80ValueGetter getter, const void* context) {
    // Reads three values, the range parameter and two knob values at knobIndex and knobIndex + 1,
    // and Mks80RangeByte packs them into one byte.
    const int knobIndex = isVco2 ? kVco2RangeKnobIndex : kVco1RangeKnobIndex;
    const int rangeIndex = isVco2 ? kVco2RangeIndex : kVco1RangeIndex;
    return Mks80RangeByte(isVco2, getter(rangeIndex, context), getter(knobIndex, context),
                          getter(knobIndex + 1, context));
}

// Has no capacity check of its own, since BuildMks80Ipr checks kMks80IprLength before any path
// writes. It writes 10 bytes: header, level, group, row number masked to seven bits, value and end
// byte.
size_t WriteIpr(uint8_t unit, uint8_t level, uint8_t group, int number, uint8_t value, uint8_t* out) {
    size_t n = WriteHeader(out, kMks80OpIpr, unit);
    out[n++] = level;
    out[n++] = group;
    out[n++] = static_cast<uint8_t>(number & 0x7F);
    out[n++] = value & 0x7F;
    out[n++] = kSysExEnd;
    return n;
}

// The first row of a table whose plug-in index is index, or -1.
template <size_t N> int RowOf(const std::array<Mks80MapRow, N>& table, int index) {
    for (size_t row = 0; row < N; ++row) {
        if (table[row].paramIndex == index) {
            return static_cast<int>(row);
        }
    }
    return -1;
}

} // namespace

// Returns the value that brings the sum of data plus checksum to a multiple of 128. Example: bytes
// 0x10 and 0x20 sum to 0x30, (0 - 0x30) & 0x7F gives 0x50, and 0x30 + 0x50 = 0x80.
uint8_t Mks80Checksum(const uint8_t* data, size_t length) {
    unsigned sum = 0;
    for (size_t i = 0; i < length; ++i) {
        sum += data[i];
    }
    return static_cast<uint8_t>((0u - sum) & 0x7Fu);
}

// Writes 10 bytes: header, patch level, 0, the program masked to 0..127, 0 and the end byte.
size_t BuildMks80Program(uint8_t unit, uint8_t program, uint8_t* out, size_t capacity) {
    if (!Fits(out, capacity, kMks80ProgramLength)) {
        return 0;
    }
    size_t n = WriteHeader(out, kMks80OpProgram, unit);
    out[n++] = kMks80LevelPatch;
    out[n++] = 0x00;
    out[n++] = program & 0x7F;
    out[n++] = 0x00;
    out[n++] = kSysExEnd;
    return n;
}

// Rows follow kMks80PatchParamMap order. Each byte is the getter's value converted by that row's
// conversion and masked to seven bits. A bad group or a null getter yields 0.
size_t BuildMks80PatchApr(uint8_t group, uint8_t unit, Mks80ValueGetter getter, const void* context,
                          uint8_t* out, size_t capacity) {
    if (!Fits(out, capacity, kMks80PatchAprLength) || getter == nullptr ||
        (group != kMks80GroupUpper && group != kMks80GroupLower)) {
        return 0;
    }
    size_t n = WriteHeader(out, kMks80OpApr, unit);
    out[n++] = kMks80LevelPatch;
    out[n++] = group;
    for (const Mks80MapRow& row : kMks80PatchParamMap) {
        if (row.paramIndex < 0) {
            // Row 3: the tone this half plays, so the unit selects the tone sent with it.
            out[n++] = group == kMks80GroupUpper ? kMks80UpperToneNumber : kMks80LowerToneNumber;
            continue;
        }
        int index = row.paramIndex;
        // The Lower half reads its own copies of parameters 6..16, found kMks80LowerCommonOffset
        // higher. Both halves read the other patch parameters at the same index.
        if (group == kMks80GroupLower && index >= 6 && index <= 16) {
            index += kMks80LowerCommonOffset;
        }
        out[n++] = Mks80NormalizedToByte(row.conversion, getter(index, context)) & 0x7F;
    }
    out[n++] = kSysExEnd;
    return n;
}

// Values are read at the table's indices whatever the group, which only fills the frame's group
// byte. For Lower, the getter is therefore expected to answer Upper-layout indices with the Lower
// tone's values.
size_t BuildMks80ToneApr(uint8_t group, uint8_t unit, Mks80ValueGetter getter, const void* context,
                         uint8_t* out, size_t capacity) {
    if (!Fits(out, capacity, kMks80ToneAprLength) || getter == nullptr ||
        (group != kMks80GroupUpper && group != kMks80GroupLower)) {
        return 0;
    }
    size_t n = WriteHeader(out, kMks80OpApr, unit);
    out[n++] = kMks80LevelTone;
    out[n++] = group;
    for (int row = 0; row < kMks80ToneRows; ++row) {
        const Mks80MapRow& map = kMks80ToneParamMap[static_cast<size_t>(row)];
        uint8_t value = 0;
        // The two range rows carry a byte packed from three parameters instead of a single
        // conversion.
        if (row == kMks80ToneRowVco1Range || row == kMks80ToneRowVco2Range) {
            value = RangeByteFromGetter(row == kMks80ToneRowVco2Range, getter, context);
        } else {
            value = Mks80NormalizedToByte(map.conversion, getter(map.paramIndex, context));
        }
        out[n++] = value & 0x7F;
    }
    out[n++] = kSysExEnd;
    return n;
}

// The index ranges are tried in order: range knobs 189..196, tone parameters 17..114, then the
// patch table (with the Lower common copies 170..180), then the global table. An index none of
// them maps yields 0.
size_t BuildMks80Ipr(int paramIndex, uint8_t unit, Mks80ValueGetter getter, const void* context, uint8_t* out,
                     size_t capacity) {
    if (!Fits(out, capacity, kMks80IprLength) || getter == nullptr || paramIndex < 0) {
        return 0;
    }
    // Range, knob and semitone share one byte; an edit of any of them sends that byte.
    const auto rangeIpr = [&](bool isVco2, bool isLower) {
        // Two different offsets are used: the Lower knobs sit kLowerRangeKnobOffset after the
        // Upper ones, and the Lower range parameter sits kMks80LowerToneOffset after the Upper
        // one.
        const int lower = isLower ? kLowerRangeKnobOffset : 0;
        const int knob = (isVco2 ? kVco2RangeKnobIndex : kVco1RangeKnobIndex) + lower;
        const int range =
            (isVco2 ? kVco2RangeIndex : kVco1RangeIndex) + (isLower ? kMks80LowerToneOffset : 0);
        const uint8_t value =
            Mks80RangeByte(isVco2, getter(range, context), getter(knob, context), getter(knob + 1, context));
        return WriteIpr(unit, kMks80LevelTone, isLower ? kMks80GroupLower : kMks80GroupUpper,
                        isVco2 ? kMks80ToneRowVco2Range : kMks80ToneRowVco1Range, value, out);
    };

    const int p = paramIndex;
    // Indices 193..196 are the Lower copies. After the offset is removed, an index at or above
    // kVco2RangeKnobIndex belongs to VCO2.
    if (p >= 189 && p <= 196) {
        const bool isLower = p >= 193;
        const int upper = isLower ? p - kLowerRangeKnobOffset : p;
        return rangeIpr(upper >= kVco2RangeKnobIndex, isLower);
    }
    if (p >= 17 && p <= 114) {
        // Indices 66..114 are mapped back to Upper indices only for the table lookup. The value is
        // still read at p.
        const bool isLower = p >= 66;
        const int u = isLower ? p - kMks80LowerToneOffset : p;
        if (u == kVco1RangeIndex || u == kVco2RangeIndex) {
            return rangeIpr(u == kVco2RangeIndex, isLower);
        }
        const int row = RowOf(kMks80ToneParamMap, u);
        if (row < 0) {
            return 0;
        }
        const Mks80MapRow& map = kMks80ToneParamMap[static_cast<size_t>(row)];
        return WriteIpr(unit, kMks80LevelTone, isLower ? kMks80GroupLower : kMks80GroupUpper, row,
                        Mks80NormalizedToByte(map.conversion, getter(p, context)), out);
    }
    // A patch row is tried before a global row, so an index present in both tables is sent as a
    // patch parameter.
    const bool isLowerCommon = p >= 170 && p <= 180;
    const int u = isLowerCommon ? p - kMks80LowerCommonOffset : p;
    const int patchRow = RowOf(kMks80PatchParamMap, u);
    if (patchRow >= 0) {
        const Mks80MapRow& map = kMks80PatchParamMap[static_cast<size_t>(patchRow)];
        return WriteIpr(unit, kMks80LevelPatch, isLowerCommon ? kMks80GroupLower : kMks80GroupUpper, patchRow,
                        Mks80NormalizedToByte(map.conversion, getter(p, context)), out);
    }
    const int globalRow = RowOf(kMks80GlobalParamMap, p);
    if (globalRow >= 0) {
        const Mks80MapRow& map = kMks80GlobalParamMap[static_cast<size_t>(globalRow)];
        // Global parameters always carry the Upper group byte.
        return WriteIpr(unit, kMks80LevelGlobal, kMks80GroupUpper, globalRow,
                        Mks80NormalizedToByte(map.conversion, getter(p, context)), out);
    }
    return 0;
}

size_t BuildMks80Wsf(uint8_t unit, uint8_t* out, size_t capacity) {
    return BuildFileFrame(kMks80OpWsf, unit, out, capacity);
}

size_t BuildMks80Rqf(uint8_t unit, uint8_t* out, size_t capacity) {
    return BuildFileFrame(kMks80OpRqf, unit, out, capacity);
}

size_t BuildMks80Eof(uint8_t unit, uint8_t* out, size_t capacity) {
    return BuildShortFrame(kMks80OpEof, unit, out, capacity);
}

// Only ACK, ERR and RJC are accepted, and any other op returns 0 without writing.
size_t BuildMks80Reply(uint8_t op, uint8_t unit, uint8_t* out, size_t capacity) {
    if (op != kMks80OpAck && op != kMks80OpErr && op != kMks80OpRjc) {
        return 0;
    }
    return BuildShortFrame(op, unit, out, capacity);
}

// The header's format byte at out[4] is overwritten with formatType. Then come kMks80DatDataLength
// data bytes, each masked to seven bits, the given checksum (not computed here) and the end byte.
size_t BuildMks80Dat(uint8_t unit, uint8_t formatType, const uint8_t* data, uint8_t checksum, uint8_t* out,
                     size_t capacity) {
    if (!Fits(out, capacity, kMks80DatLength) || data == nullptr) {
        return 0;
    }
    size_t n = WriteHeader(out, kMks80OpDat, unit);
    out[4] = formatType & 0x7F;
    for (size_t i = 0; i < kMks80DatDataLength; ++i) {
        out[n++] = data[i] & 0x7F;
    }
    out[n++] = checksum & 0x7F;
    out[n++] = kSysExEnd;
    return n;
}

} // namespace hlv
