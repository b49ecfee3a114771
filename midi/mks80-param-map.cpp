// MKS-80 value conversions, combined VCO range bytes and the decode of one received value.
#include "midi/mks80-param-map.h"

#include <algorithm>
#include <cmath>

namespace hlv {

namespace {

// Combined range byte layout: semitone mode spans 36..84 (48 semitones above 32' C); range
// mode puts footages on the 12-semitone grid; VCO2 adds LOW (0) and HI (100).
constexpr int kRangeByteLow = 36;
constexpr int kRangeByteHigh = 84;
constexpr int kRangeSemitones = 48;
constexpr int kVco2LowByte = 0;
constexpr int kVco2HighByte = 100;

void Append(SysExParseResult& result, int paramIndex, double value) {
    if (result.count >= SysExParseResult::kMaxEntries) {
        return; // further entries are dropped silently
    }
    result.entries[static_cast<size_t>(result.count)] = {paramIndex, value};
    ++result.count;
}

} // namespace

int Mks80Step(double x, int k) {
    if (!(x > 0.0)) {
        return 0; // also NaN: a broken value must not reach the integer conversion
    }
    if (x >= 1.0) {
        return k;
    }
    const double n = std::trunc(static_cast<double>(k) * x + 0.5);
    return std::clamp(static_cast<int>(n), 0, k);
}

double Mks80ByteToNormalized(Mks80Conversion conversion, uint8_t byte) {
    const int b = byte;
    switch (conversion) {
    case Mks80Conversion::kLevel100:
        return std::min(1.0, b / 100.0);
    case Mks80Conversion::kChoice4Inverted:
        return (3 - (b & 3)) / 3.0;
    case Mks80Conversion::kChoice3Inverted:
        return std::max(0, 2 - (b & 3)) / 2.0;
    case Mks80Conversion::kSwitchInverted:
        return (b & 1) == 0 ? 1.0 : 0.0;
    case Mks80Conversion::kLfoWave: {
        // Unit waves 0..3 = Random, Square, Saw, Triangle onto plug-in items 4, 3, 1, 0 of 5.
        static constexpr double kWave[4] = {1.0, 0.75, 0.25, 0.0};
        return kWave[b & 3];
    }
    case Mks80Conversion::kSyncMode: {
        // Unit 0 = 2->1, 1 = Off, 2 = 1->2 onto plug-in items 2, 0, 1 of 3.
        static constexpr double kSync[4] = {1.0, 0.0, 0.5, 0.0};
        return kSync[b & 3];
    }
    case Mks80Conversion::kSplitKey:
        return (std::clamp(b, 21, 108) - 21) / 87.0; // MIDI notes A0..C8
    case Mks80Conversion::kChoice5:
        return std::min(b, 4) / 4.0;
    case Mks80Conversion::kNone:
    case Mks80Conversion::kRangeCombined:
        break;
    }
    return 0.0;
}

uint8_t Mks80NormalizedToByte(Mks80Conversion conversion, double x) {
    switch (conversion) {
    case Mks80Conversion::kLevel100:
        return static_cast<uint8_t>(Mks80Step(x, 100));
    case Mks80Conversion::kChoice4Inverted:
        return static_cast<uint8_t>(3 - Mks80Step(x, 3));
    case Mks80Conversion::kChoice3Inverted:
        return static_cast<uint8_t>(2 - Mks80Step(x, 2));
    case Mks80Conversion::kSwitchInverted:
        return static_cast<uint8_t>(1 - Mks80Step(x, 1));
    case Mks80Conversion::kLfoWave: {
        static constexpr uint8_t kWave[5] = {3, 2, 2, 1, 0};
        return kWave[Mks80Step(x, 4)];
    }
    case Mks80Conversion::kSyncMode: {
        static constexpr uint8_t kSync[3] = {1, 2, 0};
        return kSync[Mks80Step(x, 2)];
    }
    case Mks80Conversion::kSplitKey:
        if (!(x > 0.0)) {
            return 21;
        }
        if (x >= 1.0) {
            return 108;
        }
        return static_cast<uint8_t>(std::trunc(87.0 * x + 21.0 + 0.5));
    case Mks80Conversion::kChoice5:
        return static_cast<uint8_t>(Mks80Step(x, 4));
    case Mks80Conversion::kNone:
    case Mks80Conversion::kRangeCombined:
        break;
    }
    return 0;
}

uint8_t Mks80RangeByte(bool isVco2, double range, double knob, double semi) {
    if (knob >= 0.5) {
        return static_cast<uint8_t>(kRangeByteLow + Mks80Step(semi, kRangeSemitones));
    }
    if (!isVco2) {
        return static_cast<uint8_t>(12 * (Mks80Step(range, 4) + 3)); // 32' .. 2' = 36 .. 84
    }
    const int n = Mks80Step(range, 6); // LOW, 32' .. 2', HI
    if (n == 0) {
        return kVco2LowByte;
    }
    if (n == 6) {
        return kVco2HighByte;
    }
    return static_cast<uint8_t>(12 * (n + 2));
}

void SplitMks80RangeByte(SysExParseResult& result, bool isVco2, bool isLower, uint8_t byte) {
    const int rangeIndex =
        (isVco2 ? kVco2RangeIndex : kVco1RangeIndex) + (isLower ? kMks80LowerToneOffset : 0);
    const int knobIndex =
        (isVco2 ? kVco2RangeKnobIndex : kVco1RangeKnobIndex) + (isLower ? kLowerRangeKnobOffset : 0);
    double range = 0.0;
    double knob = 0.0;
    double semi = 0.0;
    if (isVco2 && byte == kVco2LowByte) {
        // LOW: all zero
    } else if (isVco2 && byte >= kVco2HighByte) {
        range = 1.0;
        semi = 1.0;
    } else {
        const int e = std::clamp(static_cast<int>(byte), kRangeByteLow, kRangeByteHigh) - kRangeByteLow;
        const int q = e / 12;
        range = isVco2 ? (q + 1) / 6.0 : q / 4.0;
        knob = (e % 12 != 0) ? 1.0 : 0.0; // off the footage grid only in semitone mode
        semi = e / static_cast<double>(kRangeSemitones);
    }
    Append(result, rangeIndex, range);
    Append(result, knobIndex, knob);
    Append(result, knobIndex + 1, semi);
}

bool MapMks80Value(SysExParseResult& result, uint8_t level, uint8_t group, int number, uint8_t byte,
                   bool allowGlobal) {
    if (group != kMks80GroupUpper && group != kMks80GroupLower) {
        return false;
    }
    const bool isLower = group == kMks80GroupLower;
    if (level == kMks80LevelTone) {
        if (number < 0 || number >= kMks80ToneRows) {
            return true;
        }
        if (number == kMks80ToneRowVco1Range || number == kMks80ToneRowVco2Range) {
            SplitMks80RangeByte(result, number == kMks80ToneRowVco2Range, isLower, byte);
            return true;
        }
        const Mks80MapRow& row = kMks80ToneParamMap[static_cast<size_t>(number)];
        Append(result, row.paramIndex + (isLower ? kMks80LowerToneOffset : 0),
               Mks80ByteToNormalized(row.conversion, byte));
        return true;
    }
    if (level == kMks80LevelPatch) {
        if (number < 0 || number >= kMks80PatchRows || number == kMks80PatchRowToneNumber) {
            return true;
        }
        const Mks80MapRow& row = kMks80PatchParamMap[static_cast<size_t>(number)];
        int index = row.paramIndex;
        if (isLower && index >= 6 && index <= 16) {
            index += kMks80LowerCommonOffset;
        }
        Append(result, index, Mks80ByteToNormalized(row.conversion, byte));
        return true;
    }
    if (level == kMks80LevelGlobal && allowGlobal) {
        if (number < 0 || number >= kMks80GlobalRows) {
            return true;
        }
        const Mks80MapRow& row = kMks80GlobalParamMap[static_cast<size_t>(number)];
        Append(result, row.paramIndex, Mks80ByteToNormalized(row.conversion, byte));
        return true;
    }
    return false;
}

int Mks80ToneBIndex(int upperIndex) {
    if (upperIndex >= 189 && upperIndex <= 192) {
        return upperIndex + kLowerRangeKnobOffset;
    }
    if (upperIndex >= 181 && upperIndex <= 182) {
        return upperIndex + 2; // Upper LFO sync and division -> Lower LFO's
    }
    return upperIndex + kMks80LowerToneOffset;
}

double Mks80ParamGetter(int paramIndex, const void* context) {
    if (context == nullptr) {
        return 0.0;
    }
    return static_cast<const Mks80ParamSource*>(context)->NormalizedValue(paramIndex);
}

double Mks80ToneBGetter(int paramIndex, const void* context) {
    return Mks80ParamGetter(Mks80ToneBIndex(paramIndex), context);
}

} // namespace hlv
