// Declarations of one tone block. Continuous rows take range and default from the parameter spec
// table; the two cutoffs report unit kind 12 (Hz) to hosts, every other number kind 21.
#include "params/tone-params.h"

#include "params/param-declarations.h"
#include "params/param-layout.h"
#include "params/param-shapes.h"

namespace hlv {

// Each row's index is base plus its offset, and every choice row lists its labels in the order
// hosts show them. A choice's plain value comes from the spec table, which rounds (count - 1) n
// half away from zero; for a choice of five values, n = 0.5 gives round(4 × 0.5) = 2.
void DeclareToneParams(std::span<IParam> params, int base, const std::string& part) {
    // Captures `part` by reference; this works because the lambda is only used inside this call,
    // while `part` is alive.
    const auto name = [&part](const char* word) { return JoinWithSpace(part, word); };
    // No range check is made here: `params` must already hold base + 48, the highest offset.
    const auto at = [base](ToneParamOffset offset) { return ToneParamIndex(base, offset); };
    using O = ToneParamOffset;
    // Group texts are built once and shared by every row of their section; a few rows instead get
    // a one-row group built in place ("VCO", "HPF", "Sync").
    const std::string keyFollow = name("Key Follow");
    const std::string vco1 = name("VCO1");
    const std::string vco2 = name("VCO2");
    const std::string vcf = name("VCF");
    const std::string vca = name("VCA");
    const std::string env1 = name("ENV1");
    const std::string env2 = name("ENV2");
    const std::string lfo = name("LFO");
    const std::string vcoMod = name("VCO Mod");
    const std::string pwm = name("PWM");
    const std::string xmod = name("XMod");
    const std::string dynamics = name("Dynamics");

    // The only row that passes a flag: hosts cannot automate it. "Reserved" serves as both its
    // name and its group, and both labels read "Reserved". It keeps offset 0 occupied, so the
    // other rows keep their offsets.
    DeclareChoiceParam(params, at(O::RevSelect), name("Reserved"), name("Reserved"),
                       {"Reserved", "Reserved"}, IParam::kFlagCannotAutomate);
    // Filed under "Key Follow" with its selector, not under VCO1 or VCO2.
    DeclareLinearParam(params, at(O::VCOKeyFollow), name("VCO Key Follow"), 0.001, "", 0,
                       keyFollow);
    // "Off" is the middle value of three, between the two oscillators.
    DeclareChoiceParam(params, at(O::VCOKeyFollowSel), name("VCO Key Follow Sel"), keyFollow,
                       {"VCO-1", "Off", "VCO-2"});
    DeclareChoiceParam(params, at(O::VCO1ModMode), name("VCO1 Mod"), vco1, {"NRM", "Off", "INV"});
    DeclareChoiceParam(params, at(O::VCO1Range), name("VCO1 Range"), vco1,
                       {"32'", "16'", "8'", "4'", "2'"});
    DeclareChoiceParam(params, at(O::VCO1Wave), name("VCO1 Wave"), vco1,
                       {"Triangle", "Sawtooth", "Pulse", "Square"});
    DeclareChoiceParam(params, at(O::VCO2ModMode), name("VCO2 Mod"), vco2, {"NRM", "Off", "INV"});
    // Seven choices against VCO1's five: the same footages with LOW and HI added at the two ends.
    DeclareChoiceParam(params, at(O::VCO2Range), name("VCO2 Range"), vco2,
                       {"LOW", "32'", "16'", "8'", "4'", "2'", "HI"});
    DeclareChoiceParam(params, at(O::VCO2Wave), name("VCO2 Wave"), vco2,
                       {"Triangle", "Sawtooth", "Pulse", "Noise"});
    DeclareShapedParam(params, at(O::VCO2FineTune), name("VCO2 Fine"), 0.1, "cents", 0, vco2,
                       Vco2FineShape());
    DeclareLinearParam(params, at(O::VCOMix), name("VCO Mix"), 0.001, "", 0, name("VCO"));
    // Only this variant takes a unit kind; the HPF gets a group of its own instead of sharing
    // VCF's.
    DeclareShapedParamWithUnit(params, at(O::HPFCutoff), name("HPF Cutoff"), 0.01, "Hz", 0,
                               name("HPF"), HpfCutoffShape(), IParam::kUnitFrequency);
    DeclareShapedParamWithUnit(params, at(O::VCFCutoff), name("VCF Cutoff"), 0.01, "Hz", 0, vcf,
                               VcfCutoffShape(), IParam::kUnitFrequency);
    DeclareLinearParam(params, at(O::VCFResonance), name("VCF Resonance"), 0.001, "", 0, vcf);
    DeclareChoiceParam(params, at(O::VCFEnvSelect), name("VCF Env Select"), vcf,
                       {"ENV-1", "ENV-2"});
    DeclareChoiceParam(params, at(O::VCFEnvPolarity), name("VCF Env Polarity"), vcf,
                       {"NRM", "INV"});
    // The VCF's two amounts share the unit "oct" but each has its own shape.
    DeclareShapedParam(params, at(O::VCFEnvAmount), name("VCF Env Amount"), 0.001, "oct", 0, vcf,
                       VcfEnvAmountShape());
    DeclareShapedParam(params, at(O::VCFLFOAmount), name("VCF LFO Amount"), 0.001, "oct", 0, vcf,
                       VcfLfoAmountShape());
    DeclareLinearParam(params, at(O::VCFKeyFollow), name("VCF Key Follow"), 0.001, "", 0, vcf);
    DeclareShapedParam(params, at(O::VCALevel), name("VCA Level"), 0.001, "", 0, vca,
                       VcaLevelShape());
    DeclareShapedParam(params, at(O::VCALFOAmount), name("VCA LFO Amount"), 0.001, "", 0, vca,
                       VcaLfoAmountShape());
    DeclareShapedParam(params, at(O::Env1Attack), name("ENV1 Attack"), 0.1, "ms", 0, env1,
                       Env1AttackShape());
    DeclareShapedParam(params, at(O::Env1Decay), name("ENV1 Decay"), 0.1, "ms", 0, env1,
                       Env1DecayShape());
    // Both envelopes share one sustain shape, while attack, decay and release have a shape per
    // envelope.
    DeclareShapedParam(params, at(O::Env1Sustain), name("ENV1 Sustain"), 0.001, "", 0, env1,
                       EnvSustainShape());
    DeclareShapedParam(params, at(O::Env1Release), name("ENV1 Release"), 0.1, "ms", 0, env1,
                       Env1ReleaseShape());
    DeclareLinearParam(params, at(O::Env1KeyFollow), name("ENV1 Key Follow"), 0.001, "", 0, env1);
    // Lists "On" before "Off", as ENV2 Dynamics and ENV Reset also do; the other two-way choices
    // list "NRM" before "INV".
    DeclareChoiceParam(params, at(O::Env1DynamicsOn), name("ENV1 Dynamics"), env1, {"On", "Off"});
    DeclareShapedParam(params, at(O::Env2Attack), name("ENV2 Attack"), 0.1, "ms", 0, env2,
                       Env2AttackShape());
    DeclareShapedParam(params, at(O::Env2Decay), name("ENV2 Decay"), 0.1, "ms", 0, env2,
                       Env2DecayShape());
    DeclareShapedParam(params, at(O::Env2Sustain), name("ENV2 Sustain"), 0.001, "", 0, env2,
                       EnvSustainShape());
    DeclareShapedParam(params, at(O::Env2Release), name("ENV2 Release"), 0.1, "ms", 0, env2,
                       Env2ReleaseShape());
    DeclareLinearParam(params, at(O::Env2KeyFollow), name("ENV2 Key Follow"), 0.001, "", 0, env2);
    DeclareChoiceParam(params, at(O::Env2DynamicsOn), name("ENV2 Dynamics"), env2, {"On", "Off"});
    // The host-facing names drop the "1" of the LFO1 offsets: "LFO Rate", "LFO Wave", "LFO Delay".
    DeclareShapedParam(params, at(O::LFO1Rate), name("LFO Rate"), 0.01, "Hz", 0, lfo,
                       Lfo1RateShape());
    DeclareChoiceParam(params, at(O::LFO1Wave), name("LFO Wave"), lfo,
                       {"Triangle", "Saw Up", "Saw Down", "Square", "Random"});
    DeclareShapedParam(params, at(O::LFO1Delay), name("LFO Delay"), 0.1, "ms", 0, lfo,
                       Lfo1DelayShape());
    DeclareShapedParam(params, at(O::VCOModLFOAmount), name("VCO Mod LFO"), 0.001, "st", 0,
                       vcoMod, VcoModLfoShape());
    DeclareShapedParam(params, at(O::VCOModEnv1Amount), name("VCO Mod ENV1"), 0.001, "st", 0,
                       vcoMod, VcoModEnvShape());
    DeclareShapedParam(params, at(O::PulseWidth), name("Pulse Width"), 0.1, "%", 0, pwm,
                       PulseWidthShape());
    DeclareShapedParam(params, at(O::PWMAmount), name("PWM Amount"), 0.001, "", 0, pwm,
                       PwmAmountShape());
    DeclareChoiceParam(params, at(O::PWMSource), name("PWM Source"), pwm,
                       {"ENV-1", "LFO-1", "KBD"});
    DeclareChoiceParam(params, at(O::PWMPolarity), name("PWM Polarity"), pwm, {"NRM", "INV"});
    // Named "Cross Mod" for hosts but grouped under the shorter "XMod".
    DeclareLinearParam(params, at(O::XModManual), name("Cross Mod"), 0.001, "", 0, xmod);
    DeclareLinearParam(params, at(O::XModEnv1Amount), name("Cross Mod ENV1"), 0.001, "", 0, xmod);
    DeclareChoiceParam(params, at(O::XModPolarity), name("Cross Mod Polarity"), xmod,
                       {"NRM", "INV"});
    // Sync links both oscillators, so it gets its own group rather than vco1 or vco2.
    DeclareChoiceParam(params, at(O::VCOSync), name("VCO Sync"), name("Sync"),
                       {"Off", "1->2", "2->1"});
    DeclareShapedParam(params, at(O::DynamicsTime), name("Dynamics Time"), 0.001, "", 0, dynamics,
                       DynamicsTimeShape());
    DeclareLinearParam(params, at(O::DynamicsLevel), name("Dynamics Level"), 0.001, "", 0,
                       dynamics);
    // Named "ENV Reset" but grouped with the dynamics rows, not with either envelope.
    DeclareChoiceParam(params, at(O::EGReset), name("ENV Reset"), dynamics, {"On", "Off"});
}

} // namespace hlv
