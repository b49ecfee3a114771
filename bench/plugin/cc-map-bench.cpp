// ApplyMappedCc at its worst: all 198 sound parameters learned on one controller, in each knob
// mode. Reported per controller message, the page-echo ring emptied after each (as the idle
// tick would) so no push finds it full.
#include "bench/plugin/bench-instance.h"
#include "editor/web-protocol.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// range(0): 0 jump, 1 pickup, 2 scaling.
void BM_ApplyMappedCcAllParams(benchmark::State& state) {
    hlv::bench::UsePrivateSettingsFolder();
    hlv::kit::HeadlessHost host;
    auto& plugin = static_cast<hlv::Halvora&>(hlv::bench::CreateInstrument(host));
    host.Prepare(48000.0, 64);
    const char* modes[] = {"jump", "pickup", "scaling"};
    const std::string prefs = std::string(R"({"knobMode":")") + modes[state.range(0)] + "\"}";
    plugin.OnMessage(hlv::kUiPrefs, -1, static_cast<int>(prefs.size()), prefs.data());
    hlv::bench::SetFiveEffectChain(plugin);
    for (int i = 0; i < hlv::kNumSoundParams; ++i) plugin.AssignCcToParam(i, 7);
    hlv::kit::ParamChange drained;
    int value = 0;
    for (auto _ : state) {
        plugin.ApplyMappedCc(7, value);
        value = (value + 5) & 127;
        // The idle tick's part: the echo ring is emptied each message so every push lands.
        while (plugin.CcUiQueue().Pop(drained)) {
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ApplyMappedCcAllParams)->Arg(0)->Arg(1)->Arg(2);

} // namespace
