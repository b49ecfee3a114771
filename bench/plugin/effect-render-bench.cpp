// The effect variant's render beside the instrument's, at 48 kHz through the headless host in
// 64-, 256- and 1024-frame blocks, with the five slots holding the heaviest effects (phaser,
// digital chorus, pitch chorus, reverb, studio chorus). The instrument plays an eight-note
// chord on one engine at 1x; the effect runs a stereo sine through the same chain.
// rtf = audio seconds rendered per CPU second; above 1 is faster than real time.
#include "bench/plugin/bench-instance.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr double kRate = 48000.0;

// Slot types by id (the type parameter has 16 items, so id n is n / 15 normalized).
void SetHeaviestChain(hlv::kit::PluginBase& plugin) {
    constexpr int kTypes[hlv::kNumFxSlots] = {5, 3, 11, 10, 2};
    for (int s = 0; s < hlv::kNumFxSlots; ++s)
        plugin.SetParamNormalized(hlv::FxSlotTypeIndex(s), kTypes[s] / 15.0);
}

// range(0): block size; range(1): 1 for the effect variant.
void BM_VariantRender(benchmark::State& state) {
    const int block = static_cast<int>(state.range(0));
    const bool effect = state.range(1) != 0;
    hlv::bench::UsePrivateSettingsFolder();
    hlv::kit::HeadlessHost host;
    auto& plugin = host.Create([effect](const hlv::kit::InstanceInfo& info) {
        return hlv::MakeHalvora(info, effect ? hlv::PluginVariant::kEffect : hlv::PluginVariant::kInstrument);
    });
    SetHeaviestChain(plugin);
    host.Prepare(kRate, block, effect ? 2 : 0, 2);
    if (effect) {
        for (int i = 0; i < block; ++i) {
            const double x = 0.5 * std::sin(2.0 * std::numbers::pi * 440.0 * i / kRate);
            host.Input(0)[static_cast<std::size_t>(i)] = x;
            host.Input(1)[static_cast<std::size_t>(i)] = x;
        }
        host.Process(block);
    } else {
        std::vector<hlv::kit::MidiMsg> notes;
        for (int v = 0; v < 8; ++v) notes.push_back({0, 0x90, static_cast<std::uint8_t>(48 + v * 3), 100});
        host.Process(block, notes);
    }
    for (int i = 0; i < 20000 / block; ++i) host.Process(block); // past the attacks and fades
    for (auto _ : state) {
        host.Process(block);
        benchmark::DoNotOptimize(host.Output(0).data());
    }
    const double audioSeconds = static_cast<double>(state.iterations()) * block / kRate;
    state.counters["rtf"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VariantRender)
    ->ArgNames({"block", "fx"})
    ->ArgsProduct({{64, 256, 1024}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

} // namespace
