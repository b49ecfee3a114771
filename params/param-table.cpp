// The parameter spec table's contents. Common and tone records are written once per part from one row
// list, so Upper and Lower cannot drift apart.
#include "params/param-table.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "params/param-layout.h"

namespace hlv {

namespace {

struct ParamSpecTable {
    std::array<ParamSpec, kNumParams> records{};
    ParamSpec fallback{};
};

constexpr ParamSpec Number(double min, double max, double def, SpecCurve curve = nullptr) {
    return ParamSpec{min, max, def, 1.0, 0, 0, 0, curve};
}

constexpr ParamSpec Choice(int count, int def) {
    return ParamSpec{0.0, static_cast<double>(count - 1), static_cast<double>(def), 1.0, 1,
                     count, 0, nullptr};
}

// Common settings of a part, in index order from 6 (Upper) and 170 (Lower).
constexpr std::array<ParamSpec, kCommonParamCount> kCommonRecords = {
    Choice(5, 2),                                          // Octave Shift
    Choice(5, 3),                                          // Assign Mode
    Number(0.0, 1.0, 0.0),                                 // Unison Detune
    Choice(3, 0),                                          // Hold
    Number(0.0, 2645.0, 0.0, SpecCurveOf<CurveId::kGlideTime>), // Portamento, ms
    Number(0.0, 12.5, 2.0),                                // Bend Range, semitones
    Choice(3, 1),                                          // VCO1 Bend
    Choice(3, 1),                                          // VCO2 Bend
    Number(0.0, 1.0, 0.0),                                 // AT Sens
    Number(0.016, 16.0, 1.0, SpecCurveOf<CurveId::kLfo2Rate>), // LFO2 Rate, Hz
    Choice(2, 0),                                          // AT Mode
};

// Tone records by offset 0..48, from 17 (Upper) and 66 (Lower).
constexpr std::array<ParamSpec, kToneParamCount> kToneRecords = {
    Choice(2, 0),                                                      // 0 Reserved
    Number(0.0, 1.0, 1.0),                                             // 1 VCO Key Follow
    Choice(3, 1),                                                      // 2 VCO Key Follow Sel
    Choice(3, 0),                                                      // 3 VCO1 Mod
    Choice(5, 2),                                                      // 4 VCO1 Range
    Choice(4, 1),                                                      // 5 VCO1 Wave
    Choice(3, 0),                                                      // 6 VCO2 Mod
    Choice(7, 3),                                                      // 7 VCO2 Range
    Choice(4, 1),                                                      // 8 VCO2 Wave
    Number(-50.0, 50.0, 0.0, SpecCurveOf<CurveId::kVco2Fine>),         // 9 VCO2 Fine, cents
    Number(0.0, 1.0, 0.5),                                             // 10 VCO Mix
    Number(20.0, 1550.0, 30.0, SpecCurveOf<CurveId::kHpfCutoff>),      // 11 HPF Cutoff, Hz
    Number(5.0, 30000.0, 4000.0, VcfCutoffHzFromNormalized),           // 12 VCF Cutoff, Hz
    Number(0.0, 1.0, 0.1),                                             // 13 VCF Resonance
    Choice(2, 0),                                                      // 14 VCF Env Select
    Choice(2, 0),                                                      // 15 VCF Env Polarity
    Number(0.0, 9.1168, 0.0, SpecCurveOf<CurveId::kVcfEnvAmount>),     // 16 VCF Env Amount
    Number(0.0, 5.73, 0.0, SpecCurveOf<CurveId::kVcfLfoAmount>),       // 17 VCF LFO Amount
    Number(0.0, 1.0, 0.0),                                             // 18 VCF Key Follow
    Number(0.0, 1.0, 1.0, SpecCurveOf<CurveId::kVcaLevel>),            // 19 VCA Level
    Number(0.0, 1.0, 0.0, SpecCurveOf<CurveId::kVcaLfoAmount>),        // 20 VCA LFO Amount
    Number(2.0, 20352.1, 10.0, SpecCurveOf<CurveId::kEnvAttack>),      // 21 ENV1 Attack, ms
    Number(0.1, 10000.0, 200.0, SpecCurveOf<CurveId::kEnv1Decay>),     // 22 ENV1 Decay, ms
    Number(0.0, 1.0, 0.7, SpecCurveOf<CurveId::kEnvSustain>),          // 23 ENV1 Sustain
    Number(0.1, 10000.0, 300.0, SpecCurveOf<CurveId::kEnv1Release>),   // 24 ENV1 Release, ms
    Number(0.0, 1.0, 0.0),                                             // 25 ENV1 Key Follow
    Choice(2, 0),                                                      // 26 ENV1 Dynamics
    Number(2.0, 20352.1, 10.0, SpecCurveOf<CurveId::kEnvAttack>),      // 27 ENV2 Attack, ms
    Number(0.1, 20000.0, 200.0, SpecCurveOf<CurveId::kEnv2Decay>),     // 28 ENV2 Decay, ms
    Number(0.0, 1.0, 0.7, SpecCurveOf<CurveId::kEnvSustain>),          // 29 ENV2 Sustain
    Number(0.1, 20000.0, 300.0, SpecCurveOf<CurveId::kEnv2Release>),   // 30 ENV2 Release, ms
    Number(0.0, 1.0, 0.0),                                             // 31 ENV2 Key Follow
    Choice(2, 0),                                                      // 32 ENV2 Dynamics
    Number(0.02, 65.11, 5.0, SpecCurveOf<CurveId::kLfo1Rate>),         // 33 LFO Rate, Hz
    Choice(5, 0),                                                      // 34 LFO Wave
    Number(0.0, 3955.0, 0.0, SpecCurveOf<CurveId::kLfo1Delay>),        // 35 LFO Delay, ms
    Number(0.0, 61.0, 0.0, SpecCurveOf<CurveId::kVcoModLfo>),          // 36 VCO Mod LFO, st
    Number(0.0, 24.06, 0.0, SpecCurveOf<CurveId::kVcoModEnv>),         // 37 VCO Mod ENV1, st
    Number(0.0, 50.0, 50.0, SpecCurveOf<CurveId::kPulseWidth>),        // 38 Pulse Width, %
    Number(0.0, 1.0, 0.0, SpecCurveOf<CurveId::kPwmAmount>),           // 39 PWM Amount
    Choice(3, 1),                                                      // 40 PWM Source
    Choice(2, 0),                                                      // 41 PWM Polarity
    Number(0.0, 1.0, 0.0),                                             // 42 Cross Mod
    Number(0.0, 1.0, 0.0),                                             // 43 Cross Mod ENV1
    Choice(2, 0),                                                      // 44 Cross Mod Polarity
    Choice(3, 0),                                                      // 45 VCO Sync
    Number(0.0, 1.0, 0.0, SpecCurveOf<CurveId::kDynamicsTime>),        // 46 Dynamics Time
    Number(0.0, 1.0, 0.7),                                             // 47 Dynamics Level
    Choice(2, 0),                                                      // 48 ENV Reset
};

ParamSpecTable MakeParamSpecTable() {
    ParamSpecTable table;
    auto r = [&table](int index) -> ParamSpec& {
        return table.records[static_cast<std::size_t>(index)];
    };
    r(0) = Number(-30.0, 0.0, -12.0);  // Master, dB
    r(1) = Number(-100.0, 100.0, 0.0); // Tune, cents
    r(2) = Number(0.0, 1.0, 1.0);      // Dynamics Sens
    r(3) = Choice(4, 0);               // Key Mode
    r(4) = Number(21.0, 108.0, 60.0);  // Split Point, MIDI key
    r(5) = Number(0.0, 1.0, 0.5, SpecCurveOf<CurveId::kBalance>);
    r(168) = Number(-12.0, 12.0, 0.0); // Patch Volume, dB
    r(169) = Choice(2, 0);             // Stereo
    r(115) = Choice(3, 0);             // Oversampling
    r(116) = Choice(5, 0);             // Polyphony
    for (int k = 0; k < kCommonParamCount; ++k) {
        r(kUpperCommonBase + k) = kCommonRecords.at(static_cast<std::size_t>(k));
        r(kLowerCommonBase + k) = kCommonRecords.at(static_cast<std::size_t>(k));
    }
    for (int k = 0; k < kToneParamCount; ++k) {
        r(kUpperToneBase + k) = kToneRecords.at(static_cast<std::size_t>(k));
        r(kLowerToneBase + k) = kToneRecords.at(static_cast<std::size_t>(k));
    }
    for (int slot = 0; slot < kNumFxSlots; ++slot) {
        r(FxSlotTypeIndex(slot)) = Choice(kNumFxTypeTexts, 0);
        for (int k = 0; k < kFxSlotParamCount; ++k) {
            r(FxSlotParamIndex(slot, k)) = Number(0.0, 1.0, 0.0);
        }
    }
    r(162) = Choice(2, 0); // FX Chain Lock
    for (int i = 163; i <= 167; ++i) {
        r(i) = Choice(2, 0); // slot bypasses
    }
    for (int i = 181; i <= 187; i += 2) {
        r(i) = Choice(2, 0);                     // LFO sync switch
        r(i + 1) = Choice(kNumSyncDivisions, 8); // division, "1/4"
    }
    for (int i = 189; i <= 195; i += 2) {
        r(i) = Choice(2, 0);                      // range knob switch
        r(i + 1) = Choice(kNumRangeSemitones, 24); // semitone, "8'C"
    }
    r(197) = Choice(2, 0); // FX Master Bypass
    for (int i = kCcMapBase; i < kNumParams; ++i) {
        r(i) = Number(-1.0, 127.0, -1.0); // learnt CC, -1 none
    }
    return table;
}

const ParamSpecTable& Table() {
    // Thread-safe initialisation on first use; never changed afterwards.
    static const ParamSpecTable table = MakeParamSpecTable();
    return table;
}

} // namespace

void BuildParamSpecTable() {
    (void)Table();
}

const ParamSpec& ParamSpecFor(int index) {
    const ParamSpecTable& table = Table();
    if (index < 0 || index >= kNumParams) {
        return table.fallback;
    }
    return table.records[static_cast<std::size_t>(index)];
}

double ParamSpecToPlain(int index, double normalized) {
    if (index < 0 || index >= kNumParams) {
        return 0.0;
    }
    const ParamSpec& spec = ParamSpecFor(index);
    if (!std::isfinite(normalized)) {
        return spec.defaultValue;
    }
    const double n = std::clamp(normalized, 0.0, 1.0);
    if (spec.stepped != 0) {
        return std::round((spec.count - 1) * n); // halves away from zero
    }
    if (spec.curve != nullptr) {
        return spec.curve(n, spec.min, spec.max);
    }
    if (spec.exponential != 0) {
        return spec.min * std::pow(spec.max / spec.min, n);
    }
    return spec.min + (spec.max - spec.min) * std::pow(n, spec.exponent);
}

} // namespace hlv
