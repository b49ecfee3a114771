// A patch target over the kit's 396 declared parameters that records the transition mutes,
// engine silencing and effect resets a patch load asks for.
#pragma once

#include "params/param-declarations.h"
#include "params/param-layout.h"
#include "presets/patch-target.h"

#include <set>
#include <vector>

namespace hlv::test {

// Each setter records its call in a public member, in call order. Tests can then check which
// mutes, engine silencing and effect resets a load requested, next to the parameter values.
class ParamStandIn : public PatchTarget {
  public:
    // DeclareParameters fills every index, so ranges and defaults match what the patch code reads
    // and writes.
    ParamStandIn() : mParams(kNumParams) { DeclareParameters(mParams); }

    double PatchParamNormalized(int index) const override { return At(index).GetNormalized(); }
    double PatchParamDefaultNormalized(int index) const override { return At(index).DefaultNormalized(); }
    double PatchParamValue(int index) const override { return At(index).Value(); }
    void SetPatchParamNormalized(int index, double normalized) override {
        At(index).SetNormalized(normalized);
        // Every write is appended, so repeated writes to one index show up as duplicates.
        sets.push_back(index);
    }
    void ArmTransitionMute(double seconds) override { dips.push_back(seconds); }
    void SilenceEngine(ToneSide side) override { silenced.push_back(side); }
    void ResetActiveEffects() override { ++effectResets; }

    // The index is cast to size_t and passed to at(), so a negative or too large index throws
    // std::out_of_range instead of reading outside the vector.
    IParam& At(int index) { return mParams.at(static_cast<std::size_t>(index)); }
    const IParam& At(int index) const { return mParams.at(static_cast<std::size_t>(index)); }

    std::vector<int> sets;
    std::vector<double> dips;
    std::vector<ToneSide> silenced;
    int effectResets = 0;

  private:
    std::vector<IParam> mParams;
};

// The indices first..last.
inline std::set<int> IndexRange(int first, int last) {
    std::set<int> out;
    for (int i = first; i <= last; ++i)
        out.insert(i);
    return out;
}

} // namespace hlv::test
