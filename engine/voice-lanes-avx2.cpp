// The lane kernels in groups of four slots, built for AVX2 (without FMA, so that every lane rounds
// as the voices' own ticks do).
#include "engine/voice-lanes.h"

#include "engine/fast-exp2.h"
#include "engine/fast-log2.h"
#include "engine/lane-curve.h"
#include "engine/oscillator-saturation.h"
#include "engine/vcf.h"
#include "engine/voice-curves.h"

#include <immintrin.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

// clang, which builds the fuzz targets, spells the target region its own way.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wpsabi"
#pragma clang diagnostic ignored "-Wbitwise-conditional-parentheses"
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#endif
#define HLV_LANE_WIDTH 4
#include "engine/lane-group.h"
#include "engine/lane-kernel-run.h"

namespace hlv::lanes {

std::uint32_t RunAvx2(VoiceLanes& lanes, const SampleInputs& in) {
    return RunParts(lanes, in);
}

} // namespace hlv::lanes

#if defined(__clang__)
#pragma clang diagnostic pop
#pragma clang attribute pop
#else
#pragma GCC diagnostic pop
#pragma GCC pop_options
#endif
