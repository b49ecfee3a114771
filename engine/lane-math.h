// Lane double arithmetic for the voice lane kernels: GCC vector types of kWidth doubles (4 for
// AVX2, 8 for AVX-512), selects, and lane forms of FastTanh, FastExp2, FastLog2 and the
// breakpoint-curve lookups. Every function performs its scalar counterpart's operations in the same
// order, so a lane equals the scalar result bit for bit.
//
// Include this header only inside a target region (`#pragma GCC target("avx2")`, or the AVX-512
// one with HLV_LANE_WIDTH 8 defined first; never with FMA: fused multiply-adds would round
// differently from the scalar code), after every other header: the functions here take that
// region's target and are always inlined into the kernels. It includes nothing itself, so that no
// header's own inline functions take the region's target by accident; the including file brings
// <immintrin.h>, <array>, <bit>, <cmath>, <cstdint>, <limits>, engine/fast-exp2.h,
// engine/fast-log2.h and engine/lane-curve.h first (the names below fail to compile without them).
#pragma once

#ifndef HLV_LANE_WIDTH
#define HLV_LANE_WIDTH 4
#endif

// The lane width's own inline namespace: the two widths' helpers differ in their vector types, and
// must not share names across the two kernel builds.
#if HLV_LANE_WIDTH == 8
#define HLV_LANE_NS width8
#else
#define HLV_LANE_NS width4
#endif

namespace hlv::lanes {
inline namespace HLV_LANE_NS {

inline constexpr int kWidth = HLV_LANE_WIDTH;
inline constexpr int kAllLanes = (1 << kWidth) - 1;
static_assert(kWidth == 4 || kWidth == 8);

using V = double __attribute__((vector_size(8 * HLV_LANE_WIDTH), aligned(8 * HLV_LANE_WIDTH), __may_alias__));
using I = std::int64_t __attribute__((vector_size(8 * HLV_LANE_WIDTH), aligned(8 * HLV_LANE_WIDTH), __may_alias__));
using U = std::uint64_t __attribute__((vector_size(8 * HLV_LANE_WIDTH), aligned(8 * HLV_LANE_WIDTH), __may_alias__));

#define HLV_LANE [[gnu::always_inline]] inline

// (The AVX-512 intrinsics below take their masked forms: the plain ones read an uninitialised source
// in GCC 12's headers, which -Werror refuses.)
#if HLV_LANE_WIDTH == 8
using NativeV = __m512d;
using NativeI = __m512i;
#else
using NativeV = __m256d;
using NativeI = __m256i;
#endif

HLV_LANE V Splat(double x) {
#if HLV_LANE_WIDTH == 8
    return reinterpret_cast<V>(_mm512_set1_pd(x));
#else
    return reinterpret_cast<V>(_mm256_set1_pd(x));
#endif
}
HLV_LANE V Load(const double* p) {
    return *reinterpret_cast<const V*>(p);
}
HLV_LANE void Store(double* p, V v) {
    *reinterpret_cast<V*>(p) = v;
}
// Bit l set where lane l of the mask is.
HLV_LANE int Bits(I mask) {
#if HLV_LANE_WIDTH == 8
    return static_cast<int>(_mm512_movepi64_mask(reinterpret_cast<NativeI>(mask)));
#else
    return _mm256_movemask_pd(reinterpret_cast<__m256d>(mask));
#endif
}
HLV_LANE bool Any(I mask) {
    return Bits(mask) != 0;
}
HLV_LANE bool All(I mask) {
    return Bits(mask) == kAllLanes;
}
// A flag row (0 or 1 per lane) as a mask.
HLV_LANE I On(V flag) {
    return flag != 0.0;
}
HLV_LANE V Flag(I mask) {
    return mask ? Splat(1.0) : Splat(0.0);
}
// Lane l of the mask is set where bit l of `bits` is.
HLV_LANE I MaskOf(int bits) {
    I m{};
    for (int l = 0; l < kWidth; ++l)
        m[l] = -static_cast<std::int64_t>((bits >> l) & 1);
    return m;
}

// std::min, std::max and std::clamp with their exact comparisons (NaN and signed zeros included).
HLV_LANE V Min(V a, V b) {
    return b < a ? b : a;
}
HLV_LANE V Max(V a, V b) {
    return a < b ? b : a;
}
HLV_LANE V Clamp(V v, V lo, V hi) {
    return Min(Max(v, lo), hi);
}
HLV_LANE V Abs(V x) {
    return reinterpret_cast<V>(reinterpret_cast<U>(x) & 0x7fffffffffffffffull);
}
HLV_LANE V Floor(V x) {
#if HLV_LANE_WIDTH == 8
    return reinterpret_cast<V>(_mm512_mask_roundscale_pd(_mm512_setzero_pd(), kAllLanes, reinterpret_cast<NativeV>(x),
                                                         _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
#else
    return reinterpret_cast<V>(_mm256_floor_pd(reinterpret_cast<__m256d>(x)));
#endif
}
HLV_LANE V Sqrt(V x) {
#if HLV_LANE_WIDTH == 8
    return reinterpret_cast<V>(_mm512_mask_sqrt_pd(_mm512_setzero_pd(), kAllLanes, reinterpret_cast<NativeV>(x)));
#else
    return reinterpret_cast<V>(_mm256_sqrt_pd(reinterpret_cast<__m256d>(x)));
#endif
}

// Integers (|n| < 2^51) to doubles and back, exactly, through the 1.5 x 2^52 shift.
inline constexpr double kIntShift = 6755399441055744.0;
HLV_LANE I ToInt(V integral) {
    return reinterpret_cast<I>(integral + kIntShift) - std::bit_cast<std::int64_t>(kIntShift);
}
HLV_LANE V ToDouble(I n) {
    return reinterpret_cast<V>(n + std::bit_cast<std::int64_t>(kIntShift)) - kIntShift;
}

template <std::size_t N> HLV_LANE V Gather(const std::array<double, N>& table, I index) {
#if HLV_LANE_WIDTH == 8
    return reinterpret_cast<V>(_mm512_mask_i64gather_pd(_mm512_setzero_pd(), kAllLanes,
                                                        reinterpret_cast<NativeI>(index), table.data(),
                                                        sizeof(double)));
#else
    return reinterpret_cast<V>(
        _mm256_i64gather_pd(table.data(), reinterpret_cast<__m256i>(index), sizeof(double)));
#endif
}

// FastTanh (fast-tanh.h) lane by lane.
HLV_LANE V Tanh(V x) {
    const V a = x * x;
    const V n =
        0.9999999173136686 +
        a * (-0.15887602595266753 +
             a * (0.031431905001797635 + a * (0.007935085524027437 + a * (0.00022387569687472905 +
                                                                          a * (1.3093187746573975e-6 +
                                                                               a * 8.110041249675959e-10)))));
    const V d =
        1.0 +
        a * (0.17445681841092459 +
             a * (-0.043748293050045635 +
                  a * (0.024058910143815344 + a * (0.001622692815109229 + a * (0.000021088905383828075 +
                                                                               a * 4.846420359472248e-8)))));
    V r = x * n / d;
    r = x > 9.2 ? 1.0 : r;
    r = x < -9.2 ? -1.0 : r;
    return r;
}

// FastExp2 (fast-exp2.h): 2^x, with std::exp2 for the lanes outside its range.
HLV_LANE V Exp2(V x) {
    constexpr double kRoundShift = 6755399441055744.0;
    const I inRange = (x >= -1000.0) & (x <= 1000.0);
    const V xs = inRange ? x : 0.0;
    const V y = xs * 64.0;
    const V shifted = y + kRoundShift;
    const V kd = shifted - kRoundShift;
    const V r = (y - kd) * (1.0 / 64.0);
    const I k = reinterpret_cast<I>(shifted) - std::bit_cast<std::int64_t>(kRoundShift);
    constexpr double c0 = 1.0;
    constexpr double c1 = 0.6931471805599453;
    constexpr double c2 = 0.24022650695910072;
    constexpr double c3 = 0.05550410866482158;
    constexpr double c4 = 0.009618129107628477;
    constexpr double c5 = 0.0013333558146428443;
    const V r2 = r * r;
    const V p = ((c0 + c1 * r) + r2 * (c2 + c3 * r)) + (r2 * r2) * (c4 + c5 * r);
    // floor(k / 64) + 1023 = (k + 1023 x 64) >> 6, a positive number for every k in range.
    const U exponent = reinterpret_cast<U>(k + 1023 * 64) >> 6;
    const V scale = reinterpret_cast<V>(exponent << 52);
    V out = Gather(kExp2Steps, k & 63) * p * scale;
    if (!All(inRange)) {
        for (int l = 0; l < kWidth; ++l)
            if (!inRange[l]) out[l] = std::exp2(x[l]);
    }
    return out;
}

// FastLog2 (fast-log2.h), with std::log2 for the lanes outside the positive normal range.
HLV_LANE V Log2(V x) {
    const I normal = (x >= std::numeric_limits<double>::min()) & (x <= std::numeric_limits<double>::max());
    const V xs = normal ? x : 1.0;
    const U bits = reinterpret_cast<U>(xs);
    const V e = ToDouble(reinterpret_cast<I>(bits >> 52) - 1023);
    const I j = reinterpret_cast<I>((bits >> 46) & 63u);
    const V m = reinterpret_cast<V>((bits & 0x000fffffffffffffull) | 0x3ff0000000000000ull);
    const V r = m * Gather(kLog2Inverse, j) - 1.0;
    constexpr double a1 = 1.4426950408889634;
    constexpr double a2 = -0.7213475204444817;
    constexpr double a3 = 0.4808983469629878;
    constexpr double a4 = -0.36067376022224085;
    constexpr double a5 = 0.28853900817779266;
    constexpr double a6 = -0.2404491734814939;
    constexpr double a7 = 0.2060992915555662;
    constexpr double a8 = -0.18033688011112042;
    const V r2 = r * r;
    const V p = r * (((a1 + a2 * r) + r2 * (a3 + a4 * r)) + (r2 * r2) * ((a5 + a6 * r) + r2 * (a7 + a8 * r)));
    V out = (Gather(kLog2Centre, j) + p) + e;
    if (!All(normal)) {
        for (int l = 0; l < kWidth; ++l)
            if (!normal[l]) out[l] = std::log2(x[l]);
    }
    return out;
}

// The scalar smoothstep forms: clamped (vcf.cpp) and plain (vco.cpp).
HLV_LANE V SmoothstepClamped(V t) {
    t = Clamp(t, Splat(0.0), Splat(1.0));
    return (3.0 - 2.0 * t) * t * t;
}
HLV_LANE V Smoothstep(V g) {
    return (3.0 - 2.0 * g) * g * g;
}

// The segment i (points[i - 1].x < x <= points[i].x) of each lane's x, for x strictly inside the
// curve (the caller replaces the other lanes' x by one inside): 1 + the number of inner points
// below x, which is the segment the scalar searches find.
template <std::size_t N> HLV_LANE I Segment(const LaneCurveData<N>& c, V x) {
    I i = I{} + 1;
    for (std::size_t k = 1; k + 1 < N; ++k)
        i -= Splat(c.xs[k]) < x; // a mask lane is -1
    return i;
}

template <std::size_t N> HLV_LANE I Inside(const LaneCurveData<N>& c, V x) {
    return (x > c.xs[0]) & (x < c.xs[N - 1]);
}

// InterpolateCurve (breakpoint-curve.h), plain form: a.y + (b.y - a.y)(x - a.x) / (b.x - a.x).
template <std::size_t N> HLV_LANE V Interpolate(const LaneCurveData<N>& c, V x) {
    const I inside = Inside(c, x);
    const V xi = inside ? x : 0.5 * (c.xs[0] + c.xs[N - 1]);
    const I i = Segment(c, xi);
    const V ax = Gather(c.xs, i - 1);
    const V ay = Gather(c.ys, i - 1);
    const V y = ay + (Gather(c.ys, i) - ay) * (xi - ax) / (Gather(c.xs, i) - ax);
    return inside ? y : (x >= c.xs[N - 1] ? Splat(c.ys[N - 1]) : Splat(c.ys[0]));
}

// The sloped form (SlopedCurve): a.y + slope (x - a.x).
template <std::size_t N> HLV_LANE V InterpolateSloped(const LaneCurveData<N>& c, V x) {
    const I inside = Inside(c, x);
    const V xi = inside ? x : 0.5 * (c.xs[0] + c.xs[N - 1]);
    const I i = Segment(c, xi);
    const V y = Gather(c.ys, i - 1) + Gather(c.slopes, i) * (xi - Gather(c.xs, i - 1));
    return inside ? y : (x >= c.xs[N - 1] ? Splat(c.ys[N - 1]) : Splat(c.ys[0]));
}

} // namespace HLV_LANE_NS
} // namespace hlv::lanes
