// Cost of converting parameter values: every parameter's normalized-to-plain and back
// through its display shape, and the parameter spec table's conversion used without parameter objects.
#include "params/param-declarations.h"
#include "params/param-layout.h"
#include "params/param-table.h"
#include "kit/param.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

std::vector<hlv::IParam>& Declared() {
    static std::vector<hlv::IParam> params = [] {
        hlv::BuildParamSpecTable();
        std::vector<hlv::IParam> p(hlv::kNumParams);
        hlv::DeclareParameters(p);
        return p;
    }();
    return params;
}

void BM_ShapeRoundTripAllParams(benchmark::State& state) {
    auto& params = Declared();
    double n = 0.0;
    for (auto _ : state) {
        for (auto& p : params) {
            const double plain = p.ValueFromNormalized(n);
            benchmark::DoNotOptimize(p.NormalizedFromValue(plain));
        }
        n = n >= 1.0 ? 0.0 : n + 0.0137;
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(params.size()));
}
BENCHMARK(BM_ShapeRoundTripAllParams);

void BM_SpecToPlainAllParams(benchmark::State& state) {
    Declared();
    double n = 0.0;
    for (auto _ : state) {
        for (int i = 0; i < hlv::kNumParams; ++i) benchmark::DoNotOptimize(hlv::ParamSpecToPlain(i, n));
        n = n >= 1.0 ? 0.0 : n + 0.0137;
    }
    state.SetItemsProcessed(state.iterations() * hlv::kNumParams);
}
BENCHMARK(BM_SpecToPlainAllParams);

} // namespace
