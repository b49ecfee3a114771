// The filter part of the voice tick in lanes (Voice::TickFilter for a group of voices at a time): the
// ladder's inner steps, its output section and the VCA. Two groups run side by side so that the
// processor overlaps their ladder chains.
//
// Part of the lane kernels: included only by lane-kernel-run.h, inside the target region of
// voice-lanes-avx2.cpp or voice-lanes-avx512.cpp, after lane-group.h.
#pragma once

namespace hlv::lanes {
namespace {

struct Ladder {
    V s0, s1, s2, s3, x, k, g;
};

HLV_LANE Ladder LoadLadder(VoiceLanes& lanes, int first) {
    auto get = [&](int row) { return Load(lanes.Row(row) + first); };
    return Ladder{get(kVcfStage0),   get(kVcfStage1), get(kVcfStage2), get(kVcfStage3),
                  get(kFilterInput), get(kVcfK),      get(kVcfG)};
}

// LadderStepsScalar's step: u = x - k s3, then every stage s_i += g (tanh(in_i) - tanh(s_i)).
HLV_LANE void Step(Ladder& f) {
    const V tu = Tanh(f.x - f.k * f.s3);
    const V t0 = Tanh(f.s0);
    const V t1 = Tanh(f.s1);
    const V t2 = Tanh(f.s2);
    const V t3 = Tanh(f.s3);
    f.s0 = f.s0 + f.g * (tu - t0);
    f.s1 = f.s1 + f.g * (t0 - t1);
    f.s2 = f.s2 + f.g * (t1 - t2);
    f.s3 = f.s3 + f.g * (t2 - t3);
}

// Vcf::Process after the ladder steps, times the VCA.
HLV_LANE void Finish(VoiceLanes& lanes, int first, const Ladder& f) {
    auto get = [&](int row) { return Load(lanes.Row(row) + first); };
    auto set = [&](int row, V v) { Store(lanes.Row(row) + first, v); };
    set(kVcfStage0, f.s0);
    set(kVcfStage1, f.s1);
    set(kVcfStage2, f.s2);
    set(kVcfStage3, f.s3);
    const V y = (1.0 + f.k) * f.s3 * get(kVcfOutputGain);
    const V smoothCoef = get(kVcfSmoothCoef);
    V smooth1 = get(kVcfSmooth1);
    V smooth2 = get(kVcfSmooth2);
    smooth1 += (y - smooth1) * smoothCoef;
    smooth2 += (smooth1 - smooth2) * smoothCoef;
    set(kVcfSmooth1, smooth1);
    set(kVcfSmooth2, smooth2);
    const V leakCoef = get(kVcfLeakCoef);
    const V leakOut1 = get(kVcfLeakOut1);
    const V h1 = (f.x + leakOut1 - get(kVcfLeakIn1)) * leakCoef;
    const V h2 = (h1 + get(kVcfLeakOut2) - leakOut1) * leakCoef;
    set(kVcfLeakIn1, f.x);
    set(kVcfLeakOut1, h1);
    set(kVcfLeakOut2, h2);
    const V out = y + (smooth2 - y) * get(kVcfHighResBlend) + Vcf::kLeakLevel * h2;
    set(kOut, out * get(kVcaOut));
}

HLV_LANE void FilterGroups(VoiceLanes& lanes, int groups, int steps) {
    int group = 0;
    for (; group + 2 <= groups; group += 2) {
        Ladder a = LoadLadder(lanes, kWidth * group);
        Ladder b = LoadLadder(lanes, kWidth * group + kWidth);
        for (int n = 0; n < steps; ++n) {
            Step(a);
            Step(b);
        }
        Finish(lanes, kWidth * group, a);
        Finish(lanes, kWidth * group + kWidth, b);
    }
    if (group < groups) {
        Ladder a = LoadLadder(lanes, kWidth * group);
        for (int n = 0; n < steps; ++n)
            Step(a);
        Finish(lanes, kWidth * group, a);
    }
}

HLV_LANE void FilterPart(VoiceLanes& lanes, int groups, int steps) {
    FilterGroups(lanes, groups, steps);
}

} // namespace
} // namespace hlv::lanes
