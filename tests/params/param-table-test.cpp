// The parameter spec table: records, ParamSpecToPlain's rules and edge cases, agreement with the
// declared parameters, and one table per process.
#include "params/param-table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "params/param-declarations.h"
#include "params/param-layout.h"
#include "kit/param.h"

namespace hlv {
namespace {

const std::vector<IParam>& DeclaredParams() {
    // A function-local static, so every test reuses one declared set, built once even if several
    // threads reach it first.
    static const std::vector<IParam> params = [] {
        std::vector<IParam> p(kNumParams);
        DeclareParameters(p);
        return p;
    }();
    return params;
}

// Both threads build at the same moment. Getting the same address for index 5 shows one table per
// process, not one per build call. The default of 0.5 and the non-null curve confirm the record
// was filled in.
TEST(ParamSpecTable, TwoThreadsBuildingAtOnceShareOneTable) {
    const ParamSpec* seen[2] = {};
    std::thread a([&] {
        BuildParamSpecTable();
        seen[0] = &ParamSpecFor(5);
    });
    std::thread b([&] {
        BuildParamSpecTable();
        seen[1] = &ParamSpecFor(5);
    });
    a.join();
    b.join();
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0]->defaultValue, 0.5);
    EXPECT_NE(seen[0]->curve, nullptr);
}

struct PlainCase {
    int index;
    double n;
    double plain;
    const char* what;
};

TEST(ParamSpecToPlain, FollowsTheStepCurveAndLinearRules) {
    // Stepped records round (count − 1) × n: Key Mode gives 3 × 0.5 = 1.5 → 2, so it has four
    // choices. Indices outside the table give 0.
    const PlainCase cases[] = {
        {3, 0.5, 2.0, "Key Mode: round(1.5) = 2"},
        {3, 0.49, 1.0, "Key Mode: round(1.47) = 1"},
        {3, 1.7, 3.0, "above 1 counts as 1"},
        {3, -0.4, 0.0, "below 0 counts as 0"},
        {396, 0.5, 0.0, "index past the end"},
        {-1, 0.5, 0.0, "negative index"},
        {198, 0.5, 63.0, "CC map: -1 + 128 x 0.5"},
        {0, 0.5, -15.0, "Master: linear dB"},
        {4, 1.0, 108.0, "Split Point top"},
        {182, 8.0 / 21.0, 8.0, "sync division 1/4"},
        {17 + 12, 0.5, 548.75, "Upper VCF Cutoff curve"},
        {66 + 12, 0.5, 548.75, "Lower VCF Cutoff curve"},
        {17 + 38, 0.5, 25.0, "Pulse Width curve"},
        {10, 0.25, 14.0, "Portamento curve"},
        {15, 1.0, 16.0, "LFO2 Rate curve"},
        {117, 12.0 / 15.0, 12.0, "FX 1 Type: Arpeggiator"},
        {118, 0.3, 0.3, "FX slot parameter is the normalized value"},
    };
    for (const PlainCase& c : cases) {
        // The tolerance scales with the expected value but never drops below 1e-9 absolute; for
        // −15, max(1, −15) is 1.
        EXPECT_NEAR(ParamSpecToPlain(c.index, c.n), c.plain, 1e-9 * std::max(1.0, c.plain))
            << c.what;
    }
}

TEST(ParamSpecToPlain, NotANumberGivesTheDefault) {
    // A NaN input gives the record's default: 10.0 here and 0.0 for Key Mode.
    EXPECT_EQ(ParamSpecToPlain(17 + 21, std::nan("")), 10.0);
    EXPECT_EQ(ParamSpecToPlain(3, std::nan("")), 0.0);
}

TEST(ParamSpecFor, OutsideIndicesGiveTheAllZeroFallback) {
    // Each index outside the table gets a record of all zeros with no curve. That is why
    // ParamSpecToPlain returned 0 for such indices above.
    for (int index : {396, -1, 100000}) {
        const ParamSpec& spec = ParamSpecFor(index);
        EXPECT_EQ(spec.min, 0.0);
        EXPECT_EQ(spec.max, 0.0);
        EXPECT_EQ(spec.defaultValue, 0.0);
        EXPECT_EQ(spec.exponent, 0.0);
        EXPECT_EQ(spec.stepped, 0);
        EXPECT_EQ(spec.count, 0);
        EXPECT_EQ(spec.exponential, 0);
        EXPECT_EQ(spec.curve, nullptr);
    }
}

// Every record keeps exponent 1 and exponential 0. A record is stepped exactly when it has a
// count, and a stepped record spans 0 to count − 1 with no curve, so its plain value is a choice
// index.
TEST(ParamSpecFor, EveryRecordUsesTheLinearLawWhenItHasNoCurve) {
    for (int i = 0; i < kNumParams; ++i) {
        const ParamSpec& spec = ParamSpecFor(i);
        EXPECT_EQ(spec.exponent, 1.0) << i;
        EXPECT_EQ(spec.exponential, 0) << i;
        EXPECT_EQ(spec.stepped != 0, spec.count > 0) << i;
        if (spec.stepped != 0) {
            EXPECT_EQ(spec.min, 0.0) << i;
            EXPECT_EQ(spec.max, spec.count - 1.0) << i;
            EXPECT_EQ(spec.curve, nullptr) << i;
        }
    }
}

// Compares every field. The curve is compared by pointer, so the upper and lower halves must share
// the same curve object, not just equal ones.
bool SameRecord(const ParamSpec& a, const ParamSpec& b) {
    return a.min == b.min && a.max == b.max && a.defaultValue == b.defaultValue &&
           a.exponent == b.exponent && a.stepped == b.stepped && a.count == b.count &&
           a.exponential == b.exponential && a.curve == b.curve;
}

TEST(ParamSpecFor, LowerRecordsEqualTheUpperOnes) {
    for (int k = 0; k < kToneParamCount; ++k) {
        EXPECT_TRUE(SameRecord(ParamSpecFor(kUpperToneBase + k), ParamSpecFor(kLowerToneBase + k)))
            << "tone offset " << k;
    }
    for (int k = 0; k < kCommonParamCount; ++k) {
        EXPECT_TRUE(
            SameRecord(ParamSpecFor(kUpperCommonBase + k), ParamSpecFor(kLowerCommonBase + k)))
            << "common " << k;
    }
}

// Counts the records that carry a curve anywhere in the table.
TEST(ParamSpecFor, CountsTheShapedRecords) {
    int curved = 0;
    for (int i = 0; i < kNumParams; ++i) {
        curved += ParamSpecFor(i).curve != nullptr ? 1 : 0;
    }
    // Balance, 2 x (Portamento, LFO2 Rate) and 2 x 22 shaped tone parameters.
    EXPECT_EQ(curved, 1 + 4 + 44);
}

// Each declared parameter must match its record in range, default, stepping and choice count.
// Value must equal the default because DeclaredParams only declares and never sets a value.
TEST(ParamSpecAgreement, DeclaredParametersMatchTheTable) {
    const auto& params = DeclaredParams();
    for (int i = 0; i < kNumParams; ++i) {
        const ParamSpec& spec = ParamSpecFor(i);
        const IParam& param = params[static_cast<std::size_t>(i)];
        EXPECT_EQ(param.Min(), spec.min) << i;
        EXPECT_EQ(param.Max(), spec.max) << i;
        EXPECT_EQ(param.DefaultValue(), spec.defaultValue) << i;
        EXPECT_EQ(param.Value(), spec.defaultValue) << i;
        EXPECT_EQ(param.IsStepped(), spec.stepped != 0) << i;
        if (spec.stepped != 0) {
            EXPECT_EQ(param.NumChoices(), spec.count) << i;
        }
    }
}

TEST(ParamSpecAgreement, ToPlainEqualsTheKitConversionForEveryParameter) {
    const auto& params = DeclaredParams();
    // The samples include points on both sides of 0.5, where stepped rounding flips, a third,
    // points near both ends, and two values outside [0, 1] that exercise clamping on both paths.
    const double normalized[] = {0.0, 0.013, 0.1, 0.25, 1.0 / 3.0, 0.49, 0.5, 0.51,
                                 0.77, 0.9, 0.999, 1.0, -0.3, 1.4};
    for (int i = 0; i < kNumParams; ++i) {
        const IParam& param = params[static_cast<std::size_t>(i)];
        for (double n : normalized) {
            const double kit = param.ValueFromNormalized(n);
            // The table conversion must agree with the kit's conversion to 1e-12 relative.
            EXPECT_NEAR(ParamSpecToPlain(i, n), kit, 1e-12 * std::max(1.0, std::fabs(kit)))
                << "index " << i << " (" << param.Name() << ") n=" << n;
        }
    }
}

} // namespace
} // namespace hlv
