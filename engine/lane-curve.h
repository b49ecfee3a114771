// LaneCurveData: a breakpoint curve laid out for four-lane lookups (lane-math.h): its points and
// segment slopes in separate arrays, so that each is gathered by segment index.
#pragma once

#include "engine/breakpoint-curve.h"

#include <array>
#include <cstddef>

namespace hlv {

// The points' x must rise strictly (no vertical steps: the lane lookups leave out the scalar
// lookups' step case); MakeLaneCurve refuses other curves.
template <std::size_t N> struct LaneCurveData {
    std::array<double, N> xs{};
    std::array<double, N> ys{};
    std::array<double, N> slopes{}; // as in SlopedCurve; 0 for a curve read with divisions
};

template <std::size_t N>
constexpr LaneCurveData<N> MakeLaneCurve(const std::array<CurvePoint, N>& points,
                                         const std::array<double, N>& slopes = {}) {
    static_assert(N >= 2);
    LaneCurveData<N> c{};
    for (std::size_t i = 1; i < N; ++i)
        if (!(points[i - 1].x < points[i].x)) throw "lane curves need strictly rising x";
    for (std::size_t i = 0; i < N; ++i) {
        c.xs[i] = points[i].x;
        c.ys[i] = points[i].y;
        c.slopes[i] = slopes[i];
    }
    return c;
}

template <std::size_t N> constexpr LaneCurveData<N> MakeLaneCurve(const SlopedCurve<N>& curve) {
    return MakeLaneCurve(curve.points, curve.slopes);
}

} // namespace hlv
