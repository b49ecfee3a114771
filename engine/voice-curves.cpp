// Voice curve tables and their lookups (forward, backward, and in log2 of Hz for the cutoff knob).
#include "engine/voice-curves.h"

#include "engine/breakpoint-curve.h"
#include "engine/decay-shape.h"
#include "engine/fast-exp2.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace hlv {

namespace {

// Read only backwards, through InverseCurve in Env1DepthFromLevel. Knob percent is in x and
// envelope level in y. y rises from 0 at 0 to 1 at 100, so every level between has one knob
// position.
constexpr auto kEnv1Depth = std::to_array<CurvePoint>(
    {{0, 0},         {5, 0.00236},   {10, 0.003851}, {15, 0.01448},  {20, 0.036966}, {25, 0.072806},
     {30, 0.126002}, {35, 0.176539}, {40, 0.231638}, {45, 0.298115}, {50, 0.356732}, {55, 0.426194},
     {60, 0.486129}, {65, 0.546498}, {70, 0.617368}, {75, 0.678085}, {80, 0.738496}, {85, 0.809543},
     {90, 0.870302}, {95, 0.931318}, {100, 1}});
// Knob percent to octaves. The first two points are both 0, so the result stays 0 up to 5 percent.
// kCrossModLane is built from this same table, without slopes.
constexpr auto kCrossMod = std::to_array<CurvePoint>(
    {{0, 0},     {5, 0},     {10, 0.08}, {15, 0.18}, {20, 0.4},  {25, 0.68}, {30, 0.95},
     {35, 1.15}, {40, 1.35}, {45, 1.58}, {50, 1.82}, {55, 2.05}, {60, 2.25}, {65, 2.45},
     {70, 2.7},  {75, 2.9},  {80, 3.1},  {85, 3.3},  {90, 3.52}, {95, 3.75}, {100, 3.95}});
// Only six points, 20 percent apart. No lane table is built from it, so it is read only through
// AftertouchCutoffOctaves.
constexpr auto kAftertouchCutoff =
    std::to_array<CurvePoint>({{0, 0}, {20, 0.99}, {40, 2.22}, {60, 3.47}, {80, 4.62}, {100, 5.17}});
// Kept in Hz for its end values, which VcfCutoffPercent tests before any log is taken. The lookups
// go through kLogCutoff, its log2 copy, so they interpolate in octaves. The first segment spans 15
// percent, the others 5.
constexpr auto kVcfCutoff = std::to_array<CurvePoint>({{0, 5},
                                                       {15, 20},
                                                       {20, 55.6},
                                                       {25, 72.59},
                                                       {30, 112.22},
                                                       {35, 164.6},
                                                       {40, 239.85},
                                                       {45, 370.23},
                                                       {50, 548.75},
                                                       {55, 869.63},
                                                       {60, 1320.47},
                                                       {65, 2013.03},
                                                       {70, 3351.5},
                                                       {75, 5056.53},
                                                       {80, 8046.93},
                                                       {85, 12324.85},
                                                       {90, 17010.45},
                                                       {95, 23661.1},
                                                       {100, 30000}});
// Both axes run 0..1 with uneven x spacing. Its 21 points match kVcfAttackLane, which is built
// from it without slopes.
constexpr auto kVcfAttack = std::to_array<CurvePoint>(
    {{0, 0},         {0.0024, 0.0005}, {0.0039, 0.001}, {0.0145, 0.004}, {0.037, 0.012}, {0.0728, 0.03},
     {0.126, 0.07},  {0.1765, 0.115},  {0.2316, 0.16},  {0.2981, 0.22},  {0.3567, 0.28}, {0.4262, 0.355},
     {0.4861, 0.43}, {0.5465, 0.51},   {0.6174, 0.59},  {0.6781, 0.66},  {0.7385, 0.86}, {0.81, 0.91},
     {0.87, 0.95},   {0.93, 0.98},     {1, 1}});
// Runs past x = 1 up to 2.264, so inputs above 1 keep rising, to 1.77. Its 26 points set the size
// of kFilterEnvShapeLane.
constexpr auto kFilterEnvShape = std::to_array<CurvePoint>(
    {{0, 0},           {0.0024, 0.0159}, {0.0039, 0.0259}, {0.0145, 0.0961}, {0.037, 0.2453},
     {0.0728, 0.2898}, {0.126, 0.3325},  {0.1765, 0.3624}, {0.2316, 0.4148}, {0.2981, 0.4652},
     {0.3567, 0.5188}, {0.4262, 0.566},  {0.4861, 0.6132}, {0.5465, 0.6557}, {0.6174, 0.7156},
     {0.6781, 0.7568}, {0.7385, 0.8049}, {0.81, 0.8457},   {0.87, 0.9131},   {0.93, 0.9593},
     {1, 1},           {1.2991, 1.09},   {1.637, 1.34},    {1.915, 1.53},    {2.113, 1.65},
     {2.264, 1.77}});
constexpr auto kVcaAttack = std::to_array<CurvePoint>(
    {{0, 0},        {0.05, 0.0002}, {0.1, 0.0002}, {0.15, 0.0003}, {0.2, 0.0005}, {0.25, 0.0016},
     {0.3, 0.0044}, {0.35, 0.0119}, {0.4, 0.0292}, {0.45, 0.0612}, {0.5, 0.097},  {0.55, 0.1491},
     {0.6, 0.2115}, {0.65, 0.2753}, {0.7, 0.3529}, {0.75, 0.4369}, {0.8, 0.5305}, {0.85, 0.631},
     {0.9, 0.7704}, {0.95, 0.8813}, {1, 1}});
// Sampled every 0.005 up to 0.05 and every 0.05 after that, 30 points in all, which is the size
// kVcaReleaseLane has.
constexpr auto kVcaRelease = std::to_array<CurvePoint>(
    {{0, 0},         {0.005, 0.0003}, {0.01, 0.0006}, {0.015, 0.0011}, {0.02, 0.0021}, {0.025, 0.0042},
     {0.03, 0.0066}, {0.035, 0.0112}, {0.04, 0.0152}, {0.045, 0.0233}, {0.05, 0.0306}, {0.1, 0.1168},
     {0.15, 0.2029}, {0.2, 0.2817},   {0.25, 0.3461}, {0.3, 0.4087},   {0.35, 0.4707}, {0.4, 0.5222},
     {0.45, 0.5694}, {0.5, 0.61},     {0.55, 0.646},  {0.6, 0.6836},   {0.65, 0.7196}, {0.7, 0.7614},
     {0.75, 0.8102}, {0.8, 0.8449},   {0.85, 0.8661}, {0.9, 0.9},      {0.95, 0.9481}, {1, 1}});
constexpr auto kMix = std::to_array<CurvePoint>(
    {{0, 0},         {5, 0},        {10, 0.114414}, {15, 0.202283}, {20, 0.247065}, {25, 0.296895},
     {30, 0.363533}, {35, 0.39845}, {40, 0.446443}, {45, 0.507926}, {50, 0.553077}, {55, 0.612642},
     {60, 0.658534}, {65, 0.709},   {70, 0.740727}, {75, 0.775134}, {80, 0.814711}, {85, 0.875086},
     {90, 0.925168}, {95, 0.98},    {100, 1}});
// Knob percent to cents, read backwards by Vco2FinePosition. 0 cents falls on the segment (45,
// -5.611897)..(50, 0), so InverseCurve returns exactly 50, which becomes position 0.5.
constexpr auto kVco2Fine = std::to_array<CurvePoint>(
    {{0, -49.862823}, {5, -41.65164},  {10, -33.40094}, {15, -27.878933}, {20, -22.338869}, {25, -19.562175},
     {30, -13.99539}, {35, -11.20527}, {40, -8.411038}, {45, -5.611897},  {50, 0},          {55, 5.611897},
     {60, 8.411038},  {65, 11.20527},  {70, 16.78102},  {75, 19.562175},  {80, 22.338869},  {85, 27.878933},
     {90, 33.40094},  {95, 41.65164},  {100, 49.862823}});
constexpr auto kVco2HiRange = std::to_array<CurvePoint>(
    {{0, 23.9},   {5, 25.9},   {10, 28.9},  {15, 30.89}, {20, 33.9},  {25, 35.9},  {30, 38.89},
     {35, 40.89}, {40, 43.89}, {45, 45.88}, {50, 48.89}, {55, 50.88}, {60, 53.88}, {65, 55.88},
     {70, 58.89}, {75, 60.89}, {80, 63.91}, {85, 65.92}, {90, 68.94}, {95, 70.95}, {100, 71.96}});

// x for a given y on a curve whose y never falls; held to the first and last x.
template <std::size_t N> double InverseCurve(const std::array<CurvePoint, N>& points, double y) {
    // The negated test also sends NaN to the first x. A y equal to the first point's y returns the
    // first x, the lowest of any flat start.
    if (!(y > points.front().y)) return points.front().x;
    if (y >= points.back().y) return points.back().x;
    // Walks to the first point whose y reaches y. Since y lies above the first y, the point before
    // it lies below, which gives a.y < y <= b.y.
    for (std::size_t i = 1; i < N; ++i) {
        const CurvePoint& b = points[i];
        if (b.y < y) continue;
        const CurvePoint& a = points[i - 1];
        // Keeps the division off a zero or negative span; in that case the later point's x is
        // taken.
        if (b.y <= a.y) return b.x;
        // Straight line between the two points. With kEnv1Depth and y = 0.5 the walk stops at (65,
        // 0.546498) after (60, 0.486129), giving 60 + 5 x 0.013871 / 0.060369, about 61.15.
        return a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y);
    }
    return points.back().x;
}

// The cutoff knob in log2 of Hz, worked out once at start-up.
std::array<CurvePoint, kVcfCutoff.size()> MakeLogCutoff() {
    // Same x as kVcfCutoff, with y replaced by log2 of Hz: 5 Hz becomes about 2.32, 1320.47 Hz
    // about 10.37 and 30000 Hz about 14.87.
    std::array<CurvePoint, kVcfCutoff.size()> out{};
    for (std::size_t i = 0; i < kVcfCutoff.size(); ++i)
        out[i] = {kVcfCutoff[i].x, std::log2(kVcfCutoff[i].y)};
    return out;
}
// std::log2 is not constexpr, so these are filled during dynamic initialisation. Within one file
// that runs in order of definition, so kLogCutoff is ready before its sloped copy and before
// kLogCutoffLane below, which is const rather than constexpr for the same reason.
const std::array<CurvePoint, kVcfCutoff.size()> kLogCutoff = MakeLogCutoff();
const SlopedCurve<kVcfCutoff.size()> kLogCutoffSloped = MakeSlopedCurve(kLogCutoff);

// Slopes are worked out at compile time. These tables feed the hint-taking per-sample overloads
// and the matching lane tables.
constexpr auto kFilterEnvShapeSloped = MakeSlopedCurve(kFilterEnvShape);
constexpr auto kVcaReleaseSloped = MakeSlopedCurve(kVcaRelease);

} // namespace

// The header's extern declarations give these external linkage, which a namespace-scope constexpr
// alone would not. Each size is its source table's point count, e.g. 26 for kFilterEnvShape and 19
// for kVcfCutoff.
constexpr LaneCurveData<26> kFilterEnvShapeLane = MakeLaneCurve(kFilterEnvShapeSloped);
constexpr LaneCurveData<21> kVcfAttackLane = MakeLaneCurve(kVcfAttack);
const LaneCurveData<19> kLogCutoffLane = MakeLaneCurve(kLogCutoffSloped);
constexpr LaneCurveData<21> kVcaAttackLane = MakeLaneCurve(kVcaAttack);
constexpr LaneCurveData<30> kVcaReleaseLane = MakeLaneCurve(kVcaReleaseSloped);
constexpr LaneCurveData<30> kDecayShapeLane = MakeLaneCurve(kDecayShapeSloped);
constexpr LaneCurveData<21> kCrossModLane = MakeLaneCurve(kCrossMod);

// NaN and levels at or below 0 give 0. Levels above 1 are capped, giving 100 / 100 = 1. A level of
// 0.5 gives about 0.6115.
double Env1DepthFromLevel(double level) {
    if (!(level > 0.0)) return 0.0;
    return InverseCurve(kEnv1Depth, std::min(level, 1.0)) / 100.0;
}

double CrossModOctaves(double percent) {
    return InterpolateCurve(kCrossMod, percent);
}

double AftertouchCutoffOctaves(double percent) {
    return InterpolateCurve(kAftertouchCutoff, percent);
}

// std::exp2 undoes kLogCutoff's log2, so at a breakpoint the result is the table's Hz value up to
// rounding.
double VcfCutoffHz(double percent) {
    return std::exp2(InterpolateCurve(kLogCutoff, percent));
}

// hint carries the segment found on the last call. kLogCutoffSloped and FastExp2 are the pieces
// kLogCutoffLane is built on, so this form follows the lane kernels.
double VcfCutoffHz(double percent, std::size_t& hint) {
    return FastExp2(InterpolateCurve(kLogCutoffSloped, percent, hint));
}

// Ends are tested in Hz, so NaN, 0 and negative input return 0 before log2 sees them. 1320.47 Hz
// lands exactly on a breakpoint and gives 60.
double VcfCutoffPercent(double hz) {
    if (!(hz > kVcfCutoff.front().y)) return 0.0;
    if (hz >= kVcfCutoff.back().y) return 100.0;
    return InverseCurve(kLogCutoff, std::log2(hz));
}

double VcfAttackShape(double x) {
    return InterpolateCurve(kVcfAttack, x);
}

double FilterEnvShapeCurve(double x) {
    return InterpolateCurve(kFilterEnvShape, x);
}

double FilterEnvShapeCurve(double x, std::size_t& hint) {
    return InterpolateCurve(kFilterEnvShapeSloped, x, hint);
}

double VcaAttackCurve(double x) {
    return InterpolateCurve(kVcaAttack, x);
}

double VcaReleaseShape(double x) {
    return InterpolateCurve(kVcaRelease, x);
}

double VcaReleaseShape(double x, std::size_t& hint) {
    return InterpolateCurve(kVcaReleaseSloped, x, hint);
}

double MixCurve(double percent) {
    return InterpolateCurve(kMix, percent);
}

// Divides the found percent by 100, so 0 cents gives 0.5. The clamp keeps the result in 0..1.
double Vco2FinePosition(double cents) {
    return std::clamp(InverseCurve(kVco2Fine, cents) / 100.0, 0.0, 1.0);
}

double Vco2HiRangeSemitones(double percent) {
    return InterpolateCurve(kVco2HiRange, percent);
}

} // namespace hlv
