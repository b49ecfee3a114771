// Effect chain overhead: block start plus 256 samples through five slots, reported as
// real-time factor at 48 kHz. With no audio effects in the slots this is the chain's own cost;
// with five effects, the cost per sample of a full chain (ns_per_sample).
#include "dsp/fx-chain.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>

namespace {

constexpr int kFrames = 256;
constexpr double kRate = 48000.0;

void ReportRealtime(benchmark::State& state) {
    state.counters["realtime_x"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFrames / kRate,
                                                      benchmark::Counter::kIsRate);
}

// One block start and kFrames samples through the chain, as the render runs it.
void ProcessBlock(hlv::FxChain& chain, const std::array<double, kFrames>& input) {
    chain.BeginBlock();
    for (const double x : input) {
        double left = x;
        double right = -x;
        chain.Process(left, right);
        benchmark::DoNotOptimize(left);
        benchmark::DoNotOptimize(right);
    }
}

// state.range(0): slot type in every slot.
void BM_FxChainBlock(benchmark::State& state) {
    auto chain = std::make_unique<hlv::FxChain>();
    for (int s = 0; s < hlv::kFxSlotCount; ++s) chain->SetSlotType(s, static_cast<int>(state.range(0)));
    chain->Prepare(kRate);
    std::array<double, kFrames> input{};
    for (int i = 0; i < kFrames; ++i) input[static_cast<std::size_t>(i)] = std::sin(0.05 * i);
    for (auto _ : state) ProcessBlock(*chain, input);
    ReportRealtime(state);
}
BENCHMARK(BM_FxChainBlock)->Arg(0)->Arg(12);

// Five effects as a patch might use them: chorus, phaser, delay, compressor and reverb, each
// with its mix up. Every block one knob of each effect is set, in turn (automation):
// state.range(0) = 1 sends each knob again at the value it has (a still automation lane),
// 2 moves it between 0.4 and 0.6 each time, so the effects glide all the while; 0 sets
// nothing.
void BM_FxChainFiveEffects(benchmark::State& state) {
    struct SlotSetup {
        int type;
        std::array<double, 8> params;
    };
    constexpr std::array<SlotSetup, hlv::kFxSlotCount> kSlots{{
        {3, {0.3, 0.3, 0.5, 0.3, 0.5, 1.0 / 3.0, 0.3, 0.0}},
        {5, {0.3, 0.7, 0.5, 1.0 / 3.0, 0.4, 1.0, 0.7, 0.3}},
        {4, {0.0, 3.0 / 11.0, 0.6, 0.0, 0.5, 0.7, 0.5, 0.4}},
        {8, {0.6, 0.5, 0.3, 0.4, 1.0, 0.0, 0.25, 0.0}},
        {10, {0.5, 0.1, 0.5, 0.5, 0.8, 0.6, 0.5, 0.4}},
    }};
    auto chain = std::make_unique<hlv::FxChain>();
    for (int s = 0; s < hlv::kFxSlotCount; ++s) {
        const SlotSetup& slot = kSlots[static_cast<std::size_t>(s)];
        chain->SetSlotType(s, slot.type);
        chain->PushSlotParams(s, slot.params.data());
    }
    chain->Prepare(kRate);
    std::array<double, kFrames> input{};
    for (int i = 0; i < kFrames; ++i) input[static_cast<std::size_t>(i)] = 0.5 * std::sin(0.05 * i);
    const auto automate = state.range(0);
    int block = 0;
    for (auto _ : state) {
        if (automate != 0) {
            const int turn = automate == 1 ? block : block / 8;
            const double v = (turn % 2 == 0) ? 0.4 : 0.6;
            for (int s = 0; s < hlv::kFxSlotCount; ++s) chain->SetSlotParam(s, block % 8, v);
            ++block;
        }
        ProcessBlock(*chain, input);
    }
    ReportRealtime(state);
    state.counters["ns_per_sample"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kFrames * 1e-9,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FxChainFiveEffects)->Arg(0)->Arg(1)->Arg(2);

// A type switch requested every block: the cost the audio thread pays to carry it out.
void BM_FxChainTypeSwitchPerBlock(benchmark::State& state) {
    auto chain = std::make_unique<hlv::FxChain>();
    chain->Prepare(kRate);
    int type = 0;
    for (auto _ : state) {
        type = type == 0 ? 12 : 0;
        chain->SetSlotType(0, type);
        chain->ResetSlot(0);
        chain->BeginBlock();
        benchmark::DoNotOptimize(chain->FindActiveArpeggiator());
    }
}
BENCHMARK(BM_FxChainTypeSwitchPerBlock);

} // namespace
