// What a host waits for when it adds the plug-in to a track, through the VST3 wrapper: creating
// an instance (construction, initialize, the host reading every parameter's info, state read
// back, terminate), and activating it (setActive(true), the processor reset). Both variants;
// the first creation of the process (which also probes the MIDI system once) is made before the
// measured ones. Times per operation.
#include "bench/formats/vst3-bench-instance.h"
#include "bench/private-settings.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using namespace Steinberg;
constexpr double kRate = 48000.0;
constexpr int kBlock = 1024;

const hlv::vst3::ClassSpec& Spec(const benchmark::State& state) {
    return state.range(0) == 0 ? hlv::vst3::InstrumentClass() : hlv::vst3::EffectClass();
}

// The interfaces of a new instance, initialized as a host does.
struct Made {
    explicit Made(const hlv::vst3::ClassSpec& spec) {
        hlv::bench::MakeVst3Instance(spec, in);
        in.controller->setComponentHandler(&in.handler);
    }
    hlv::vst3host::Instance in; // terminates and releases at the end
};

// A host's first look at a new instance: every parameter's info and the component's state.
void ReadAsAHostDoes(hlv::vst3host::Instance& in) {
    const int32 count = in.controller->getParameterCount();
    for (int32 i = 0; i < count; ++i) {
        Vst::ParameterInfo info{};
        in.controller->getParameterInfo(i, info);
        benchmark::DoNotOptimize(info.flags);
    }
    hlv::vst3host::MemoryStream state;
    in.component->getState(&state);
    benchmark::DoNotOptimize(state.Bytes().data());
}

void BM_Vst3CreateInstance(benchmark::State& state) {
    hlv::bench::UsePrivateSettingsFolder();
    // The process's first instance also probes the MIDI system (once per process).
    const auto start = std::chrono::steady_clock::now();
    { Made first(Spec(state)); }
    state.counters["first_ms"] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    for (auto _ : state) {
        Made made(Spec(state));
        ReadAsAHostDoes(made.in);
    }
}

void BM_Vst3Activate(benchmark::State& state) {
    hlv::bench::UsePrivateSettingsFolder();
    Made made(Spec(state));
    Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, kBlock, kRate};
    made.in.processor->setupProcessing(setup);
    for (auto _ : state) {
        made.in.component->setActive(true);
        state.PauseTiming();
        made.in.component->setActive(false);
        state.ResumeTiming();
    }
}

} // namespace

// Argument: 0 the instrument, 1 Halvora FX.
BENCHMARK(BM_Vst3CreateInstance)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vst3Activate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
