// One engine sample of the lanes' voices: the control part, then the oscillators, then the filter,
// each over every group of slots. Returns the bits of the slots whose voice ended in this sample.
//
// Part of the lane kernels: included only by voice-lanes-avx2.cpp and voice-lanes-avx512.cpp, inside
// their target region, after lane-group.h.
#pragma once

#include "engine/lane-kernel-control.h"
#include "engine/lane-kernel-filter.h"
#include "engine/lane-kernel-oscillators.h"

namespace hlv::lanes {
namespace {

HLV_LANE std::uint32_t RunParts(VoiceLanes& lanes, const SampleInputs& in) {
    const int groups = (lanes.Count() + kWidth - 1) / kWidth;
    const std::uint32_t ended = ControlPart(lanes, groups, in.lfo1);
    OscillatorPart(lanes, groups, in);
    FilterPart(lanes, groups, in.steps);
    return ended;
}

} // namespace
} // namespace hlv::lanes
