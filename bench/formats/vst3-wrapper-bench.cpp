// What the VST3 wrapper adds to a block: the same instrument, the same held chord, rendered
// through the kit's headless host and through the wrapper's process() with float buffers,
// events and parameter-change lists, at 64- and 512-frame blocks. Compare ns per block.
#include "formats/vst3/vst3-plugin.h"
#include "kit/headless-host.h"
#include "tools/vst3-host/module.h"

#include "bench/formats/vst3-bench-instance.h"
#include "bench/private-settings.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

namespace {

using namespace Steinberg;
constexpr double kRate = 48000.0;


void BM_KitBlock(benchmark::State& state) {
    const int frames = static_cast<int>(state.range(0));
    hlv::bench::UsePrivateSettingsFolder();
    hlv::kit::HeadlessHost host(hlv::kit::KitApi::kVst3);
    host.Create([](const hlv::kit::InstanceInfo& info) {
        return hlv::MakeHalvora(info, hlv::PluginVariant::kInstrument);
    });
    host.Prepare(kRate, frames);
    host.Process(frames, {{0, 0x90, 48, 100}, {0, 0x90, 55, 100}, {0, 0x90, 64, 100}});
    for (int i = 0; i < 4000 / frames; ++i) host.Process(frames);
    for (auto _ : state) {
        host.Process(frames);
        benchmark::DoNotOptimize(host.Output(0).data());
    }
}

void BM_Vst3Block(benchmark::State& state) {
    const int frames = static_cast<int>(state.range(0));
    hlv::bench::UsePrivateSettingsFolder();
    hlv::vst3host::Instance in;
    hlv::bench::MakeVst3Instance(hlv::vst3::InstrumentClass(), in);
    in.Start(kRate, frames);
    hlv::vst3host::Block block(0, 2, frames, Vst::kSample32);
    for (int pitch : {48, 55, 64}) {
        Vst::Event e = hlv::vst3host::NoteOn(0, pitch, 100.0f / 127.0f);
        block.inEvents.addEvent(e);
    }
    block.Process(in, frames);
    block.inEvents.Clear();
    for (int i = 0; i < 4000 / frames; ++i) {
        block.outEvents.Clear();
        block.Process(in, frames);
    }
    for (auto _ : state) {
        block.outEvents.Clear();
        block.Process(in, frames);
        benchmark::ClobberMemory();
    }
    in.Stop();
}

} // namespace

BENCHMARK(BM_KitBlock)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Vst3Block)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond);
