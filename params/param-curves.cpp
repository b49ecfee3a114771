// Value curves: the published breakpoint tables and the interpolation rules in both
// directions. Tables are constant-initialised arrays; only the cutoff's log2 table is
// computed, on first use.
#include "params/param-curves.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "params/param-curve-tables.h"

namespace hlv {

namespace {

using namespace curve_tables;

enum class Interp {
    kLinear,
    kGeometric,       // y0 (y1 / y0)^t on every segment
    kGeometricRising, // geometric on rising segments above 0, else linear
    kLog2Cutoff,      // linear in log2 Hz over the cutoff breakpoints
    kFormula,         // no table
};

enum class ResultClamp { kRange, kUnit, kNone };

struct CurveDef {
    BreakpointTable table;
    Interp interp;
    ResultClamp clamp;
    bool inverseTopTest; // a value at or above the last point gives 1
};

constexpr BreakpointTable Table(std::span<const double> x, std::span<const double> y,
                                double xScale = 100.0) {
    return BreakpointTable{x, y, xScale};
}

// Indexed by CurveId.
constexpr CurveDef kCurves[] = {
    {Table(kBalanceX, kBalanceY, 1.0), Interp::kLinear, ResultClamp::kNone, true},
    {Table(kGlideTimeX, kGlideTimeY, 1.0), Interp::kLinear, ResultClamp::kRange, true},
    {Table({}, {}), Interp::kFormula, ResultClamp::kNone, true}, // Lfo2Rate
    {Table(kX21, kVco2FineY), Interp::kLinear, ResultClamp::kRange, true},
    {Table(kX21, kHpfCutoffY), Interp::kGeometricRising, ResultClamp::kRange, true},
    {Table(kVcfCutoffX, kVcfCutoffY), Interp::kLog2Cutoff, ResultClamp::kRange, true},
    {Table(kX21, kVcfEnvAmountY), Interp::kLinear, ResultClamp::kRange, true},
    {Table(kX21, kVcfLfoAmountY), Interp::kLinear, ResultClamp::kRange, true},
    {Table(kX21, kVcaLevelY), Interp::kLinear, ResultClamp::kUnit, true},
    {Table(kX21, kVcaLfoAmountY), Interp::kLinear, ResultClamp::kUnit, true},
    {Table(kX21, kEnvAttackY), Interp::kLinear, ResultClamp::kRange, true},
    {Table(kX21, kEnv1DecayY), Interp::kLinear, ResultClamp::kRange, true},
    {Table(kX21, kEnvSustainY), Interp::kLinear, ResultClamp::kUnit, true},
    {Table(kX21, kEnv1ReleaseY), Interp::kLinear, ResultClamp::kRange, true},
    {Table(kX21, kEnv2DecayY), Interp::kLinear, ResultClamp::kRange, true},
    {Table(kX21, kEnv2ReleaseY), Interp::kLinear, ResultClamp::kRange, true},
    {Table(kLfo1RateX, kLfo1RateY), Interp::kGeometric, ResultClamp::kRange, true},
    {Table(kX21, kLfo1DelayY), Interp::kLinear, ResultClamp::kRange, true},
    {Table(kX21, kVcoModLfoY), Interp::kLinear, ResultClamp::kRange, true},
    {Table(kX21, kVcoModEnvY), Interp::kLinear, ResultClamp::kRange, true},
    {Table({}, {}), Interp::kFormula, ResultClamp::kNone, true}, // PulseWidth
    {Table(kX21, kPwmAmountY), Interp::kLinear, ResultClamp::kUnit, true},
    // Dynamics Time's inverse has no top test: 1 maps back to 0.95, where the curve first
    // reaches 1.
    {Table(kX21, kDynamicsTimeY), Interp::kLinear, ResultClamp::kUnit, false},
};

static_assert(std::size(kCurves) == kCurveCount, "one definition per CurveId");

const CurveDef& Def(CurveId curve) {
    return kCurves[static_cast<int>(curve)];
}

// Keeps NaN (the table rule maps it to the last point); never undefined for hi < lo.
double ClampTo(double v, double lo, double hi) {
    if (v < lo) {
        return lo;
    }
    return v > hi ? hi : v;
}

double ApplyClamp(ResultClamp clamp, double v, double min, double max) {
    switch (clamp) {
    case ResultClamp::kRange:
        return ClampTo(v, min, max);
    case ResultClamp::kUnit:
        return ClampTo(v, 0.0, 1.0);
    case ResultClamp::kNone:
        break;
    }
    return v;
}

// Forward rule: the first point k >= 1 with x <= x_k closes the segment; NaN, which no point
// satisfies, gives the last y.
double TableForward(const BreakpointTable& t, double n, Interp interp) {
    const double x = ClampTo(n, 0.0, 1.0) * t.xScale;
    const std::size_t count = t.y.size();
    for (std::size_t k = 1; k < count; ++k) {
        if (x <= t.x[k]) {
            const double x0 = t.x[k - 1];
            const double y0 = t.y[k - 1];
            const double y1 = t.y[k];
            const double f = (x - x0) / (t.x[k] - x0);
            const bool geometric = interp == Interp::kGeometric ||
                                   (interp == Interp::kGeometricRising && y1 > y0 && y0 > 0.0);
            if (!geometric) {
                return y0 + f * (y1 - y0);
            }
            // y0 (y1 / y0)^1 can land an ulp above y1; above the top of a segment that is
            // followed by a flat one, the inverse would then jump to the flat segment's end.
            return f >= 1.0 ? y1 : y0 * std::pow(y1 / y0, f);
        }
    }
    return t.y[count - 1];
}

double LinearFraction(double v, double y0, double y1) {
    return y1 > y0 ? (v - y0) / (y1 - y0) : 0.0;
}

// First k in 1..last with key[k] >= value (binary search; the keys increase).
std::size_t FirstAtOrAbove(std::span<const double> keys, double value) {
    std::size_t lo = 1;
    std::size_t hi = keys.size() - 1;
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (keys[mid] < value) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo;
}

double TableInverse(const CurveDef& def, double v) {
    const BreakpointTable& t = def.table;
    const std::size_t count = t.y.size();
    if (std::isnan(v) || v <= t.y[0]) {
        return 0.0;
    }
    if (def.inverseTopTest && v >= t.y[count - 1]) {
        return 1.0;
    }
    std::size_t k = 1;
    if (def.interp == Interp::kLog2Cutoff) {
        k = FirstAtOrAbove(t.y, v);
    } else {
        while (k < count && t.y[k] < v) {
            ++k;
        }
        if (k == count) {
            return 1.0;
        }
    }
    const double y0 = t.y[k - 1];
    const double y1 = t.y[k];
    double f = LinearFraction(v, y0, y1);
    switch (def.interp) {
    case Interp::kGeometric:
        if (y1 / y0 > 1.0) {
            f = std::log(v / y0) / std::log(y1 / y0);
        }
        break;
    case Interp::kGeometricRising:
        f = y1 > y0 && y0 > 0.0 ? std::log(v / y0) / std::log(y1 / y0) : 0.0;
        break;
    case Interp::kLog2Cutoff: {
        const auto& b = VcfCutoffBreakpoints();
        if (b[k] > b[k - 1]) {
            f = (std::log2(v) - b[k - 1]) / (b[k] - b[k - 1]);
        }
        break;
    }
    case Interp::kLinear:
    case Interp::kFormula:
        break;
    }
    const double x = t.x[k - 1] + f * (t.x[k] - t.x[k - 1]);
    return ClampTo(x / t.xScale, 0.0, 1.0);
}

// LFO2 rate: min (max / min)^(c^0.33), a power law that spends more of the knob on slow rates.
constexpr double kLfo2RateExponent = 0.33;

double Lfo2RateValue(double n, double min, double max) {
    if (min > 0.0 && max > min) {
        const double c = ClampTo(n, 0.0, 1.0);
        return min * std::pow(max / min, std::pow(c, kLfo2RateExponent));
    }
    return min;
}

double Lfo2RateNormalized(double v, double min, double max) {
    if (min > 0.0 && max > min && v > min) {
        if (v >= max) {
            return 1.0;
        }
        const double r = ClampTo(std::log(v / min) / std::log(max / min), 0.0, 1.0);
        return std::pow(r, 1.0 / kLfo2RateExponent);
    }
    return 0.0;
}

// Pulse width in percent: normalized 0 is a square wave (50 %), 1 the thinnest pulse (0 %).
constexpr double kPulseWidthMax = 50.0;

} // namespace

const BreakpointTable& CurveTable(CurveId curve) {
    return Def(curve).table;
}

double CurveValue(CurveId curve, double n, double min, double max) {
    switch (curve) {
    case CurveId::kLfo2Rate:
        return Lfo2RateValue(n, min, max);
    case CurveId::kPulseWidth:
        return (1.0 - ClampTo(n, 0.0, 1.0)) * kPulseWidthMax;
    case CurveId::kVcfCutoff:
        return VcfCutoffHzFromNormalized(n, min, max);
    default:
        break;
    }
    const CurveDef& def = Def(curve);
    return ApplyClamp(def.clamp, TableForward(def.table, n, def.interp), min, max);
}

double CurveNormalized(CurveId curve, double v, double min, double max) {
    switch (curve) {
    case CurveId::kLfo2Rate:
        return Lfo2RateNormalized(v, min, max);
    case CurveId::kPulseWidth:
        return 1.0 - ClampTo(v, 0.0, kPulseWidthMax) / kPulseWidthMax;
    default:
        break;
    }
    return TableInverse(Def(curve), v);
}

std::array<double, kVcfCutoffPointCount> BuildVcfCutoffBreakpoints() {
    std::array<double, kVcfCutoffPointCount> breakpoints{};
    for (int k = 0; k < kVcfCutoffPointCount; ++k) {
        breakpoints[static_cast<std::size_t>(k)] = std::log2(kVcfCutoffY[k]);
    }
    return breakpoints;
}

const std::array<double, kVcfCutoffPointCount>& VcfCutoffBreakpoints() {
    static const std::array<double, kVcfCutoffPointCount> kVcfCutoffBreakpoints =
        BuildVcfCutoffBreakpoints();
    return kVcfCutoffBreakpoints;
}

double VcfCutoffHzFromNormalized(double n, double min, double max) {
    if (!(min > 0.0) || !(max > min)) {
        return min;
    }
    // NaN behaves as in the table curves: the last point.
    const double x = std::isnan(n) ? 100.0 : 100.0 * ClampTo(n, 0.0, 1.0);
    const std::size_t k = FirstAtOrAbove(kVcfCutoffX, x);
    const auto& b = VcfCutoffBreakpoints();
    const double t = (x - kVcfCutoffX[k - 1]) / (kVcfCutoffX[k] - kVcfCutoffX[k - 1]);
    const double log2Hz = b[k - 1] + t * (b[k] - b[k - 1]);
    return ClampTo(std::exp2(log2Hz), min, max);
}

double EnvAttackMsFromNormalized(double n) {
    return ClampTo(TableForward(Def(CurveId::kEnvAttack).table, n, Interp::kLinear), 2.0,
                   22000.0);
}

double EnvDecayMsFromNormalized(double n) {
    return ClampTo(TableForward(Def(CurveId::kEnv2Decay).table, n, Interp::kLinear), 0.1,
                   20000.0);
}

double EnvReleaseMsFromNormalized(double n) {
    return ClampTo(TableForward(Def(CurveId::kEnv2Release).table, n, Interp::kLinear), 0.1,
                   20000.0);
}

} // namespace hlv
