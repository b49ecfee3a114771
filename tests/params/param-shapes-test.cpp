// The 24 display shapes through the kit's parameter: display kinds, round trips in both
// directions, clamping, and the declared-maximum edge of the envelope times.
#include "params/param-shapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <typeinfo>

namespace hlv {
namespace {

// One row per shape. The name doubles as the parameter's name and the failure label, min and max
// are the declared range, and displayKind is what DisplayKind must return. strictlyIncreasing
// decides whether the normalized round trip is checked at every sampled point or only where the
// curve is seen to rise.
struct ShapeCase {
    std::shared_ptr<const IParam::Shape> shape;
    const char* name;
    double min;
    double max;
    int displayKind;
    bool strictlyIncreasing; // every normalized value has its own plain value
};

// Builds a default-constructed S behind a shared pointer to the const base, so one vector can hold
// every shape type.
template <typename S>
ShapeCase Case(const char* name, double min, double max, int kind, bool strict) {
    return ShapeCase{std::make_shared<S>(), name, min, max, kind, strict};
}

// Builds a fresh list on each call. The first test pins its size at 24. Rows marked false have
// flat stretches, where many normalized values give one plain value.
std::vector<ShapeCase> AllShapes() {
    return {
        Case<BalanceShape>("Balance", 0, 1, 0, true),
        Case<GlideTimeShape>("GlideTime", 0, 2645, 0, true),
        Case<Lfo2RateShape>("Lfo2Rate", 0.016, 16, 1, true),
        Case<Vco2FineShape>("Vco2Fine", -50, 50, 0, true),
        Case<HpfCutoffShape>("HpfCutoff", 20, 1550, 1, false),
        Case<VcfCutoffShape>("VcfCutoff", 5, 30000, 1, true),
        Case<VcfEnvAmountShape>("VcfEnvAmount", 0, 9.1168, 0, false),
        Case<VcfLfoAmountShape>("VcfLfoAmount", 0, 5.73, 0, true),
        Case<VcaLevelShape>("VcaLevel", 0, 1, 0, true),
        Case<VcaLfoAmountShape>("VcaLfoAmount", 0, 1, 0, false),
        Case<Env1AttackShape>("Env1Attack", 2, 20352.1, 6, true),
        Case<Env1DecayShape>("Env1Decay", 0.1, 10000, 6, true),
        Case<EnvSustainShape>("EnvSustain", 0, 1, 0, true),
        Case<Env1ReleaseShape>("Env1Release", 0.1, 10000, 6, true),
        Case<Env2AttackShape>("Env2Attack", 2, 20352.1, 6, true),
        Case<Env2DecayShape>("Env2Decay", 0.1, 20000, 6, true),
        Case<Env2ReleaseShape>("Env2Release", 0.1, 20000, 6, true),
        Case<Lfo1RateShape>("Lfo1Rate", 0.02, 65.11, 1, true),
        Case<Lfo1DelayShape>("Lfo1Delay", 0, 3955, 0, false),
        Case<VcoModLfoShape>("VcoModLfo", 0, 61, 0, false),
        Case<VcoModEnvShape>("VcoModEnv", 0, 24.06, 0, false),
        Case<PulseWidthShape>("PulseWidth", 0, 50, 0, true),
        Case<PwmAmountShape>("PwmAmount", 0, 1, 0, true),
        Case<DynamicsTimeShape>("DynamicsTime", 0, 1, 0, false),
    };
}

// Declares a number whose default is its minimum, with step 0.001, empty unit strings and the
// case's shape, so that only the shape varies between cases.
IParam Declared(const ShapeCase& c) {
    IParam param;
    param.DefineNumber(c.name, c.min, c.min, c.max, 0.001, "", 0, "", *c.shape);
    return param;
}

TEST(DisplayShapes, ReportTheirDisplayKindAndDuplicateTheirOwnClass) {
    const auto shapes = AllShapes();
    EXPECT_EQ(shapes.size(), 24u);
    for (const ShapeCase& c : shapes) {
        EXPECT_EQ(c.shape->DisplayKind(), c.displayKind) << c.name;
        const auto copy = c.shape->Duplicate();
        // Binding to references makes typeid report the dynamic class of each polymorphic object;
        // typeid on the pointers would only compare their static pointer types.
        const IParam::Shape& duplicate = *copy;
        const IParam::Shape& original = *c.shape;
        EXPECT_EQ(typeid(duplicate), typeid(original)) << c.name;
    }
}

TEST(DisplayShapes, PlainValuesRoundTripThroughNormalized) {
    for (const ShapeCase& c : AllShapes()) {
        const IParam param = Declared(c);
        // 201 evenly spaced points from 0 to 1 inclusive, 0.005 apart.
        for (int k = 0; k <= 200; ++k) {
            const double plain = param.ValueFromNormalized(k / 200.0);
            // This direction holds even on flat stretches: there the normalized value may come
            // back different, but it maps to the same plain value.
            const double back = param.ValueFromNormalized(param.NormalizedFromValue(plain));
            // The tolerance grows with the value: plain 20000 allows 2e-5, while anything at or
            // below 1 allows 1e-9.
            EXPECT_NEAR(back, plain, 1e-9 * std::max(1.0, std::fabs(plain)))
                << c.name << " at n=" << k / 200.0;
        }
    }
}

// The sharpest case is HPF Cutoff at n = 0.2: the top of a rising geometric segment that a
// flat one follows, where a value one ulp too high maps back to 0.25.
TEST(DisplayShapes, NormalizedValuesRoundTripWhereTheCurveIsNotFlat) {
    for (const ShapeCase& c : AllShapes()) {
        const IParam param = Declared(c);
        int checked = 0;
        // Only interior points are used, so n ± 1e-6 stays inside [0, 1] and clamping cannot make
        // a neighbour equal by accident.
        for (int k = 1; k < 200; ++k) {
            const double n = k / 200.0;
            const double below = param.ValueFromNormalized(n - 1e-6);
            const double at = param.ValueFromNormalized(n);
            const double above = param.ValueFromNormalized(n + 1e-6);
            // A point counts as rising only when both neighbours differ from it, so a non-strict
            // shape skips the points where a flat stretch starts or ends.
            const bool rising = below != at && at != above;
            if (!c.strictlyIncreasing && !rising) {
                continue; // on a flat segment every n gives the same plain value
            }
            EXPECT_NEAR(param.NormalizedFromValue(at), n, 1e-9) << c.name << " n=" << n;
            ++checked;
        }
        // More than 100 of the 199 interior points must be checked, so a shape cannot pass by
        // being flat, or skipped, almost everywhere.
        EXPECT_GT(checked, 100) << c.name;
    }
}

TEST(DisplayShapes, ClampOutOfRangeInputs) {
    for (const ShapeCase& c : AllShapes()) {
        const IParam param = Declared(c);
        // Normalized inputs outside [0, 1] give exactly the value at the nearer end.
        EXPECT_EQ(param.ValueFromNormalized(-0.5), param.ValueFromNormalized(0.0)) << c.name;
        EXPECT_EQ(param.ValueFromNormalized(1.7), param.ValueFromNormalized(1.0)) << c.name;
        for (int k = 0; k <= 100; ++k) {
            const double plain = param.ValueFromNormalized(k / 100.0);
            EXPECT_GE(plain, c.min) << c.name;
            EXPECT_LE(plain, c.max) << c.name;
        }
        // Plain values 1000 beyond either end normalize exactly as the ends themselves, and the
        // ends land inside [0, 1].
        EXPECT_EQ(param.NormalizedFromValue(c.min - 1000.0), param.NormalizedFromValue(c.min))
            << c.name;
        EXPECT_EQ(param.NormalizedFromValue(c.max + 1000.0), param.NormalizedFromValue(c.max))
            << c.name;
        const double low = param.NormalizedFromValue(c.min);
        const double high = param.NormalizedFromValue(c.max);
        EXPECT_TRUE(low >= 0.0 && low <= 1.0 && high >= 0.0 && high <= 1.0) << c.name;
    }
}

TEST(DisplayShapes, EnvelopeAttackNeverExceedsItsTopBreakpoint) {
    IParam attack;
    // The curve tops out at or below 20352.0833, just under the declared maximum of 20352.1. The
    // test still requires the maximum itself to normalize to exactly 1.0.
    attack.DefineNumber("ENV1 Attack", 10.0, 2.0, 20352.1, 0.1, "ms", 0, "", Env1AttackShape());
    for (int k = 0; k <= 1000; ++k) {
        EXPECT_LE(attack.ValueFromNormalized(k / 1000.0), 20352.0833);
    }
    EXPECT_EQ(attack.NormalizedFromValue(20352.1), 1.0);
}

// The shape runs downward: n = 0 gives 50 and n = 0.5 gives 25. The default of 50 is therefore the
// knob's bottom, and DefaultNormalized is 0.
TEST(DisplayShapes, PulseWidthFallsAsTheKnobRises) {
    IParam width;
    width.DefineNumber("Pulse Width", 50.0, 0.0, 50.0, 0.1, "%", 0, "", PulseWidthShape());
    EXPECT_EQ(width.ValueFromNormalized(0.0), 50.0);
    EXPECT_EQ(width.ValueFromNormalized(0.5), 25.0);
    EXPECT_EQ(width.NormalizedFromValue(50.0), 0.0);
    EXPECT_EQ(width.DefaultNormalized(), 0.0);
}

} // namespace
} // namespace hlv
