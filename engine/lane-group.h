// One group of kWidth voice lanes for the kernels, a cache for the pure functions they compute, and
// the curve lookups that keep each lane's segment: like lane-math.h (which it includes), include it
// only inside a `#pragma GCC target("avx2")` region, after every other header.
#pragma once

#include "engine/lane-math.h"

namespace hlv::lanes {
inline namespace HLV_LANE_NS {

inline constexpr double kOctavesPerSemitone = 1.0 / 12.0;

// Row r of slots first .. first + kWidth - 1.
struct Group {
    VoiceLanes& lanes;
    int first;
    HLV_LANE int Index() const { return first / kWidth; }
    HLV_LANE V Get(int row) const { return Load(lanes.Row(row) + first); }
    HLV_LANE void Set(int row, V v) const { Store(lanes.Row(row) + first, v); }
};

// f(x), taken from the rows inputRow/outputRow unless some lane's input moved: f depends on x
// alone, so a lane whose input stayed gets the value it had (the scalar tick caches the same way).
template <typename F> HLV_LANE V Cached(const Group& g, int inputRow, int outputRow, V x, F&& f) {
    if (!Any(x != g.Get(inputRow))) return g.Get(outputRow);
    const V y = f(x);
    g.Set(inputRow, x);
    g.Set(outputRow, y);
    return y;
}

// A breakpoint-curve lookup at one site of the tick: each lane's segment is kept in the site's rows,
// and only lanes whose input has left it search (Segment) and gather again. The result is the
// curve's InterpolateCurve value, sloped or plain as kSloped says.
template <bool kSloped, std::size_t N>
HLV_LANE V Lookup(const Group& g, int site, const LaneCurveData<N>& c, V x) {
    const int row = SegmentRowOf(site);
    const I inside = Inside(c, x);
    V lo = g.Get(row);
    V hi = g.Get(row + 1);
    V y0 = g.Get(row + 2);
    V k = g.Get(row + 3);
    const I moved = inside & ~((lo < x) & (x <= hi));
    if (Any(moved)) {
        const I i = Segment(c, inside ? x : 0.5 * (c.xs[0] + c.xs[N - 1]));
        lo = moved ? Gather(c.xs, i - 1) : lo;
        hi = moved ? Gather(c.xs, i) : hi;
        y0 = moved ? Gather(c.ys, i - 1) : y0;
        k = moved ? (kSloped ? Gather(c.slopes, i) : Gather(c.ys, i)) : k;
        g.Set(row, lo);
        g.Set(row + 1, hi);
        g.Set(row + 2, y0);
        g.Set(row + 3, k);
    }
    const V y = kSloped ? y0 + k * (x - lo) : y0 + (k - y0) * (x - lo) / (hi - lo);
    return inside ? y : (x >= c.xs[N - 1] ? Splat(c.ys[N - 1]) : Splat(c.ys[0]));
}

// f(l) for each lane l whose bit is set, lowest first (the lanes that need a call into their voice or
// a library function).
template <typename F> HLV_LANE void ForLanes(int bits, F&& f) {
    for (unsigned b = static_cast<unsigned>(bits); b != 0; b &= b - 1)
        f(__builtin_ctz(b));
}

// Bit l set for each lane in use (slots below the lanes' count).
HLV_LANE int AliveBits(const VoiceLanes& lanes, int first) {
    const int n = lanes.Count() - first;
    return n >= kWidth ? kAllLanes : (1 << n) - 1;
}

} // namespace HLV_LANE_NS
} // namespace hlv::lanes
