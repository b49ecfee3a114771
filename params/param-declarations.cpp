// Declarations of the parameters outside the tone blocks, the CC-map block and the whole
// set in the order the plug-in object declares them.
#include "params/param-declarations.h"


#include "params/param-layout.h"
#include "params/param-shapes.h"
#include "params/param-table.h"
#include "params/tone-params.h"

namespace hlv {

namespace {

// Returns null for an index outside the span, so every Declare function below skips such an index
// instead of writing past the end.
IParam* At(std::span<IParam> params, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= params.size()) {
        return nullptr;
    }
    return &params[static_cast<std::size_t>(index)];
}

// Default, min and max come from the spec table entry of the same index, so that table must
// already be built; DeclareParameters builds it before declaring anything.
void DeclareNumber(std::span<IParam> params, int index, const std::string& name, double step,
                   const std::string& unitLabel, int flags, const std::string& group,
                   const IParam::Shape& shape, int unitKind) {
    if (IParam* param = At(params, index)) {
        const ParamSpec& spec = ParamSpecFor(index);
        param->DefineNumber(name, spec.defaultValue, spec.min, spec.max, step, unitLabel, flags,
                            group, shape, unitKind);
    }
}

// Choice defaults are stored as doubles in the spec table; the cast truncates to the choice index,
// e.g. 2.0 gives choice 2.
int SpecDefaultIndex(int index) {
    return static_cast<int>(ParamSpecFor(index).defaultValue);
}

// Off is choice 0 and On is choice 1.
void DeclareOffOn(std::span<IParam> params, int index, const std::string& name,
                  const std::string& group) {
    DeclareChoiceParam(params, index, name, group, {"Off", "On"});
}

// 6..16 or 170..180; the Lower names carry "Lower " in front, every group is "Patch".
void DeclareCommonParams(std::span<IParam> params, int base, const std::string& prefix) {
    const std::string group = "Patch";
    const auto name = [&prefix](const char* word) { return prefix + word; };
    // The eleven parameters fill base + 0 through base + 10 in order, which is what makes the
    // block span 6..16 or 170..180.
    DeclareChoiceParam(params, base + 0, name("Octave Shift"), group,
                       {"-2", "-1", "Norm", "+1", "+2"});
    DeclareChoiceParam(params, base + 1, name("Assign Mode"), group,
                       {"Solo", "Unison-1", "Unison-2", "Poly-1", "Poly-2"});
    DeclareLinearParam(params, base + 2, name("Unison Detune"), 0.001, "", 0, group);
    DeclareChoiceParam(params, base + 3, name("Hold"), group, {"MIDI", "On", "Off"});
    DeclareShapedParam(params, base + 4, name("Portamento"), 0.1, "ms", 0, group,
                       GlideTimeShape());
    DeclareLinearParam(params, base + 5, name("Bend Range"), 0.1, "st", 0, group);
    DeclareChoiceParam(params, base + 6, name("VCO1 Bend"), group, {"Wide", "Norm", "Off"});
    DeclareChoiceParam(params, base + 7, name("VCO2 Bend"), group, {"Wide", "Norm", "Off"});
    DeclareLinearParam(params, base + 8, name("AT Sens"), 0.001, "", 0, group);
    // The only common parameter given a frequency unit kind; the others get kUnitCustom through
    // the linear and shaped wrappers.
    DeclareShapedParamWithUnit(params, base + 9, name("LFO2 Rate"), 0.001, "Hz", 0, group,
                               Lfo2RateShape(), IParam::kUnitFrequency);
    DeclareChoiceParam(params, base + 10, name("AT Mode"), group, {"VCO", "VCF"});
}

} // namespace

// DeclareLinearParam, DeclareShapedParam and DeclareShapedParamWithUnit differ only in which of
// shape and unit kind they fix before reaching DeclareNumber.
void DeclareLinearParam(std::span<IParam> params, int index, const std::string& name,
                        double step, const std::string& unitLabel, int flags,
                        const std::string& group) {
    DeclareNumber(params, index, name, step, unitLabel, flags, group, IParam::ShapeLinear(),
                  IParam::kUnitCustom);
}

void DeclareShapedParam(std::span<IParam> params, int index, const std::string& name,
                        double step, const std::string& unitLabel, int flags,
                        const std::string& group, const IParam::Shape& shape) {
    DeclareNumber(params, index, name, step, unitLabel, flags, group, shape,
                  IParam::kUnitCustom);
}

void DeclareShapedParamWithUnit(std::span<IParam> params, int index, const std::string& name,
                                double step, const std::string& unitLabel, int flags,
                                const std::string& group, const IParam::Shape& shape,
                                int unitKind) {
    DeclareNumber(params, index, name, step, unitLabel, flags, group, shape, unitKind);
}

// Gain parameters take range and default from the spec table, with a 0.5 step, no flags and an
// empty group.
void DeclareGainParam(std::span<IParam> params, int index, const std::string& name) {
    if (IParam* param = At(params, index)) {
        const ParamSpec& spec = ParamSpecFor(index);
        param->DefineGainDb(name, spec.defaultValue, spec.min, spec.max, 0.5, 0, "");
    }
}

// The number of choices is the number of texts given; the default index comes from the spec table.
void DeclareChoiceParam(std::span<IParam> params, int index, const std::string& name,
                        const std::string& group, std::initializer_list<const char*> texts,
                        int flags) {
    if (IParam* param = At(params, index)) {
        param->DefineChoice(name, SpecDefaultIndex(index), texts, flags, group);
    }
}

// Defines the choice by count and then sets each text from kSyncDivisionTexts, so that array must
// hold at least kNumSyncDivisions entries.
void DeclareSyncDivParam(std::span<IParam> params, int index, const std::string& name,
                         const std::string& group) {
    if (IParam* param = At(params, index)) {
        param->DefineChoice(name, kNumSyncDivisions, SpecDefaultIndex(index), 0, group);
        for (int k = 0; k < kNumSyncDivisions; ++k) {
            param->SetValueText(k, std::string(kSyncDivisionTexts[static_cast<std::size_t>(k)]));
        }
    }
}

// Same pattern as the sync division, with each text built by RangeSemiText for its index.
void DeclareRangeSemiParam(std::span<IParam> params, int index, const std::string& name,
                           const std::string& group) {
    if (IParam* param = At(params, index)) {
        param->DefineChoice(name, kNumRangeSemitones, SpecDefaultIndex(index), 0, group);
        for (int k = 0; k < kNumRangeSemitones; ++k) {
            param->SetValueText(k, RangeSemiText(k));
        }
    }
}

void DeclareNonToneParams(std::span<IParam> params) {
    DeclareGainParam(params, Index(ParamId::MasterVolume), "Master");
    DeclareLinearParam(params, Index(ParamId::MasterTune), "Tune", 0.1, "cents", 0, "Master");
    DeclareLinearParam(params, Index(ParamId::MasterDynamicsSens), "Dynamics Sens", 0.001, "", 0,
                       "Master");
    DeclareGainParam(params, Index(ParamId::PatchVolume), "Patch Volume");
    DeclareChoiceParam(params, Index(ParamId::StereoMode), "Stereo", "Patch", {"Mix", "Separate"});
    DeclareChoiceParam(params, Index(ParamId::KeyMode), "Key Mode", "Patch",
                       {"Whole", "Split-2", "Split-1", "Dual"});
    DeclareLinearParam(params, Index(ParamId::SplitPoint), "Split Point", 1.0, "note", 0,
                       "Patch");
    DeclareShapedParam(params, Index(ParamId::Balance), "Balance", 0.001, "", 0, "Patch",
                       BalanceShape());
    // The same eleven declarations run twice: Upper with bare names, Lower with "Lower " in front,
    // e.g. "Lower Hold".
    DeclareCommonParams(params, kUpperCommonBase, "");
    DeclareCommonParams(params, kLowerCommonBase, "Lower ");

    DeclareOffOn(params, Index(ParamId::LFO1SyncOn), "Upper LFO Sync", "Upper LFO");
    DeclareSyncDivParam(params, Index(ParamId::LFO1SyncDiv), "Upper LFO Sync Div", "Upper LFO");
    DeclareOffOn(params, Index(ParamId::LowerLFO1SyncOn), "Lower LFO Sync", "Lower LFO");
    DeclareSyncDivParam(params, Index(ParamId::LowerLFO1SyncDiv), "Lower LFO Sync Div",
                        "Lower LFO");
    DeclareOffOn(params, Index(ParamId::LFO2SyncOn), "LFO2 Sync", "Patch");
    DeclareSyncDivParam(params, Index(ParamId::LFO2SyncDiv), "LFO2 Sync Div", "Patch");
    DeclareOffOn(params, Index(ParamId::LowerLFO2SyncOn), "Lower LFO2 Sync", "Patch");
    DeclareSyncDivParam(params, Index(ParamId::LowerLFO2SyncDiv), "Lower LFO2 Sync Div", "Patch");

    // Range knob switch and semitone choice of Upper VCO1, Upper VCO2, Lower VCO1, Lower VCO2.
    static constexpr const char* kRangeOwners[] = {"Upper VCO1", "Upper VCO2", "Lower VCO1",
                                                   "Lower VCO2"};
    // Each VCO has a pair of consecutive indices starting at VCO1RangeKnob: the knob switch at
    // offset 2v and the semitone choice right after it; e.g. v = 2 (Lower VCO1) uses offsets 4 and
    // 5.
    for (int v = 0; v < 4; ++v) {
        const std::string owner = kRangeOwners[v];
        const int knob = Index(ParamId::VCO1RangeKnob) + 2 * v;
        DeclareOffOn(params, knob, owner + " Range Knob", owner);
        DeclareRangeSemiParam(params, knob + 1, owner + " Range Semi", owner);
    }

    DeclareChoiceParam(params, Index(ParamId::GlobalOversampling), "Oversampling", "Settings",
                       {"Off", "2x", "4x"});
    DeclareChoiceParam(params, Index(ParamId::GlobalPolyphony), "Polyphony", "Settings",
                       {"8", "12", "16", "20", "24"});
    // Each effect slot gets a type choice with texts from kFxTypeTexts, followed by
    // kFxSlotParamCount generic linear parameters numbered from 1; e.g. slot 0 and k 2 give "FX 1
    // P3".
    for (int slot = 0; slot < kNumFxSlots; ++slot) {
        const int typeIndex = FxSlotTypeIndex(slot);
        if (IParam* type = At(params, typeIndex)) {
            type->DefineChoice("FX " + std::to_string(slot + 1) + " Type", kNumFxTypeTexts,
                               SpecDefaultIndex(typeIndex), 0, "Effects");
            for (int t = 0; t < kNumFxTypeTexts; ++t) {
                type->SetValueText(t, std::string(kFxTypeTexts[static_cast<std::size_t>(t)]));
            }
        }
        for (int k = 0; k < kFxSlotParamCount; ++k) {
            const std::string name =
                "FX " + std::to_string(slot + 1) + " P" + std::to_string(k + 1);
            DeclareLinearParam(params, FxSlotParamIndex(slot, k), name, 0.001, "", 0, "Effects");
        }
    }
    DeclareOffOn(params, Index(ParamId::EffectChainLock), "FX Chain Lock", "Settings");
    // One bypass switch per slot at kFxBypassBase + slot, named with the 1-based slot number.
    for (int slot = 0; slot < kNumFxSlots; ++slot) {
        DeclareOffOn(params, kFxBypassBase + slot, "FX " + std::to_string(slot + 1) + " Bypass",
                     "Settings");
    }
    DeclareOffOn(params, Index(ParamId::EffectsMasterBypass), "FX Master Bypass", "Settings");
}

// One CC-map parameter per sound parameter, at kCcMapBase + i. It copies the name of the sound
// parameter at index i, so those parameters must be declared before this runs; DeclareParameters
// therefore calls it last.
void DeclareCcMapParams(std::span<IParam> params) {
    for (int i = 0; i < kNumSoundParams; ++i) {
        const IParam* source = At(params, i);
        // "CC Map: %s" into at most 63 characters.
        std::string name = "CC Map: " + (source != nullptr ? source->Name() : std::string());
        // Names longer than 63 characters are cut to the first 63, so two long sources that share
        // those characters get the same label.
        if (name.size() > 63) {
            name.resize(63);
        }
        // Step 1.0, grouped under "MIDI Learn" and flagged so the host cannot automate it.
        DeclareLinearParam(params, kCcMapBase + i, name, 1.0, "", IParam::kFlagCannotAutomate,
                           "MIDI Learn");
    }
}

// Returns false without declaring anything when the span is shorter than kNumParams, so no partial
// set is ever built.
bool DeclareParameters(std::span<IParam> params) {
    if (params.size() < static_cast<std::size_t>(kNumParams)) {
        return false;
    }
    // Must come first: every declaration reads its default and range from this table.
    BuildParamSpecTable();
    DeclareNonToneParams(params);
    // The tone blocks at kUpperToneBase and kLowerToneBase are declared with "Upper" and "Lower"
    // names, before the CC map copies them.
    DeclareToneParams(params, kUpperToneBase, "Upper");
    DeclareToneParams(params, kLowerToneBase, "Lower");
    DeclareCcMapParams(params);
    return true;
}

} // namespace hlv
