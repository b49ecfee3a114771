// Value curves against the published breakpoints and worked points, in both directions, and
// the envelope-time curves the engine uses.
#include "params/param-curves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>

namespace hlv {
namespace {

// Expect a relative error within 1e-12 (absolute near 0).
void ExpectClose(double actual, double expected, const std::string& what) {
    // The tolerance scales with the expected magnitude but never falls below 1e-12 absolute, so an
    // expected zero still gets a usable bound.
    EXPECT_NEAR(actual, expected, 1e-12 * std::max(1.0, std::fabs(expected))) << what;
}

// One forward check: CurveValue(curve, n, min, max) should give expected for the normalized value
// n.
struct ForwardCase {
    CurveId curve;
    double min;
    double max;
    double n;
    double expected;
    const char* what;
};

TEST(ValueCurves, ReproducePublishedWorkedPoints) {
    // Interpolates in log2 12.5/15 of the way from 5 Hz to 20 Hz, giving about 15.87 Hz. So the
    // first cutoff segment spans 0..15 on the 0..100 scale, where n = 0.125 sits at 12.5.
    const double cutoffAtEighth =
        std::exp2(std::log2(5.0) + (12.5 / 15.0) * (std::log2(20.0) - std::log2(5.0)));
    // Expected values are table points or interpolations between them. Glide 0.55 gives 46.5,
    // halfway between 28 at 0.5 and 65 at 0.6, while hpf 0.175 and lfo 0.05 expect geometric means
    // of two table values. Pulse width runs backwards: 50 at 0 and 0 at 1. The LFO2 rows expect
    // 0.016 times 1000 to the power n^0.33, which collapses to 0 when min is 0. Attack and decay
    // ends such as 2.5312 come from the tables and lie inside min and max.
    const ForwardCase cases[] = {
        {CurveId::kVcfCutoff, 5, 30000, 0.0, 5.0, "cutoff bottom"},
        {CurveId::kVcfCutoff, 5, 30000, 0.5, 548.75, "cutoff centre"},
        {CurveId::kVcfCutoff, 5, 30000, 1.0, 30000.0, "cutoff top"},
        {CurveId::kVcfCutoff, 5, 30000, 0.125, cutoffAtEighth, "cutoff in first segment"},
        {CurveId::kVcfCutoff, 5, 30000, 0.2, 55.6, "cutoff at x 20"},
        {CurveId::kHpfCutoff, 20, 1550, 0.0, 20.0, "hpf flat start"},
        {CurveId::kHpfCutoff, 20, 1550, 0.1, 20.0, "hpf flat to 0.1"},
        {CurveId::kHpfCutoff, 20, 1550, 0.175, std::sqrt(21.36 * 30.39), "hpf geometric"},
        {CurveId::kHpfCutoff, 20, 1550, 0.225, 30.39, "hpf flat 0.2..0.25"},
        {CurveId::kHpfCutoff, 20, 1550, 0.5, 250.6, "hpf centre"},
        {CurveId::kHpfCutoff, 20, 1550, 1.0, 1550.0, "hpf top"},
        {CurveId::kGlideTime, 0, 2645, 0.25, 14.0, "glide linear start"},
        {CurveId::kGlideTime, 0, 2645, 0.5, 28.0, "glide at 0.5"},
        {CurveId::kGlideTime, 0, 2645, 0.55, 46.5, "glide between points"},
        {CurveId::kGlideTime, 0, 2645, 0.6, 65.0, "glide at 0.6"},
        {CurveId::kGlideTime, 0, 2645, 1.0, 2645.0, "glide top"},
        {CurveId::kPulseWidth, 0, 50, 0.0, 50.0, "pulse width square"},
        {CurveId::kPulseWidth, 0, 50, 0.5, 25.0, "pulse width half"},
        {CurveId::kPulseWidth, 0, 50, 1.0, 0.0, "pulse width thinnest"},
        {CurveId::kLfo2Rate, 0.016, 16, 0.0, 0.016, "lfo2 slowest"},
        {CurveId::kLfo2Rate, 0.016, 16, 1.0, 16.0, "lfo2 fastest"},
        {CurveId::kLfo2Rate, 0.016, 16, 0.5, 0.016 * std::pow(1000.0, std::pow(0.5, 0.33)),
         "lfo2 power law"},
        {CurveId::kLfo2Rate, 0.0, 16, 0.5, 0.0, "lfo2 without positive range"},
        {CurveId::kLfo1Rate, 0.02, 65.11, 0.0, 0.02, "lfo slowest"},
        {CurveId::kLfo1Rate, 0.02, 65.11, 0.05, std::sqrt(0.02 * 0.0337), "lfo geometric"},
        {CurveId::kLfo1Rate, 0.02, 65.11, 0.5, 1.1702, "lfo centre"},
        {CurveId::kLfo1Rate, 0.02, 65.11, 1.0, 65.1064, "lfo fastest"},
        {CurveId::kEnvAttack, 2, 20352.1, 0.0, 2.5312, "attack shortest"},
        {CurveId::kEnvAttack, 2, 20352.1, 0.5, 206.625, "attack centre"},
        {CurveId::kEnvAttack, 2, 20352.1, 1.0, 20352.0833, "attack longest"},
        {CurveId::kEnv2Decay, 0.1, 20000, 0.0, 7.5, "env2 decay shortest"},
        {CurveId::kEnv2Decay, 0.1, 20000, 0.5, 388.8438, "env2 decay centre"},
        {CurveId::kEnv2Decay, 0.1, 20000, 1.0, 19744.8125, "env2 decay longest"},
        {CurveId::kVco2Fine, -50, 50, 0.0, -49.862823, "fine bottom"},
        {CurveId::kVco2Fine, -50, 50, 0.5, 0.0, "fine centre"},
        {CurveId::kVco2Fine, -50, 50, 1.0, 49.862823, "fine top"},
        {CurveId::kBalance, 0, 1, 0.025, 0.008, "balance between points"},
        {CurveId::kBalance, 0, 1, 0.5, 0.5, "balance centre"},
        {CurveId::kDynamicsTime, 0, 1, 0.95, 1.0, "dynamics time reaches 1"},
        {CurveId::kDynamicsTime, 0, 1, 0.05, 0.0, "dynamics time dead start"},
        {CurveId::kVcfEnvAmount, 0, 9.1168, 0.5, 4.5259, "env amount centre"},
        {CurveId::kEnvSustain, 0, 1, 0.5, 0.356732, "sustain centre"},
        {CurveId::kVcaLevel, 0, 1, 0.0, 0.039865, "vca level floor"},
        {CurveId::kVcaLfoAmount, 0, 1, 1.0, 0.9612, "vca lfo top"},
    };
    for (const ForwardCase& c : cases) {
        ExpectClose(CurveValue(c.curve, c.n, c.min, c.max), c.expected, c.what);
    }
}

// Length and ordinate sum of one breakpoint table.
struct TableSum {
    CurveId curve;
    std::size_t points;
    double sum; // of the published ordinates
};

// Each table, sampled at its own abscissae, gives back its published ordinates: the
// per-point check catches segment-search faults, the sum of the published values catches a
// mistyped entry.
TEST(ValueCurves, EveryTableHitsItsPublishedBreakpoints) {
    // LFO1 Rate has 20 points, Glide Time 7 and VCF Cutoff 19; every other table listed has 21.
    const TableSum tables[] = {
        {CurveId::kEnvAttack, 21, 52536.1561},   {CurveId::kEnv1Decay, 21, 32552.6771},
        {CurveId::kEnv1Release, 21, 30620.2399}, {CurveId::kEnv2Decay, 21, 67521.3438},
        {CurveId::kEnv2Release, 21, 65803.8541}, {CurveId::kEnvSustain, 21, 8.423422},
        {CurveId::kDynamicsTime, 21, 7.5311},    {CurveId::kHpfCutoff, 21, 10954.04},
        {CurveId::kLfo1Delay, 21, 43140.0},      {CurveId::kLfo1Rate, 20, 204.7209},
        {CurveId::kPwmAmount, 21, 11.081478},    {CurveId::kVcaLevel, 21, 6.444279},
        {CurveId::kVcaLfoAmount, 21, 11.8177},   {CurveId::kVcfEnvAmount, 21, 97.0886},
        {CurveId::kVcfLfoAmount, 21, 65.62},     {CurveId::kVco2Fine, 21, 2.78563},
        {CurveId::kVcoModEnv, 21, 67.0462},      {CurveId::kVcoModLfo, 21, 167.9406},
        {CurveId::kBalance, 21, 10.325},         {CurveId::kGlideTime, 7, 4244.0},
        {CurveId::kVcfCutoff, 19, 105243.33},
    };
    for (const TableSum& t : tables) {
        const BreakpointTable& table = CurveTable(t.curve);
        // Both axes must have the listed length before the per-point loop indexes them.
        ASSERT_EQ(table.y.size(), t.points);
        ASSERT_EQ(table.x.size(), t.points);
        double sum = 0.0;
        for (std::size_t k = 0; k < t.points; ++k) {
            // A wide range, so only the table shapes the value (the cutoff needs min > 0).
            const double min = t.curve == CurveId::kVcfCutoff ? 1e-9 : -1e9;
            // Dividing the stored abscissa by xScale gives the normalized input that should land
            // on point k.
            const double value = CurveValue(t.curve, table.x[k] / table.xScale, min, 1e9);
            // x = 100 (x_k / 100) may land a rounding step into the next segment.
            EXPECT_NEAR(value, table.y[k], 1e-9 * std::max(1.0, std::fabs(table.y[k])))
                << "curve " << static_cast<int>(t.curve) << " point " << k;
            // Summing the computed values, rather than table.y, compares what the curve actually
            // returns against the published total.
            sum += value;
        }
        // The relative tolerance on the total is 1e-8, looser than per point, because the errors
        // of up to 21 points add up.
        EXPECT_NEAR(sum, t.sum, 1e-8 * std::max(1.0, t.sum)) << static_cast<int>(t.curve);
    }
}

// One inverse check: CurveNormalized(curve, v, min, max) should give expected.
struct InverseCase {
    CurveId curve;
    double min;
    double max;
    double v;
    double expected;
    const char* what;
};

TEST(ValueCurves, InverseWorkedPoints) {
    // The inverse of a flat segment returns one of its ends: plain 1.0 of Dynamics Time maps to
    // 0.95, but 9.1168 of VCF Env Amount maps to 1.0. Values past the table ends clamp: 0.01 below
    // the VCA floor gives 0, and 20352.1 above the last attack point gives 1. Cutoff 10 Hz lies
    // midway between 5 and 20 in log2, so it lands halfway through the 0..15 segment, at 7.5/100.
    const InverseCase cases[] = {
        {CurveId::kDynamicsTime, 0, 1, 1.0, 0.95, "dynamics time has no top test"},
        {CurveId::kDynamicsTime, 0, 1, 0.0838, 0.2, "dynamics time flat segment"},
        {CurveId::kVcaLevel, 0, 1, 0.039865, 0.0, "vca level floor"},
        {CurveId::kVcaLevel, 0, 1, 0.01, 0.0, "vca level below floor"},
        {CurveId::kHpfCutoff, 20, 1550, 20.0, 0.0, "hpf bottom"},
        {CurveId::kHpfCutoff, 20, 1550, 30.39, 0.2, "hpf start of flat"},
        {CurveId::kLfo2Rate, 0.016, 16, 0.016, 0.0, "lfo2 bottom"},
        {CurveId::kLfo2Rate, 0.016, 16, 16.0, 1.0, "lfo2 top"},
        {CurveId::kPulseWidth, 0, 50, 50.0, 0.0, "pulse width square"},
        {CurveId::kPulseWidth, 0, 50, 12.5, 0.75, "pulse width quarter"},
        {CurveId::kEnvAttack, 2, 20352.1, 20352.1, 1.0, "attack above the last point"},
        {CurveId::kEnvAttack, 2, 20352.1, 2.0, 0.0, "attack below the first point"},
        {CurveId::kVcfCutoff, 5, 30000, 548.75, 0.5, "cutoff centre"},
        {CurveId::kVcfCutoff, 5, 30000, 10.0, 7.5 / 100.0, "cutoff log2 midway 5..20"},
        {CurveId::kVcfEnvAmount, 0, 9.1168, 9.1168, 1.0, "env amount flat top"},
        {CurveId::kGlideTime, 0, 2645, 14.0, 0.25, "glide without division"},
        {CurveId::kBalance, 0, 1, 0.008, 0.025, "balance without division"},
    };
    for (const InverseCase& c : cases) {
        ExpectClose(CurveNormalized(c.curve, c.v, c.min, c.max), c.expected, c.what);
    }
}

TEST(ValueCurves, NotANumberTakesTheLastPointOfATable) {
    const double nan = std::nan("");
    // A NaN input yields the table's last ordinate from CurveValue, the range maximum from the
    // cutoff function, and 0 from CurveNormalized.
    EXPECT_EQ(CurveValue(CurveId::kEnvAttack, nan, 2.0, 20352.1), 20352.0833);
    EXPECT_DOUBLE_EQ(VcfCutoffHzFromNormalized(nan, 5.0, 30000.0), 30000.0);
    EXPECT_EQ(CurveNormalized(CurveId::kEnvAttack, nan, 2.0, 20352.1), 0.0);
}

TEST(VcfCutoffCurve, ClampsToTheGivenRangeAndRejectsBadRanges) {
    // The result is clamped to [min, max], so the table top of 30000 Hz becomes 12000. A min of 0,
    // where log2 has no value, and a min above max both return min unchanged.
    EXPECT_EQ(VcfCutoffHzFromNormalized(1.0, 5.0, 12000.0), 12000.0);
    EXPECT_EQ(VcfCutoffHzFromNormalized(0.0, 100.0, 30000.0), 100.0);
    EXPECT_EQ(VcfCutoffHzFromNormalized(0.5, 0.0, 30000.0), 0.0);
    EXPECT_EQ(VcfCutoffHzFromNormalized(0.5, 300.0, 200.0), 300.0);
    // An n below 0 gives the bottom of the range.
    EXPECT_EQ(VcfCutoffHzFromNormalized(-3.0, 5.0, 30000.0), 5.0);
}

TEST(VcfCutoffCurve, BreakpointsAreLog2OfTheCutoffTableFromFirstUse) {
    // Two threads racing to the first use see one fully built table.
    const std::array<double, kVcfCutoffPointCount>* seen[2] = {};
    std::thread a([&] { seen[0] = &VcfCutoffBreakpoints(); });
    std::thread b([&] { seen[1] = &VcfCutoffBreakpoints(); });
    a.join();
    b.join();
    EXPECT_EQ(seen[0], seen[1]);
    const auto& breakpoints = *seen[0];
    // The cached table must equal a fresh build. Entry 0 is log2 of 5 Hz, entry 8 is log2 of the
    // 548.75 Hz centre, and entry 18 is log2 of 30000 Hz.
    EXPECT_EQ(breakpoints, BuildVcfCutoffBreakpoints());
    EXPECT_DOUBLE_EQ(breakpoints[0], std::log2(5.0));
    EXPECT_DOUBLE_EQ(breakpoints[8], std::log2(548.75));
    EXPECT_DOUBLE_EQ(breakpoints[18], std::log2(30000.0));
}

TEST(EnvelopeTimeCurves, AttackFollowsTheAttackTableWithinTwoTo22000Ms) {
    EXPECT_EQ(EnvAttackMsFromNormalized(0.0), 2.5312);
    EXPECT_EQ(EnvAttackMsFromNormalized(0.5), 206.625);
    EXPECT_EQ(EnvAttackMsFromNormalized(1.0), 20352.0833);
    // Normalized 3.0 is clamped to the top and gives the same 20352.0833 ms as 1.0.
    EXPECT_EQ(EnvAttackMsFromNormalized(3.0), 20352.0833);
}

// Both envelopes hand the voices decay and release times from the ENV2 tables, while the
// host shows ENV1 Decay and Release through the ENV1 tables; the two deliberately differ.
TEST(EnvelopeTimeCurves, DecayAndReleaseUseTheEnv2TablesNotTheEnv1Display) {
    // At the centre the ENV2 decay table gives 388.8438 ms while ENV1's gives 175.3542, so using
    // the wrong table shows up here at once.
    EXPECT_EQ(EnvDecayMsFromNormalized(0.5), 388.8438);
    EXPECT_EQ(CurveValue(CurveId::kEnv1Decay, 0.5, 0.1, 10000.0), 175.3542);
    EXPECT_EQ(EnvReleaseMsFromNormalized(0.5), 382.4167);
    EXPECT_EQ(CurveValue(CurveId::kEnv1Release, 0.5, 0.1, 10000.0), 151.0417);
    EXPECT_EQ(EnvDecayMsFromNormalized(1.0), 19744.8125);
    EXPECT_EQ(EnvReleaseMsFromNormalized(0.0), 9.8125);
    // n accumulates 0.01 steps with rounding, so the sampled points are only near the hundredths.
    // Both sides receive the same n, so exact equality still holds.
    for (double n = 0.0; n <= 1.0; n += 0.01) {
        EXPECT_EQ(EnvDecayMsFromNormalized(n), CurveValue(CurveId::kEnv2Decay, n, 0.1, 20000.0));
        EXPECT_EQ(EnvReleaseMsFromNormalized(n),
                  CurveValue(CurveId::kEnv2Release, n, 0.1, 20000.0));
    }
}

} // namespace
} // namespace hlv
