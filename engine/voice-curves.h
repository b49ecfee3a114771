// Voice curves: the breakpoint tables of the voice's modulation, filter envelope, VCA shaping,
// mix and VCO2 range lookups. Inputs are held to each table's ends.
#pragma once

#include "engine/lane-curve.h"

#include <cstddef>

namespace hlv {

// ENV1 depth read backwards: envelope level 0..1 -> knob percent / 100 (0 for level <= 0).
double Env1DepthFromLevel(double level);
// Cross-mod depth: knob percent 0..100 -> octaves (3.95 beyond 100).
double CrossModOctaves(double percent);
// Aftertouch to cutoff: percent 0..100 -> octaves (5.17 beyond 100).
double AftertouchCutoffOctaves(double percent);
// VCF cutoff knob: percent 0..100 -> Hz (5..30000), interpolated in log2 of Hz.
double VcfCutoffHz(double percent);
double VcfCutoffHz(double percent, std::size_t& hint); // per-sample form: starts at the last segment
// The same table read backwards: Hz -> percent (0 at or below 5 Hz, 100 at or above 30 kHz).
double VcfCutoffPercent(double hz);
// VCF attack shape, 0..1 -> 0..1.
double VcfAttackShape(double x);
// Filter envelope shape, 0..2.264 -> 0..1.77 (1.77 above).
double FilterEnvShapeCurve(double x);
double FilterEnvShapeCurve(double x, std::size_t& hint); // per-sample form: starts at the last segment
// VCA attack shape, 0..1 -> 0..1.
double VcaAttackCurve(double x);
// VCA release shape, 0..1 -> 0..1.
double VcaReleaseShape(double x);
double VcaReleaseShape(double x, std::size_t& hint); // per-sample form: starts at the last segment
// VCO mix: percent 0..100 -> crossfade position a 0..1.
double MixCurve(double percent);
// VCO2 fine read backwards: cents -> knob position 0..1 (0 below -49.862823, 1 above 49.862823).
double Vco2FinePosition(double cents);
// VCO2 HI range: knob percent 0..100 -> semitones above 8' (71.96 beyond).
double Vco2HiRangeSemitones(double percent);

// The curves the voice lane kernels read every sample, laid out for four-lane lookups. The sloped
// ones carry the slopes of the per-sample forms above, so both give the same results.
extern const LaneCurveData<26> kFilterEnvShapeLane; // sloped
extern const LaneCurveData<21> kVcfAttackLane;
extern const LaneCurveData<19> kLogCutoffLane; // sloped, log2 of Hz: VcfCutoffHz = 2^curve
extern const LaneCurveData<21> kVcaAttackLane;
extern const LaneCurveData<30> kVcaReleaseLane; // sloped
extern const LaneCurveData<30> kDecayShapeLane; // sloped
extern const LaneCurveData<21> kCrossModLane;

} // namespace hlv
