// FastExp2 against a long-double 2^x: accuracy over the pitch and cutoff octave ranges and beyond,
// exact powers of two, and the inputs it hands to the library.
#include "engine/fast-exp2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace hlv {
namespace {

double RelativeError(double x) {
    const long double want = std::exp2l(static_cast<long double>(x));
    const auto got = static_cast<long double>(FastExp2(x));
    return static_cast<double>(std::fabs((got - want) / want));
}

TEST(FastExp2, RelativeErrorStaysBelow1e14OverItsWholeRange) {
    struct Range {
        double lo;
        double hi;
    };
    // Around zero (vibrato, drift), the octave-rounding edges at +-0.5, the pitch and cutoff
    // octave spans, and the whole fast range down to its limits.
    const Range ranges[] = {{-1e-6, 1e-6},     {-0.5, 0.5},     {0.49, 0.51},
                            {-0.51, -0.49},    {-12.0, 12.0},   {-40.0, 40.0},
                            {-1000.0, -999.0}, {999.0, 1000.0}, {-1000.0, 1000.0}};
    std::mt19937_64 rng(11);
    for (const Range& r : ranges) {
        std::uniform_real_distribution<double> pick(r.lo, r.hi);
        double worst = 0.0;
        double worstX = 0.0;
        for (int i = 0; i < 200000; ++i) {
            const double x = pick(rng);
            const double e = RelativeError(x);
            if (e > worst) {
                worst = e;
                worstX = x;
            }
        }
        EXPECT_LT(worst, 1e-14) << "range " << r.lo << " .. " << r.hi << ", worst at x = " << worstX;
    }
}

TEST(FastExp2, IntegerPowersAndZeroAreExact) {
    EXPECT_EQ(FastExp2(0.0), 1.0);
    EXPECT_EQ(FastExp2(-0.0), 1.0);
    for (int n = -1000; n <= 1000; ++n)
        EXPECT_EQ(FastExp2(n), std::ldexp(1.0, n)) << n;
}

TEST(FastExp2, OutsideItsRangeMatchesTheLibrary) {
    const double inf = std::numeric_limits<double>::infinity();
    const double inputs[] = {1000.5, 1023.9, 1024.0, 5000.0, -1000.5, -1074.0, -1100.0, inf, -inf};
    for (double x : inputs)
        EXPECT_EQ(FastExp2(x), std::exp2(x)) << x;
    EXPECT_TRUE(std::isnan(FastExp2(std::numeric_limits<double>::quiet_NaN())));
}

} // namespace
} // namespace hlv
