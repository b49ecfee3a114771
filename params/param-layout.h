// The parameter index layout: 396 parameters, 0..197 the sound, patch and effect settings and
// 198..395 the MIDI CC learnt for each of them. Indices are shared by hosts, the state chunk,
// the page, patch documents and the MKS-80 maps, so they never move.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace hlv {

class IParam;

inline constexpr int kNumParams = 396;
inline constexpr int kNumSoundParams = 198;

inline constexpr int kUpperCommonBase = 6;   // 6..16
inline constexpr int kLowerCommonBase = 170; // 170..180, same order
inline constexpr int kCommonParamCount = 11;
inline constexpr int kUpperToneBase = 17;    // 17..65
inline constexpr int kLowerToneBase = 66;    // 66..114
inline constexpr int kToneParamCount = 49;
inline constexpr int kNumFxSlots = 5;
inline constexpr int kFxSlotBase = 117;      // slot s (0..4): type at 117 + 9 s, P1..P8 after
inline constexpr int kFxSlotStride = 9;
inline constexpr int kFxSlotParamCount = 8;
inline constexpr int kFxBypassBase = 163;    // 163..167
inline constexpr int kCcMapBase = 198;       // 198 + i: CC learnt for parameter i
inline constexpr int kNumFxTypeTexts = 16;   // 0 Off, 1..11 effects, 12 arpeggiator, 13..15
inline constexpr int kNumSyncDivisions = 22;
inline constexpr int kNumRangeSemitones = 49;

// Named indices of the parameters outside the tone blocks and effect-slot knobs.
enum class ParamId : int {
    MasterVolume = 0,
    MasterTune = 1,
    MasterDynamicsSens = 2,
    KeyMode = 3,
    SplitPoint = 4,
    Balance = 5,
    OctaveShift = 6,
    AssignMode = 7,
    UnisonDetune = 8,
    HoldMode = 9,
    PortamentoTime = 10,
    BendRange = 11,
    VCO1BendMode = 12,
    VCO2BendMode = 13,
    AftertouchSensitivity = 14,
    LFO2Rate = 15,
    LFO2Mode = 16,
    GlobalOversampling = 115,
    GlobalPolyphony = 116,
    Slot1Type = 117,
    Slot2Type = 126,
    Slot3Type = 135,
    Slot4Type = 144,
    Slot5Type = 153,
    EffectChainLock = 162,
    Slot1Bypass = 163,
    Slot2Bypass = 164,
    Slot3Bypass = 165,
    Slot4Bypass = 166,
    Slot5Bypass = 167,
    PatchVolume = 168,
    StereoMode = 169,
    LowerOctaveShift = 170,
    LowerAssignMode = 171,
    LowerUnisonDetune = 172,
    LowerHoldMode = 173,
    LowerPortamentoTime = 174,
    LowerBendRange = 175,
    LowerVCO1BendMode = 176,
    LowerVCO2BendMode = 177,
    LowerAftertouchSensitivity = 178,
    LowerLFO2Rate = 179,
    LowerLFO2Mode = 180,
    LFO1SyncOn = 181,
    LFO1SyncDiv = 182,
    LowerLFO1SyncOn = 183,
    LowerLFO1SyncDiv = 184,
    LFO2SyncOn = 185,
    LFO2SyncDiv = 186,
    LowerLFO2SyncOn = 187,
    LowerLFO2SyncDiv = 188,
    VCO1RangeKnob = 189,
    VCO1RangeSemi = 190,
    VCO2RangeKnob = 191,
    VCO2RangeSemi = 192,
    LowerVCO1RangeKnob = 193,
    LowerVCO1RangeSemi = 194,
    LowerVCO2RangeKnob = 195,
    LowerVCO2RangeSemi = 196,
    EffectsMasterBypass = 197,
};

constexpr int Index(ParamId id) {
    return static_cast<int>(id);
}
// Type index of slot 0..4, and its knob k (0..7, shown as P1..P8).
constexpr int FxSlotTypeIndex(int slot) {
    return kFxSlotBase + kFxSlotStride * slot;
}
constexpr int FxSlotParamIndex(int slot, int k) {
    return FxSlotTypeIndex(slot) + 1 + k;
}

// What the effect variant's sound depends on: Master, the five slots' types and knobs, their
// bypasses, Patch Volume and FX Master Bypass. Everything else it keeps in its state and page
// only (an instrument's state restores into it whole) and never renders.
constexpr bool EffectVariantUsesParam(int index) {
    return index == Index(ParamId::MasterVolume) || index == Index(ParamId::PatchVolume) ||
           index == Index(ParamId::EffectsMasterBypass) ||
           (index >= kFxSlotBase && index < kFxSlotBase + kNumFxSlots * kFxSlotStride) ||
           (index >= kFxBypassBase && index < kFxBypassBase + kNumFxSlots);
}

inline constexpr std::array<std::string_view, kNumFxTypeTexts> kFxTypeTexts = {
    "Off",        "Synth Chorus", "Studio Chorus", "Digital Chorus", "Delay",      "Phaser",
    "Flanger",    "EQ",           "Compressor",    "Distortion",     "Reverb",     "Pitch Chorus",
    "Arpeggiator", "(reserved)",  "(reserved)",    "(reserved)",
};

inline constexpr std::array<std::string_view, kNumSyncDivisions> kSyncDivisionTexts = {
    "8/1",  "4/1",  "2/1",   "1/1",  "1/2.", "1/2",  "1/4.",  "1/2T", "1/4",   "1/8.", "1/4T",
    "1/8",  "1/16.", "1/8T", "1/16", "1/32.", "1/16T", "1/32", "1/64.", "1/32T", "1/64", "1/64T",
};

// "32'C" .. "2'C": the footage of k / 12 followed by the note name of k mod 12.
std::string RangeSemiText(int k);

// a, one blank, b.
std::string JoinWithSpace(std::string_view a, std::string_view b);

} // namespace hlv
