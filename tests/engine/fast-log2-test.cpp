// FastLog2 against a long-double log2: accuracy over the cutoff range and every binade, exact
// powers of two, and the inputs it hands to the library.
#include "engine/fast-log2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace hlv {
namespace {

// Error relative to max(1, |log2 x|): near x = 1 the result is near 0 and only an absolute
// bound makes sense.
double ScaledError(double x) {
    const long double want = std::log2l(static_cast<long double>(x));
    const auto got = static_cast<long double>(FastLog2(x));
    return static_cast<double>(std::fabs(got - want) / std::max(1.0L, std::fabs(want)));
}

TEST(FastLog2, ErrorStaysBelow1e15OverItsWholeRange) {
    struct Range {
        double lo;
        double hi;
    };
    // Around 1, the filter's cutoffs (1 Hz .. 94 kHz), and from the smallest normal number to the
    // largest (sampled by exponent).
    const Range ranges[] = {{0.999, 1.001}, {0.5, 2.0}, {1.0, 100000.0}, {1e-300, 1e-290}, {1e290, 1e300}};
    std::mt19937_64 rng(7);
    for (const Range& r : ranges) {
        std::uniform_real_distribution<double> pick(std::log2(r.lo), std::log2(r.hi));
        double worst = 0.0;
        double worstX = 0.0;
        for (int i = 0; i < 200000; ++i) {
            const double x = std::exp2(pick(rng));
            const double e = ScaledError(x);
            if (e > worst) {
                worst = e;
                worstX = x;
            }
        }
        EXPECT_LT(worst, 1e-15) << "range " << r.lo << " .. " << r.hi << ", worst at x = " << worstX;
    }
    // Every table entry's interval edges in one binade.
    for (int j = 0; j <= 64; ++j) {
        const double x = 1.0 + j / 64.0;
        EXPECT_LT(ScaledError(x), 1e-15) << x;
        EXPECT_LT(ScaledError(std::nextafter(x, 0.0)), 1e-15) << x;
    }
}

TEST(FastLog2, PowersOfTwoAreExact) {
    for (int n = -1022; n <= 1023; ++n)
        EXPECT_EQ(FastLog2(std::ldexp(1.0, n)), n) << n;
}

TEST(FastLog2, OutsideTheNormalNumbersMatchesTheLibrary) {
    const double inf = std::numeric_limits<double>::infinity();
    const double inputs[] = {0.0, -0.0, inf, std::numeric_limits<double>::denorm_min(), 1e-310};
    for (double x : inputs)
        EXPECT_EQ(FastLog2(x), std::log2(x)) << x;
    for (double x : {-1.0, -inf, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_TRUE(std::isnan(FastLog2(x))) << x;
}

} // namespace
} // namespace hlv
