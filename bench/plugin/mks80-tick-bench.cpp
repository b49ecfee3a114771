// One idle tick at the MKS-80 link's worst: 64 DAT frames waiting on the own input (each parsed,
// queued for the dump machines and acknowledged) and a full replay ring (64 tone APRs' worth of
// parameter changes, each set, reported to the host and echoed to the page). With the editor
// closed and open. The sound server is the tests' in-memory one.
#include "plugin/halvora.h"
#include "bench/private-settings.h"
#include "kit/headless-host.h"
#include "midi/mks80-codec.h"
#include "tests/support/fake-midi.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

namespace {


// range(0): 1 with the editor open.
void BM_Mks80WorstTick(benchmark::State& state) {
    hlv::bench::UsePrivateSettingsFolder();
    hlv::test::FakeMidiSystem sys;
    sys.sources = {"unit:out"};
    sys.sinks = {"unit:in"};
    hlv::kit::HeadlessHost host(hlv::kit::KitApi::kVst3);
    auto& plugin = static_cast<hlv::Halvora&>(host.Create([](const hlv::kit::InstanceInfo& info) {
        return hlv::MakeHalvora(info, hlv::PluginVariant::kInstrument);
    }));
    plugin.Link().Ports().UseDevices(sys.Devices());
    plugin.Link().Ports().OpenInput("unit:out");
    plugin.Link().Ports().OpenOutput("unit:in");
    if (state.range(0) != 0) host.OpenEditor();

    std::uint8_t data[hlv::kMks80DatDataLength];
    for (std::size_t i = 0; i < sizeof data; ++i) data[i] = static_cast<std::uint8_t>(i & 0x7F);
    std::vector<std::uint8_t> dat(hlv::kMks80DatLength);
    hlv::BuildMks80Dat(0, hlv::kMks80FormatType, data, hlv::Mks80Checksum(data, sizeof data), dat.data(), dat.size());
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 64; ++i) sys.incoming.push_back(dat);
        for (std::size_t i = 0; i < hlv::kMks80ReplayRingSize; ++i)
            plugin.ParamChangeQueue().Push({17 + static_cast<int>(i % 48), (i % 101) / 100.0});
        hlv::SysExEventRecord event;
        while (plugin.SysExEventQueue().Pop(event)) {
        }
        sys.sent.clear();
        if (host.Editor() != nullptr) host.Editor()->ClearScripts();
        host.ClearReports();
        state.ResumeTiming();
        host.Idle(20);
    }
    state.counters["acks"] = static_cast<double>(sys.sent.size());
}
BENCHMARK(BM_Mks80WorstTick)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
