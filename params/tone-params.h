// The 49 parameters of a tone block, the same for the Upper tone (17..65) and the Lower tone
// (66..114): a parameter is its block's base plus its offset.
#pragma once

#include <span>
#include <string>

#include "kit/param.h"

namespace hlv {

enum class ToneParamOffset : int {
    RevSelect = 0,
    VCOKeyFollow = 1,
    VCOKeyFollowSel = 2,
    VCO1ModMode = 3,
    VCO1Range = 4,
    VCO1Wave = 5,
    VCO2ModMode = 6,
    VCO2Range = 7,
    VCO2Wave = 8,
    VCO2FineTune = 9,
    VCOMix = 10,
    HPFCutoff = 11,
    VCFCutoff = 12,
    VCFResonance = 13,
    VCFEnvSelect = 14,
    VCFEnvPolarity = 15,
    VCFEnvAmount = 16,
    VCFLFOAmount = 17,
    VCFKeyFollow = 18,
    VCALevel = 19,
    VCALFOAmount = 20,
    Env1Attack = 21,
    Env1Decay = 22,
    Env1Sustain = 23,
    Env1Release = 24,
    Env1KeyFollow = 25,
    Env1DynamicsOn = 26,
    Env2Attack = 27,
    Env2Decay = 28,
    Env2Sustain = 29,
    Env2Release = 30,
    Env2KeyFollow = 31,
    Env2DynamicsOn = 32,
    LFO1Rate = 33,
    LFO1Wave = 34,
    LFO1Delay = 35,
    VCOModLFOAmount = 36,
    VCOModEnv1Amount = 37,
    PulseWidth = 38,
    PWMAmount = 39,
    PWMSource = 40,
    PWMPolarity = 41,
    XModManual = 42,
    XModEnv1Amount = 43,
    XModPolarity = 44,
    VCOSync = 45,
    DynamicsTime = 46,
    DynamicsLevel = 47,
    EGReset = 48,
};

constexpr int ToneParamIndex(int base, ToneParamOffset offset) {
    return base + static_cast<int>(offset);
}

// Declares base + 0 .. base + 48; names and groups are the part text ("Upper" or "Lower"),
// one blank and the row's word, e.g. "Lower VCF Cutoff" in "Lower VCF".
void DeclareToneParams(std::span<IParam> params, int base, const std::string& part);

} // namespace hlv
