// Tone setters: parameter values of a part or a tone become calls on one tone engine.
#include "plugin/tone-setters.h"

#include "params/param-curves.h"
#include "params/param-table.h"
#include "engine/tone-engine.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace hlv {

namespace {

// Tables over abscissae 0, 5, ..., 100 unless given.
constexpr std::array<double, 21> kStep5{0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50,
                                        55, 60, 65, 70, 75, 80, 85, 90, 95, 100};
// Used through Table, so n is scaled to 0..100 first; the first segment spans 0..25, then steps of
// 5. For example, n = 0.5 gives x 50 and an amount of 40.43.
constexpr std::array<double, 17> kEnvAmountX{0, 25, 30, 35, 40, 45, 50, 55, 60, 65, 70, 75, 80, 85, 90, 95, 100};
constexpr std::array<double, 17> kEnvAmountY{0,     21.02, 25.56, 28.58, 32.77, 37.36, 40.43, 44.85, 50.05,
                                             52.92, 57.62, 62.0,  65.14, 69.51, 73.46, 78.51, 82.34};
// A multiplier for EG1's attack: a flat 0.5 up to x 30, rising to 1.0 from x 90 on.
constexpr std::array<double, 16> kEg1AttackX{0, 30, 35, 40, 45, 50, 55, 60, 65, 70, 75, 80, 85, 90, 95, 100};
constexpr std::array<double, 16> kEg1AttackY{0.5,  0.5,  0.52, 0.56, 0.62, 0.68, 0.74, 0.8,
                                             0.85, 0.89, 0.93, 0.96, 0.98, 1.0,  1.0,  1.0};
// Milliseconds over kStep5. For example, n = 0.5 gives x 50, which is entry 10, 136.3021 ms; case
// 44 then scales this to about 169.56 ms.
constexpr std::array<double, 21> kEnv2AttackMs{2.5312,   5.2917,   7.2292,   9.7396,    16.0729,  23.0208,  36.3333,
                                               54.6354,  84.1146,  136.3021, 206.625,   338.3333, 506.3646, 787.9167,
                                               1271.5208, 1930.0729, 2897.3125, 4811.4479, 7411.0625, 11648.1458,
                                               20352.0833};
constexpr std::array<double, 21> kEnv2DecayMs{7.5,       7.6042,    8.1875,    11.8854,   22.6042,   35.0729,
                                              60.2917,   99.5312,   155.4688,  254.7396,  388.8438,  631.6875,
                                              942.1979,  1446.25,   2314.2708, 3451.4896, 4974.4271, 7606.6458,
                                              10442.0104, 14915.8229, 19744.8125};
// Sustain levels from 0 to 1 over kStep5, read by case 46.
constexpr std::array<double, 21> kEnv2Sustain{0.0,      0.001171, 0.001391, 0.003908, 0.012936, 0.035735, 0.080657,
                                              0.129161, 0.18366,  0.251542, 0.3125,   0.385647, 0.449707, 0.513671,
                                              0.589481, 0.654561, 0.719888, 0.795591, 0.860003, 0.925316, 1.0};
constexpr std::array<double, 21> kEnv2ReleaseMs{9.8125,    10.2604,   11.9271,   16.8333,   26.125,    39.3229,
                                                63.9583,   102.6146,  156.6146,  252.5208,  382.4167,  626.0312,
                                                924.8646,  1427.625,  2266.0625, 3387.5417, 4839.0312, 7458.625,
                                                10199.6667, 14410.7708, 19191.2292};
// Abscissae for the 11-point key-follow table; its last value, 1.021178, is slightly above 1.
constexpr std::array<double, 11> kStep10{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
constexpr std::array<double, 11> kEnv2KeyFollow{0.0,      0.072521, 0.225826, 0.301446, 0.446591, 0.515702,
                                                0.683884, 0.808058, 0.869938, 0.980785, 1.021178};
// Rates for the random LFO over kStep5, set alongside the plain LFO rate in case 50.
constexpr std::array<double, 21> kLfoRandomRate{0.02,  0.035, 0.05,  0.06,  0.08,   0.12,   0.16,
                                                0.23,  0.36,  0.6,   0.745, 2.034,  2.665,  3.527,
                                                4.623, 5.749, 11.266, 17.044, 24.852, 31.795, 124.449};
// Unlike the other tables, these abscissae are in 0..1 units, so case 64 calls LookupAt directly
// with the plain value rather than going through Table.
constexpr std::array<double, 5> kDynLevelX{0, 0.26, 0.52, 0.78, 1.0};
constexpr std::array<double, 5> kDynLevelY{0, 0.342, 0.58, 0.811, 1.0};

// N comes from the array types, so the abscissa and value tables must have the same length or the
// call does not compile.
template <std::size_t N>
double Table(const std::array<double, N>& xs, const std::array<double, N>& ys, double n) {
    return ToneTableLookup(xs.data(), ys.data(), static_cast<int>(N), n);
}

// Interpolation at t over abscissae in the table's own units (table V).
double LookupAt(const double* xs, const double* ys, int count, double t) {
    // Finds the first abscissa at or above t and interpolates linearly from the one before it. A
    // zero span returns the earlier value. The abscissae must be ascending.
    for (int i = 1; i < count; ++i) {
        if (xs[i] >= t) {
            const double span = xs[i] - xs[i - 1];
            const double frac = span > 0.0 ? (t - xs[i - 1]) / span : 0.0;
            return ys[i - 1] + (ys[i] - ys[i - 1]) * frac;
        }
    }
    // Past the last abscissa the last value holds.
    return ys[count - 1];
}

// Bit k of a mask selects generator EGk for ForEachEnvelope.
constexpr unsigned kEnv1Generators = 0b0011; // EG0 (VCO, PWM, cross mod) and EG1 (VCF)
constexpr unsigned kEnv2Generators = 0b1100; // EG2 (VCA) and EG3 (VCF)
constexpr unsigned kAllGenerators = 0b1111;

// std::round takes halves away from zero: 2.5 gives 3 and -2.5 gives -3.
int RoundHalfAway(double v) { return static_cast<int>(std::round(v)); }

} // namespace

// Clamps n to 0..1 and scales it to 0..100 to match the tables' abscissae. NaN fails the
// comparison and becomes 0.
double ToneTableLookup(const double* xs, const double* ys, int count, double n) {
    if (!(n >= 0.0)) n = 0.0; // NaN counts as 0
    return LookupAt(xs, ys, count, std::min(n, 1.0) * 100.0);
}

// kind picks the setter; p is the plain value, and i is p rounded for choices. Unknown kinds
// change nothing.
void SetToneCommonParam(ToneEngine& e, int index, int kind, double n) {
    const double p = ParamSpecToPlain(index, n);
    const int i = RoundHalfAway(p);
    switch (kind) {
    // Choice 0 gives a shift of -2, and choice 2 gives 0.
    case 6: e.SetOctaveShift(i - 2); break;
    // Out-of-range choices fall back to mode 3.
    case 7: e.SetAssignMode(i >= 0 && i <= 4 ? i : 3); break;
    case 8: e.SetUnisonDetune(p); break;
    case 9: e.SetHoldMode(i); break;
    case 10: e.SetPortamentoTime(p); break;
    case 11: e.SetBendRange(p); break;
    // Choice 0 is Wide and choice 2 is Off; any other value is Norm.
    case 12: e.SetVco1BendMode(i == 0 ? BendMode::Wide : i == 2 ? BendMode::Off : BendMode::Norm); break;
    case 13: e.SetVco2BendMode(i == 0 ? BendMode::Wide : i == 2 ? BendMode::Off : BendMode::Norm); break;
    case 14: e.SetAftertouchSens(p); break;
    case 15: e.SetLfo2Rate(p); break;
    // Only choice 1 selects mode 1; everything else selects mode 0.
    case 16: e.SetAftertouchMode(static_cast<AftertouchMode>(i == 1 ? 1 : 0)); break;
    case 185: e.SetLfo2Sync(i != 0); break;
    case 186: e.SetLfo2SyncDivision(i); break;
    default: break;
    }
}

// Same scheme as SetToneCommonParam; the envelopes helper hands a mask and a setter to
// ForEachEnvelope.
void SetToneVoiceParam(ToneEngine& e, int index, int kind, double n) {
    const double p = ParamSpecToPlain(index, n);
    const int i = RoundHalfAway(p);
    auto envelopes = [&e](unsigned mask, auto&& set) { e.ForEachEnvelope(mask, set); };
    switch (kind) {
    case 18: e.SetKeyFollow(p); break;
    case 19: e.SetKeyFollowTarget(i == 0 ? KeyFollowTarget::Vco1 : i == 2 ? KeyFollowTarget::Vco2 : KeyFollowTarget::Off); break;
    case 20: e.SetVco1ModMode(i == 1 ? VcoModMode::Off : i == 2 ? VcoModMode::Inv : VcoModMode::Nrm); break;
    // VCO1's range is offset by 2, while VCO2's (case 24) is passed unshifted.
    case 21: e.SetVco1Range(i - 2); break;
    case 22: e.SetVco1Wave(static_cast<VcoWave>(i >= 0 && i <= 3 ? i : 1)); break;
    case 23: e.SetVco2ModMode(i == 1 ? VcoModMode::Off : i == 2 ? VcoModMode::Inv : VcoModMode::Nrm); break;
    case 24: e.SetVco2Range(i); break;
    // Choices 0 to 2 cast directly to a wave, 3 means Noise, and anything else gives Sawtooth.
    case 25: e.SetVco2Wave(i >= 0 && i <= 2 ? static_cast<VcoWave>(i) : i == 3 ? VcoWave::Noise : VcoWave::Sawtooth); break;
    case 26: e.SetVco2Fine(p); break;
    case 27: e.SetVcoMix(p); break;
    case 28: e.SetHpfCutoff(p); break;
    case 29: e.SetVcfCutoff(p); break;
    case 30: e.SetVcfResonance(p); break;
    case 31: e.SetVcfEnvSelect(i); break;
    case 32: e.SetVcfEnvPolarity(i != 0 ? Polarity::Inv : Polarity::Nrm); break;
    // Reads n through the table, not the plain value p.
    case 33: e.SetVcfEnvAmount(Table(kEnvAmountX, kEnvAmountY, n)); break;
    case 34: e.SetVcfLfoAmount(p); break;
    case 35: e.SetVcfKeyFollow(p); break;
    case 36: e.SetVcaLevel(p); break;
    case 37: e.SetVcaLfoAmount(p); break;
    case 38: {
        // EG0 takes the attack time as it is; EG1's is scaled by 1.4 times the kEg1Attack factor.
        // For example, n = 0.5 gives factor 0.68, so EG1 gets 0.952 of EG0's time; n at or below
        // 0.3 gives 0.7 of it, and n at or above 0.9 gives 1.4 of it.
        const double a = EnvAttackMsFromNormalized(n);
        const double eg1 = a * 1.4 * Table(kEg1AttackX, kEg1AttackY, n);
        envelopes(0b0001, [a](Envelope& g) { g.SetAttackTime(a); });
        envelopes(0b0010, [eg1](Envelope& g) { g.SetAttackTime(eg1); });
        break;
    }
    // Env1's decay, sustain, release, key follow and dynamics all set both EG0 and EG1 together.
    case 39: {
        const double d = EnvDecayMsFromNormalized(n);
        envelopes(kEnv1Generators, [d](Envelope& g) { g.SetDecayTime(d); });
        break;
    }
    case 40: envelopes(kEnv1Generators, [p](Envelope& g) { g.SetSustainLevel(p); }); break;
    case 41: {
        const double r = EnvReleaseMsFromNormalized(n);
        envelopes(kEnv1Generators, [r](Envelope& g) { g.SetReleaseTime(r); });
        break;
    }
    case 42: envelopes(kEnv1Generators, [p](Envelope& g) { g.SetKeyFollow(p); }); break;
    case 43: envelopes(kEnv1Generators, [i](Envelope& g) { g.SetDynamicsEnabled(i == 0); }); break;
    case 44: {
        // The table value is clamped before it is scaled, so the scaled time can exceed 40000 ms.
        const double a = std::clamp(Table(kStep5, kEnv2AttackMs, n), 0.1, 40000.0) * 1.244;
        envelopes(kEnv2Generators, [a](Envelope& g) { g.SetAttackTime(a); });
        break;
    }
    case 45: {
        const double d = std::clamp(Table(kStep5, kEnv2DecayMs, n), 0.1, 40000.0) * 0.64;
        envelopes(kEnv2Generators, [d](Envelope& g) { g.SetDecayTime(d); });
        break;
    }
    case 46: {
        const double s = std::clamp(Table(kStep5, kEnv2Sustain, n), 0.0, 1.0);
        envelopes(kEnv2Generators, [s](Envelope& g) { g.SetSustainLevel(s); });
        break;
    }
    case 47: {
        const double r = std::clamp(Table(kStep5, kEnv2ReleaseMs, n), 0.1, 40000.0) * 0.87;
        envelopes(kEnv2Generators, [r](Envelope& g) { g.SetReleaseTime(r); });
        break;
    }
    case 48: {
        // At n = 1 the key follow reaches 1.021178, just above 1.
        const double k = Table(kStep10, kEnv2KeyFollow, n);
        envelopes(kEnv2Generators, [k](Envelope& g) { g.SetKeyFollow(k); });
        break;
    }
    case 49: envelopes(kEnv2Generators, [i](Envelope& g) { g.SetDynamicsEnabled(i == 0); }); break;
    // One knob drives two rates: the plain rate p and a table rate. For example, n = 0.5 gives a
    // random rate of 0.745.
    case 50:
        e.SetLfoRate(p);
        e.SetLfoRandomRate(Table(kStep5, kLfoRandomRate, n));
        break;
    // Out-of-range LFO waves fall back to 0.
    case 51: e.SetLfoWave(i >= 0 && i <= 4 ? i : 0); break;
    case 52: e.SetLfoDelay(p); break;
    case 53: e.SetVcoModLfoAmount(p); break;
    case 54: e.SetVcoModEnv1Amount(p); break;
    case 55: e.SetPulseWidth(p); break;
    case 56: e.SetPwmAmount(p); break;
    // Out-of-range choices are clamped to 0..2 here, not replaced by a default.
    case 57: e.SetPwmSource(static_cast<PwmSource>(std::clamp(i, 0, 2))); break;
    case 58: e.SetPwmPolarity(i != 0 ? Polarity::Inv : Polarity::Nrm); break;
    case 59: e.SetCrossModManual(p); break;
    case 60: e.SetCrossModEnv1Amount(p); break;
    case 61: e.SetCrossModPolarity(i != 0 ? Polarity::Inv : Polarity::Nrm); break;
    case 62: e.SetVcoSync(static_cast<VcoSync>(std::clamp(i, 0, 2))); break;
    // n itself, not the plain value. n is worked back from the plain value (as a restored
    // state gives it), so on the table's flat top a knob at 1.0 reaches the envelopes as 0.95,
    // live and restored alike.
    case 63: envelopes(kAllGenerators, [n](Envelope& g) { g.SetDynamicsTime(std::clamp(n, 0.0, 1.0)); }); break;
    case 64: {
        // For example, p = 0.39 lies halfway between 0.26 and 0.52, giving a level of 0.342 + 0.5
        // × 0.238 = 0.461.
        const double v = LookupAt(kDynLevelX.data(), kDynLevelY.data(), 5, std::clamp(p, 0.0, 1.0));
        envelopes(kAllGenerators, [v](Envelope& g) { g.SetDynamicsLevel(v); });
        break;
    }
    // Choice 0 turns the reset on; any other choice turns it off.
    case 65: envelopes(kAllGenerators, [i](Envelope& g) { g.SetResetOnTrigger(i == 0); }); break;
    // Any nonzero choice turns LFO sync on; the division is passed as its rounded choice.
    case 181: e.SetLfoSync(i != 0); break;
    case 182: e.SetLfoSyncDivision(i); break;
    case 189: e.SetVco1RangeKnob(i != 0); break;
    case 190: e.SetVco1RangeSemi(i); break;
    case 191: e.SetVco2RangeKnob(i != 0); break;
    case 192: e.SetVco2RangeSemi(i); break;
    default: break;
    }
}

} // namespace hlv
