// Real-time factor of the whole instrument at 48 kHz through the headless host in 128-frame
// blocks: both engines, decimation and the output stage, a chord held for 10 s, with the five
// effect slots Off or holding a chorus, delay, EQ, compressor and reverb. Every run renders the same
// 10 s (a fixed count of blocks): a held chord costs less once its envelopes have settled, so a
// count that followed the speed would compare different passages. BM_InstrumentRenderDecaying
// renders only the first 2 s, while the default patch's envelopes still move.
// rtf = audio seconds rendered per CPU second; above 1 is faster than real time.
#include "bench/plugin/bench-instance.h"

#include "bench/private-settings.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 128;
constexpr int kHeldBlocks = static_cast<int>(10.0 * kRate) / kBlock;
constexpr int kDecayingBlocks = static_cast<int>(2.0 * kRate) / kBlock;

// Choice index of a polyphony (8, 12, 16, 20, 24) as a normalized value.
double PolyphonyNormalized(int voices) { return (voices - 8) / 4 / 4.0; }
double OversamplingNormalized(int factor) { return factor == 4 ? 1.0 : factor == 2 ? 0.5 : 0.0; }

// range(0): oversampling factor; range(1): voices per engine; range(2): 1 for Dual (both engines);
// range(3): 1 for the five-effect chain.
void BM_InstrumentRender(benchmark::State& state) {
    const int factor = static_cast<int>(state.range(0));
    const int voices = static_cast<int>(state.range(1));
    const bool dual = state.range(2) != 0;
    hlv::bench::UsePrivateSettingsFolder();
    hlv::kit::HeadlessHost host;
    auto& plugin = hlv::bench::CreateInstrument(host);
    if (state.range(3) != 0) hlv::bench::SetFiveEffectChain(plugin);
    plugin.SetParamNormalized(hlv::Index(hlv::ParamId::GlobalOversampling), OversamplingNormalized(factor));
    plugin.SetParamNormalized(hlv::Index(hlv::ParamId::GlobalPolyphony), PolyphonyNormalized(voices));
    plugin.SetParamNormalized(hlv::Index(hlv::ParamId::KeyMode), dual ? 1.0 : 0.0); // 3 Dual, 0 Whole
    host.Prepare(kRate, kBlock);
    std::vector<hlv::kit::MidiMsg> notes;
    for (int v = 0; v < voices; ++v) {
        notes.push_back({0, 0x90, static_cast<std::uint8_t>(36 + v * 2), 100});
    }
    host.Process(kBlock, notes);
    for (int i = 0; i < 80; ++i) host.Process(kBlock); // past the attacks
    for (auto _ : state) {
        host.Process(kBlock);
        benchmark::DoNotOptimize(host.Output(0).data());
    }
    const double audioSeconds = static_cast<double>(state.iterations()) * kBlock / kRate;
    state.counters["rtf"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
    state.counters["voices"] = voices * (dual ? 2 : 1);
}
void BM_InstrumentRenderDecaying(benchmark::State& state) {
    BM_InstrumentRender(state);
}

BENCHMARK(BM_InstrumentRender)
    ->ArgNames({"os", "voices", "dual", "fx"})
    ->ArgsProduct({{1}, {16}, {0}, {0, 1}})
    ->ArgsProduct({{1, 2, 4}, {24}, {1}, {0, 1}})
    ->ArgsProduct({{2, 4}, {16}, {0}, {0}})
    ->ArgsProduct({{1, 2, 4}, {8, 24}, {0}, {0}})
    ->Iterations(kHeldBlocks)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InstrumentRenderDecaying)
    ->ArgNames({"os", "voices", "dual", "fx"})
    ->Args({1, 16, 0, 0})
    ->ArgsProduct({{1, 4}, {24}, {1}, {0}})
    ->Iterations(kDecayingBlocks)
    ->Unit(benchmark::kMicrosecond);

} // namespace
