// Value curves of the shaped parameters: breakpoint tables of measured responses, mapping a
// normalized 0..1 value to the plain value (ms, Hz, octaves, semitones, cents, 0..1) and back.
// Pure functions over read-only tables; safe on any thread.
#pragma once

#include <array>
#include <span>

namespace hlv {

// One curve per shaped mapping; the display shapes and the parameter spec table's curves share them.
enum class CurveId {
    kBalance,
    kGlideTime,
    kLfo2Rate,
    kVco2Fine,
    kHpfCutoff,
    kVcfCutoff,
    kVcfEnvAmount,
    kVcfLfoAmount,
    kVcaLevel,
    kVcaLfoAmount,
    kEnvAttack,
    kEnv1Decay,
    kEnvSustain,
    kEnv1Release,
    kEnv2Decay,
    kEnv2Release,
    kLfo1Rate,
    kLfo1Delay,
    kVcoModLfo,
    kVcoModEnv,
    kPulseWidth,
    kPwmAmount,
    kDynamicsTime,
};
inline constexpr int kCurveCount = 23;

// Points (x, y) with strictly increasing x; x = xScale x normalized (100 for most tables,
// 1 for Balance and GlideTime).
struct BreakpointTable {
    std::span<const double> x;
    std::span<const double> y;
    double xScale;
};

// The table of a curve; empty spans for the formula curves (Lfo2Rate, PulseWidth).
const BreakpointTable& CurveTable(CurveId curve);

// Plain value for normalized n (clamped to 0..1) within the range min..max.
double CurveValue(CurveId curve, double n, double min, double max);
// Normalized value (0..1) for a plain value v already inside min..max.
double CurveNormalized(CurveId curve, double v, double min, double max);

// The parameter spec table's curve form: (n, min, max) -> plain value.
using SpecCurve = double (*)(double n, double min, double max);
template <CurveId kCurve>
double SpecCurveOf(double n, double min, double max) {
    return CurveValue(kCurve, n, min, max);
}

// VCF cutoff in Hz: interpolates the base-2 logarithms of the cutoff table, clamped to
// min..max; min when the range is not positive and increasing.
double VcfCutoffHzFromNormalized(double n, double min, double max);

// log2 of the 19 cutoff frequencies, 5 Hz .. 30000 Hz.
inline constexpr int kVcfCutoffPointCount = 19;
std::array<double, kVcfCutoffPointCount> BuildVcfCutoffBreakpoints();
// The table above, built on first use (a function-local static, so no initialisation order
// or dropped static initialiser can leave it empty), read-only afterwards.
const std::array<double, kVcfCutoffPointCount>& VcfCutoffBreakpoints();

// Envelope times handed to the voices: ENV attack 2..22000 ms; decay and release through the
// ENV2 tables for both envelopes, 0.1..20000 ms.
double EnvAttackMsFromNormalized(double n);
double EnvDecayMsFromNormalized(double n);
double EnvReleaseMsFromNormalized(double n);

} // namespace hlv
