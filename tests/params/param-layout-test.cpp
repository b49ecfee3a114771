// The declared parameters: names, groups, kinds, ranges, defaults, steps, unit labels and
// kinds, automation flags and choice texts across every block of the layout.
#include "params/param-declarations.h"
#include "tests/params/declared-params.h"

#include <gtest/gtest.h>

#include <set>
#include <typeinfo>
#include <vector>

#include "params/param-layout.h"
#include "params/param-table.h"
#include "params/tone-params.h"

namespace hlv {
namespace {

// Shorthand for the shared declared parameter at an index; the list is built once and read by
// every test here.
const IParam& P(int index) {
    return test::DeclaredParams()[static_cast<std::size_t>(index)];
}

enum Kind { kNum, kChoice };
constexpr bool kAuto = true;
constexpr bool kFixed = false;

// One expected declaration. The rows give unitKind 0 for choice parameters, but only numeric rows
// have their unit kind checked.
struct Row {
    int index;
    const char* name;
    const char* group;
    Kind kind;
    double min;
    double max;
    double def;
    double step;
    const char* label;
    int unitKind; // numbers only
    int displayKind;
    bool automatable;
};

TEST(ParamLayout, DeclaresEveryBlockAsLaidOut) {
    // Indices follow the layout. 0..16 hold master, patch and common settings; 17..65 the upper
    // tone (17 + offset); 66..114 the lower tone; 115..116 settings; 117..161 five effect slots,
    // each a type plus eight knobs (slot s starts at 117 + 9s, so the fifth at 153); 162..167
    // chain lock and bypasses; 168..197 patch volume, stereo, lower common settings, LFO sync, VCO
    // range and the master bypass; 198..395 the CC map.
    const Row rows[] = {
        // Master and patch settings.
        {0, "Master", "", kNum, -30, 0, -12, 0.5, "dB", 4, 0, kAuto},
        {1, "Tune", "Master", kNum, -100, 100, 0, 0.1, "cents", 21, 0, kAuto},
        {2, "Dynamics Sens", "Master", kNum, 0, 1, 1, 0.001, "", 21, 0, kAuto},
        {3, "Key Mode", "Patch", kChoice, 0, 3, 0, 1, "", 0, 0, kAuto},
        {4, "Split Point", "Patch", kNum, 21, 108, 60, 1, "note", 21, 0, kAuto},
        {5, "Balance", "Patch", kNum, 0, 1, 0.5, 0.001, "", 21, 0, kAuto},
        {168, "Patch Volume", "", kNum, -12, 12, 0, 0.5, "dB", 4, 0, kAuto},
        {169, "Stereo", "Patch", kChoice, 0, 1, 0, 1, "", 0, 0, kAuto},
        // Upper and Lower common settings.
        {6, "Octave Shift", "Patch", kChoice, 0, 4, 2, 1, "", 0, 0, kAuto},
        {7, "Assign Mode", "Patch", kChoice, 0, 4, 3, 1, "", 0, 0, kAuto},
        {10, "Portamento", "Patch", kNum, 0, 2645, 0, 0.1, "ms", 21, 0, kAuto},
        {11, "Bend Range", "Patch", kNum, 0, 12.5, 2, 0.1, "st", 21, 0, kAuto},
        {15, "LFO2 Rate", "Patch", kNum, 0.016, 16, 1, 0.001, "Hz", 12, 1, kAuto},
        {16, "AT Mode", "Patch", kChoice, 0, 1, 0, 1, "", 0, 0, kAuto},
        {170, "Lower Octave Shift", "Patch", kChoice, 0, 4, 2, 1, "", 0, 0, kAuto},
        {174, "Lower Portamento", "Patch", kNum, 0, 2645, 0, 0.1, "ms", 21, 0, kAuto},
        {179, "Lower LFO2 Rate", "Patch", kNum, 0.016, 16, 1, 0.001, "Hz", 12, 1, kAuto},
        {180, "Lower AT Mode", "Patch", kChoice, 0, 1, 0, 1, "", 0, 0, kAuto},
        // Upper tone (17 + offset).
        {17, "Upper Reserved", "Upper Reserved", kChoice, 0, 1, 0, 1, "", 0, 0, kFixed},
        {18, "Upper VCO Key Follow", "Upper Key Follow", kNum, 0, 1, 1, 0.001, "", 21, 0, kAuto},
        {24, "Upper VCO2 Range", "Upper VCO2", kChoice, 0, 6, 3, 1, "", 0, 0, kAuto},
        {26, "Upper VCO2 Fine", "Upper VCO2", kNum, -50, 50, 0, 0.1, "cents", 21, 0, kAuto},
        {28, "Upper HPF Cutoff", "Upper HPF", kNum, 20, 1550, 30, 0.01, "Hz", 12, 1, kAuto},
        {29, "Upper VCF Cutoff", "Upper VCF", kNum, 5, 30000, 4000, 0.01, "Hz", 12, 1, kAuto},
        {33, "Upper VCF Env Amount", "Upper VCF", kNum, 0, 9.1168, 0, 0.001, "oct", 21, 0, kAuto},
        {38, "Upper ENV1 Attack", "Upper ENV1", kNum, 2, 20352.1, 10, 0.1, "ms", 21, 6, kAuto},
        {40, "Upper ENV1 Sustain", "Upper ENV1", kNum, 0, 1, 0.7, 0.001, "", 21, 0, kAuto},
        {45, "Upper ENV2 Decay", "Upper ENV2", kNum, 0.1, 20000, 200, 0.1, "ms", 21, 6, kAuto},
        {50, "Upper LFO Rate", "Upper LFO", kNum, 0.02, 65.11, 5, 0.01, "Hz", 21, 1, kAuto},
        {55, "Upper Pulse Width", "Upper PWM", kNum, 0, 50, 50, 0.1, "%", 21, 0, kAuto},
        {57, "Upper PWM Source", "Upper PWM", kChoice, 0, 2, 1, 1, "", 0, 0, kAuto},
        {62, "Upper VCO Sync", "Upper Sync", kChoice, 0, 2, 0, 1, "", 0, 0, kAuto},
        {63, "Upper Dynamics Time", "Upper Dynamics", kNum, 0, 1, 0, 0.001, "", 21, 0, kAuto},
        {65, "Upper ENV Reset", "Upper Dynamics", kChoice, 0, 1, 0, 1, "", 0, 0, kAuto},
        // Lower tone (66 + offset).
        {66, "Lower Reserved", "Lower Reserved", kChoice, 0, 1, 0, 1, "", 0, 0, kFixed},
        {78, "Lower VCF Cutoff", "Lower VCF", kNum, 5, 30000, 4000, 0.01, "Hz", 12, 1, kAuto},
        {87, "Lower ENV1 Attack", "Lower ENV1", kNum, 2, 20352.1, 10, 0.1, "ms", 21, 6, kAuto},
        {96, "Lower ENV2 Release", "Lower ENV2", kNum, 0.1, 20000, 300, 0.1, "ms", 21, 6, kAuto},
        {114, "Lower ENV Reset", "Lower Dynamics", kChoice, 0, 1, 0, 1, "", 0, 0, kAuto},
        // Settings and effect slots.
        {115, "Oversampling", "Settings", kChoice, 0, 2, 0, 1, "", 0, 0, kAuto},
        {116, "Polyphony", "Settings", kChoice, 0, 4, 0, 1, "", 0, 0, kAuto},
        {117, "FX 1 Type", "Effects", kChoice, 0, 15, 0, 1, "", 0, 0, kAuto},
        {118, "FX 1 P1", "Effects", kNum, 0, 1, 0, 0.001, "", 21, 0, kAuto},
        {125, "FX 1 P8", "Effects", kNum, 0, 1, 0, 0.001, "", 21, 0, kAuto},
        {153, "FX 5 Type", "Effects", kChoice, 0, 15, 0, 1, "", 0, 0, kAuto},
        {161, "FX 5 P8", "Effects", kNum, 0, 1, 0, 0.001, "", 21, 0, kAuto},
        {162, "FX Chain Lock", "Settings", kChoice, 0, 1, 0, 1, "", 0, 0, kAuto},
        {163, "FX 1 Bypass", "Settings", kChoice, 0, 1, 0, 1, "", 0, 0, kAuto},
        {167, "FX 5 Bypass", "Settings", kChoice, 0, 1, 0, 1, "", 0, 0, kAuto},
        {197, "FX Master Bypass", "Settings", kChoice, 0, 1, 0, 1, "", 0, 0, kAuto},
        // LFO sync and VCO range.
        {181, "Upper LFO Sync", "Upper LFO", kChoice, 0, 1, 0, 1, "", 0, 0, kAuto},
        {182, "Upper LFO Sync Div", "Upper LFO", kChoice, 0, 21, 8, 1, "", 0, 0, kAuto},
        {185, "LFO2 Sync", "Patch", kChoice, 0, 1, 0, 1, "", 0, 0, kAuto},
        {188, "Lower LFO2 Sync Div", "Patch", kChoice, 0, 21, 8, 1, "", 0, 0, kAuto},
        {189, "Upper VCO1 Range Knob", "Upper VCO1", kChoice, 0, 1, 0, 1, "", 0, 0, kAuto},
        {192, "Upper VCO2 Range Semi", "Upper VCO2", kChoice, 0, 48, 24, 1, "", 0, 0, kAuto},
        {196, "Lower VCO2 Range Semi", "Lower VCO2", kChoice, 0, 48, 24, 1, "", 0, 0, kAuto},
        // CC map.
        {198, "CC Map: Master", "MIDI Learn", kNum, -1, 127, -1, 1, "", 21, 0, kFixed},
        {215, "CC Map: Upper Reserved", "MIDI Learn", kNum, -1, 127, -1, 1, "", 21, 0, kFixed},
        {276, "CC Map: Lower VCF Cutoff", "MIDI Learn", kNum, -1, 127, -1, 1, "", 21, 0, kFixed},
        {395, "CC Map: FX Master Bypass", "MIDI Learn", kNum, -1, 127, -1, 1, "", 21, 0, kFixed},
    };
    for (const Row& r : rows) {
        const IParam& p = P(r.index);
        // SCOPED_TRACE adds the index to every failure in this row, so the many expectations below
        // need no message of their own.
        SCOPED_TRACE(testing::Message() << "index " << r.index);
        EXPECT_EQ(p.Name(), r.name);
        EXPECT_EQ(p.Group(), r.group);
        EXPECT_EQ(p.GetKind(), r.kind == kChoice ? IParam::Kind::kChoice : IParam::Kind::kNumber);
        EXPECT_EQ(p.Min(), r.min);
        EXPECT_EQ(p.Max(), r.max);
        EXPECT_EQ(p.DefaultValue(), r.def);
        EXPECT_EQ(p.Step(), r.step);
        EXPECT_EQ(p.Label(), r.label);
        if (r.kind == kNum) {
            EXPECT_EQ(p.UnitKind(), r.unitKind);
        }
        EXPECT_EQ(p.DisplayKind(), r.displayKind);
        EXPECT_EQ(p.CanAutomate(), r.automatable);
    }
}

// Collects every non-automatable index across all kNumParams, so a new fixed parameter anywhere in
// the layout fails the comparison.
TEST(ParamLayout, OnlyTheReservedToneParametersAndTheCcMapAreNotAutomatable) {
    std::set<int> fixed;
    for (int i = 0; i < kNumParams; ++i) {
        if (!P(i).CanAutomate()) {
            fixed.insert(i);
        }
    }
    // 17 and 66 are the Upper Reserved and Lower Reserved tone parameters.
    std::set<int> expected = {17, 66};
    // CC map entry 198 + i belongs to parameter i, so the entries run up to 395 for parameter 197.
    // For example, 276 belongs to Lower VCF Cutoff at 78.
    for (int i = 198; i <= 395; ++i) {
        expected.insert(i);
    }
    EXPECT_EQ(fixed, expected);
}

TEST(ParamLayout, NamesFitThirtyTwoCharactersAndAreUnique) {
    std::set<std::string> names;
    std::vector<std::string> longest;
    for (int i = 0; i < kNumParams; ++i) {
        const std::string& name = P(i).Name();
        EXPECT_FALSE(name.empty()) << i;
        // Names may use all 32 characters, while groups and labels must stay below 32.
        EXPECT_LE(name.size(), 32u) << name;
        EXPECT_LT(P(i).Group().size(), 32u) << i;
        EXPECT_LT(P(i).Label().size(), 32u) << i;
        // Names exactly 32 characters long are collected in index order, so the expected list also
        // pins their order.
        if (name.size() == 32) {
            longest.push_back(name);
        }
        names.insert(name);
    }
    // The set drops duplicates, so a size equal to kNumParams means every name is unique.
    EXPECT_EQ(names.size(), static_cast<std::size_t>(kNumParams));
    const std::vector<std::string> expected = {
        "CC Map: Upper VCO Key Follow Sel", "CC Map: Upper Cross Mod Polarity",
        "CC Map: Lower VCO Key Follow Sel", "CC Map: Lower Cross Mod Polarity"};
    EXPECT_EQ(longest, expected);
}

TEST(ParamLayout, LowerToneTwinsDifferOnlyInTheirPartName) {
    // Compares Upper at kUpperToneBase + k with Lower at kLowerToneBase + k for every tone offset
    // k.
    for (int k = 0; k < kToneParamCount; ++k) {
        const IParam& upper = P(kUpperToneBase + k);
        const IParam& lower = P(kLowerToneBase + k);
        SCOPED_TRACE(upper.Name());
        // rfind with a start of 0 is a prefix test. The assertion guards substr(6), which drops
        // the six characters of "Upper ".
        ASSERT_EQ(upper.Name().rfind("Upper ", 0), 0u);
        EXPECT_EQ(lower.Name(), "Lower " + upper.Name().substr(6));
        EXPECT_EQ(lower.Group(), "Lower " + upper.Group().substr(6));
        EXPECT_EQ(lower.Min(), upper.Min());
        EXPECT_EQ(lower.Max(), upper.Max());
        EXPECT_EQ(lower.DefaultValue(), upper.DefaultValue());
        EXPECT_EQ(lower.Step(), upper.Step());
        EXPECT_EQ(lower.Label(), upper.Label());
        EXPECT_EQ(lower.DisplayKind(), upper.DisplayKind());
        EXPECT_EQ(lower.NumChoices(), upper.NumChoices());
        for (int t = 0; t < upper.NumChoices(); ++t) {
            EXPECT_EQ(lower.ValueText(t), upper.ValueText(t));
        }
        // Sampling both ends and two inner points checks that the curves agree, not just the
        // ranges.
        for (double n : {0.0, 0.3, 0.77, 1.0}) {
            EXPECT_EQ(lower.ValueFromNormalized(n), upper.ValueFromNormalized(n));
        }
    }
}

struct TextCase {
    int index;
    int value;
    const char* text;
};

TEST(ParamLayout, ChoiceTextsAndDefaultsAsListed) {
    // 135 and 144 are the FX 3 and FX 4 Type selectors (117 + 2 × 9 and 117 + 3 × 9), where
    // choices 13..15 read (reserved). 111 is Lower VCO Sync (66 + 45, the twin of 62), where
    // choice 2 reads 2->1. 190 runs from 32'C at 0 to 8'C at 24.
    const TextCase cases[] = {
        {116, 0, "8"},           {116, 4, "24"},          {115, 0, "Off"},
        {115, 2, "4x"},          {117, 12, "Arpeggiator"}, {135, 13, "(reserved)"},
        {153, 15, "(reserved)"}, {144, 11, "Pitch Chorus"}, {6, 2, "Norm"},
        {173, 0, "MIDI"},        {182, 0, "8/1"},         {182, 8, "1/4"},
        {188, 21, "1/64T"},      {186, 7, "1/2T"},        {190, 0, "32'C"},
        {190, 24, "8'C"},        {194, 48, "2'C"},        {196, 13, "16'C#"},
        {17, 1, "Reserved"},     {19, 2, "VCO-2"},        {24, 6, "HI"},
        {25, 3, "Noise"},        {43, 0, "On"},           {43, 1, "Off"},
        {51, 4, "Random"},       {62, 1, "1->2"},         {111, 2, "2->1"},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(P(c.index).ValueText(c.value), c.text) << "index " << c.index;
    }
    // Effect types have 16 choices (0..15), the VCO range semitone selector 49 (0..48), and the
    // sync divisions 22 (0..21, from 8/1 to 1/64T).
    EXPECT_EQ(P(117).NumChoices(), 16);
    EXPECT_EQ(P(190).NumChoices(), 49);
    EXPECT_EQ(P(184).NumChoices(), 22);
}

TEST(ParamLayout, TonesStartAtTheirVoicingDefaults) {
    for (int base : {kUpperToneBase, kLowerToneBase}) {
        // value reads a tone parameter's plain value at the given offset. text turns a choice
        // parameter's plain value into its index and reads that choice's text.
        const auto value = [base](ToneParamOffset o) {
            return P(ToneParamIndex(base, o)).Value();
        };
        const auto text = [base](ToneParamOffset o) {
            const IParam& p = P(ToneParamIndex(base, o));
            return p.ValueText(static_cast<int>(p.Value()));
        };
        // Both tones go through the same expectations, so any difference between the upper and
        // lower defaults fails here.
        EXPECT_EQ(text(ToneParamOffset::VCO1Range), "8'");
        EXPECT_EQ(text(ToneParamOffset::VCO2Range), "8'");
        EXPECT_EQ(text(ToneParamOffset::VCO1Wave), "Sawtooth");
        EXPECT_EQ(text(ToneParamOffset::VCO2Wave), "Sawtooth");
        EXPECT_EQ(value(ToneParamOffset::VCFCutoff), 4000.0);
        EXPECT_EQ(value(ToneParamOffset::VCFResonance), 0.1);
        EXPECT_EQ(value(ToneParamOffset::Env2Attack), 10.0);
        EXPECT_EQ(value(ToneParamOffset::Env1Decay), 200.0);
        EXPECT_EQ(value(ToneParamOffset::Env2Sustain), 0.7);
        EXPECT_EQ(value(ToneParamOffset::Env1Release), 300.0);
        EXPECT_EQ(value(ToneParamOffset::PulseWidth), 50.0);
        EXPECT_EQ(text(ToneParamOffset::LFO1Wave), "Triangle");
        EXPECT_EQ(value(ToneParamOffset::LFO1Rate), 5.0);
        EXPECT_EQ(value(ToneParamOffset::LFO1Delay), 0.0);
    }
}

TEST(ParamLayout, DeclaringNeedsRoomForAllParameters) {
    // One entry short of kNumParams, DeclareParameters refuses and leaves the first entry unnamed
    // rather than filling what fits.
    std::vector<IParam> tooFew(kNumParams - 1);
    EXPECT_FALSE(DeclareParameters(tooFew));
    EXPECT_TRUE(tooFew.front().Name().empty());
}

// The tone setters take n-based values (Dynamics Time, VCF Env Amount) as the normalized value
// worked back from the plain value, NormalizedFromValue(Value()), not the one a change carried:
// a state restore sets plain values, and on a curve with flat segments the two differ (a knob
// at 1.0 gives 0.95), so only the value worked back sounds alike live and restored.
TEST(ParamLayout, FlatSegmentsWorkThePlainValueBackToAnotherNormalizedValue) {
    // Uses a fresh list, because the shared one is const and these checks set values.
    std::vector<IParam> params(kNumParams);
    ASSERT_TRUE(DeclareParameters(params));
    IParam& dynamicsTime = params[ToneParamIndex(kUpperToneBase, ToneParamOffset::DynamicsTime)];
    // SetNormalized keeps the normalized value as given, while the plain value follows the curve.
    // Here 1.0 gives plain 1.0, which works back to 0.95, the start of the flat top.
    dynamicsTime.SetNormalized(1.0);
    EXPECT_EQ(dynamicsTime.Value(), 1.0);
    EXPECT_EQ(dynamicsTime.NormalizedFromValue(dynamicsTime.Value()), 0.95);
    EXPECT_EQ(dynamicsTime.GetNormalized(), 1.0);
    dynamicsTime.SetNormalized(0.03); // inside the flat start
    // Any n in the flat start gives plain 0, yet GetNormalized still returns 0.03.
    EXPECT_EQ(dynamicsTime.Value(), 0.0);
    EXPECT_EQ(dynamicsTime.GetNormalized(), 0.03);

    IParam& envAmount = params[ToneParamIndex(kLowerToneBase, ToneParamOffset::VCFEnvAmount)];
    envAmount.SetNormalized(0.97); // the curve is flat at the top from 0.95
    EXPECT_EQ(envAmount.Value(), 9.1168);
    // Here the plain top works back to 1.0, the other end of its flat segment from Dynamics Time's
    // 0.95.
    EXPECT_EQ(envAmount.NormalizedFromValue(envAmount.Value()), 1.0);
    EXPECT_EQ(envAmount.GetNormalized(), 0.97);
}

// The host shows ENV2 Sustain through the display curve (0.356732 at the centre); the
// engine's own sustain table, applied by the tone setter, gives 0.3125 there.
TEST(ParamLayout, Env2SustainDisplaysTheSharedSustainCurve) {
    const int index = ToneParamIndex(kUpperToneBase, ToneParamOffset::Env2Sustain);
    // ParamSpecToPlain gives the same 0.356732 as the declared parameter, so the spec table and
    // the declaration agree at the centre.
    EXPECT_DOUBLE_EQ(P(index).ValueFromNormalized(0.5), 0.356732);
    EXPECT_DOUBLE_EQ(ParamSpecToPlain(index, 0.5), 0.356732);
    // typeid on the returned references compares dynamic types, so ENV2 Sustain must use the same
    // kind of shape object as ENV1 Sustain.
    const auto& shape = P(index).GetShape();
    const auto& sustainShape = P(ToneParamIndex(kUpperToneBase, ToneParamOffset::Env1Sustain)).GetShape();
    EXPECT_EQ(typeid(shape), typeid(sustainShape));
}

} // namespace
} // namespace hlv
