// MKS-80 parameter maps: which plug-in parameter (index 0..395) each MKS-80 parameter number
// drives, and the conversions between normalized values 0..1 and the unit's 7-bit data bytes.
#pragma once

#include <array>
#include <cstdint>

namespace hlv {

// Parameter levels of the IPR/APR frames (byte 5).
inline constexpr uint8_t kMks80LevelTone = 0x20;
inline constexpr uint8_t kMks80LevelPatch = 0x30;
inline constexpr uint8_t kMks80LevelGlobal = 0x40; // five master settings, IPR only

// Groups (byte 6): 1 addresses the Upper tone and common settings, 2 the Lower ones.
inline constexpr uint8_t kMks80GroupUpper = 1;
inline constexpr uint8_t kMks80GroupLower = 2;

inline constexpr int kMks80ToneRows = 48;
inline constexpr int kMks80PatchRows = 15;
inline constexpr int kMks80GlobalRows = 5;
inline constexpr int kMks80PatchRowToneNumber = 3; // the half's tone number, ignored on receipt
// Tone numbers a patch APR names for its half: the current patch keeps its Upper tone in
// memory slot 0 and its Lower tone in slot 1, the layout of the current-patch file.
inline constexpr uint8_t kMks80UpperToneNumber = 0;
inline constexpr uint8_t kMks80LowerToneNumber = 1;
inline constexpr int kMks80ToneRowVco1Range = 15;
inline constexpr int kMks80ToneRowVco2Range = 19;

// Offsets from an Upper index to its Lower twin.
inline constexpr int kMks80LowerToneOffset = 49;    // 17..65 -> 66..114
inline constexpr int kMks80LowerCommonOffset = 164; // 6..16 -> 170..180

// Range parameters carried together in one tone byte (rows 15 and 19).
inline constexpr int kVco1RangeIndex = 21;
inline constexpr int kVco2RangeIndex = 24;
inline constexpr int kVco1RangeKnobIndex = 189; // semitone choice follows at +1
inline constexpr int kVco2RangeKnobIndex = 191;
inline constexpr int kLowerRangeKnobOffset = 4; // 189..192 -> 193..196

// How a unit byte b and a normalized value x convert. Each normalized-to-byte conversion
// first quantizes x to a step n of k steps (see Mks80Step).
enum class Mks80Conversion : uint8_t {
    kNone,            // no counterpart
    kLevel100,        // b = 0..100, x = b / 100
    kChoice4Inverted, // 4 items, b = 3 - item
    kChoice3Inverted, // 3 items, b = 2 - item
    kSwitchInverted,  // 2 items, b = 1 - item
    kLfoWave,         // 5 plug-in waves onto the unit's 4 (both saws send the unit's saw)
    kSyncMode,        // Off, 1->2, 2->1 as bytes 1, 2, 0
    kSplitKey,        // MIDI note 21..108
    kChoice5,         // 5 items, b = item
    kRangeCombined,   // range, knob and semitone of one VCO (Mks80RangeByte)
};

struct Mks80MapRow {
    int32_t paramIndex; // Upper-layout plug-in index, -1 = no counterpart
    Mks80Conversion conversion;
};

// Row position = MKS-80 tone parameter number (level 0x20). Lower tone: index + 49.
inline constexpr std::array<Mks80MapRow, kMks80ToneRows> kMks80ToneParamMap{{
    {50, Mks80Conversion::kLevel100},        {52, Mks80Conversion::kLevel100},
    {51, Mks80Conversion::kLfoWave},         {53, Mks80Conversion::kLevel100},
    {54, Mks80Conversion::kLevel100},        {55, Mks80Conversion::kLevel100},
    {56, Mks80Conversion::kLevel100},        {57, Mks80Conversion::kChoice3Inverted},
    {58, Mks80Conversion::kSwitchInverted},  {18, Mks80Conversion::kLevel100},
    {19, Mks80Conversion::kChoice3Inverted}, {59, Mks80Conversion::kLevel100},
    {60, Mks80Conversion::kLevel100},        {61, Mks80Conversion::kSwitchInverted},
    {20, Mks80Conversion::kChoice3Inverted}, {21, Mks80Conversion::kRangeCombined},
    {22, Mks80Conversion::kChoice4Inverted}, {62, Mks80Conversion::kSyncMode},
    {23, Mks80Conversion::kChoice3Inverted}, {24, Mks80Conversion::kRangeCombined},
    {26, Mks80Conversion::kLevel100},        {25, Mks80Conversion::kChoice4Inverted},
    {27, Mks80Conversion::kLevel100},        {28, Mks80Conversion::kLevel100},
    {29, Mks80Conversion::kLevel100},        {30, Mks80Conversion::kLevel100},
    {31, Mks80Conversion::kSwitchInverted},  {32, Mks80Conversion::kSwitchInverted},
    {33, Mks80Conversion::kLevel100},        {34, Mks80Conversion::kLevel100},
    {35, Mks80Conversion::kLevel100},        {36, Mks80Conversion::kLevel100},
    {37, Mks80Conversion::kLevel100},        {63, Mks80Conversion::kLevel100},
    {64, Mks80Conversion::kLevel100},        {65, Mks80Conversion::kSwitchInverted},
    {43, Mks80Conversion::kSwitchInverted},  {38, Mks80Conversion::kLevel100},
    {39, Mks80Conversion::kLevel100},        {40, Mks80Conversion::kLevel100},
    {41, Mks80Conversion::kLevel100},        {42, Mks80Conversion::kLevel100},
    {49, Mks80Conversion::kSwitchInverted},  {44, Mks80Conversion::kLevel100},
    {45, Mks80Conversion::kLevel100},        {46, Mks80Conversion::kLevel100},
    {47, Mks80Conversion::kLevel100},        {48, Mks80Conversion::kLevel100},
}};

// Row position = MKS-80 patch parameter number (level 0x30). Group 2 moves 6..16 by +164;
// rows 0..2 (key mode, split point, balance) are shared by both groups.
inline constexpr std::array<Mks80MapRow, kMks80PatchRows> kMks80PatchParamMap{{
    {3, Mks80Conversion::kChoice4Inverted},
    {4, Mks80Conversion::kSplitKey},
    {5, Mks80Conversion::kLevel100},
    {-1, Mks80Conversion::kNone}, // tone number, written by the builder
    {6, Mks80Conversion::kChoice5},
    {7, Mks80Conversion::kChoice5},
    {8, Mks80Conversion::kLevel100},
    {9, Mks80Conversion::kChoice3Inverted},
    {10, Mks80Conversion::kLevel100},
    {11, Mks80Conversion::kLevel100},
    {12, Mks80Conversion::kChoice3Inverted},
    {13, Mks80Conversion::kChoice3Inverted},
    {14, Mks80Conversion::kLevel100},
    {16, Mks80Conversion::kSwitchInverted},
    {15, Mks80Conversion::kLevel100},
}};

// Row position = MKS-80 global parameter number (level 0x40): Tune, Dynamics Sens, Master,
// Patch Volume, Stereo. The group byte is ignored.
inline constexpr std::array<Mks80MapRow, kMks80GlobalRows> kMks80GlobalParamMap{{
    {1, Mks80Conversion::kLevel100},
    {2, Mks80Conversion::kLevel100},
    {0, Mks80Conversion::kLevel100},
    {168, Mks80Conversion::kLevel100},
    {169, Mks80Conversion::kLevel100},
}};

// Step n of k for a normalized x: 0 at or below 0 (and for NaN), k at or above 1, otherwise
// trunc(k x + 0.5).
int Mks80Step(double x, int k);

double Mks80ByteToNormalized(Mks80Conversion conversion, uint8_t byte);
uint8_t Mks80NormalizedToByte(Mks80Conversion conversion, double x);

// One decoded change; a result holds at most 64. A fresh result: not ok, count 0, no error,
// every entry {-1, 0}.
struct SysExParseEntry {
    int paramIndex = -1;
    double value = 0.0; // normalized 0..1
};

struct SysExParseResult {
    static constexpr int kMaxEntries = 64;
    bool ok = false;
    int count = 0;
    const char* error = nullptr; // static text, null when none
    std::array<SysExParseEntry, kMaxEntries> entries{};
};

// The combined range byte of one VCO from its normalized range, knob switch and semitone.
uint8_t Mks80RangeByte(bool isVco2, double range, double knob, double semi);

// Appends range, knob and semitone entries decoded from a combined range byte.
void SplitMks80RangeByte(SysExParseResult& result, bool isVco2, bool isLower, uint8_t byte);

// Decodes one (parameter number, byte) of a level and group into result. False only for a
// group other than 1/2 or an unhandled level (0x40 counts only with allowGlobal).
bool MapMks80Value(SysExParseResult& result, uint8_t level, uint8_t group, int number, uint8_t byte,
                   bool allowGlobal);

// Value getter: the current normalized value of a plug-in parameter.
using Mks80ValueGetter = double (*)(int paramIndex, const void* context);

// What the two getters below read: the owner's normalized parameter values. The plug-in
// object implements it; tests use a plain array.
class Mks80ParamSource {
  public:
    virtual ~Mks80ParamSource() = default;
    virtual double NormalizedValue(int paramIndex) const = 0;
};

// The Lower-tone twin of an Upper-layout index: +4 for 189..192, +2 for 181..182, else +49.
int Mks80ToneBIndex(int upperIndex);

// Getters whose context is a const Mks80ParamSource*: the index as given, or its Lower twin.
double Mks80ParamGetter(int paramIndex, const void* context);
double Mks80ToneBGetter(int paramIndex, const void* context);

} // namespace hlv
