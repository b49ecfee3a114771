// Shared set-up of the instrument benchmarks: a private settings folder and an instance made
// through the headless host, with the effect chain the benchmarks play through.
#pragma once

#include "bench/private-settings.h"
#include "kit/headless-host.h"
#include "params/param-layout.h"
#include "plugin/halvora.h"

namespace hlv::bench {

inline kit::PluginBase& CreateInstrument(kit::HeadlessHost& host) {
    return host.Create(
        [](const kit::InstanceInfo& info) { return MakeHalvora(info, PluginVariant::kInstrument); });
}

// Slots 1..5: Synth Chorus, Delay, EQ, Compressor and Reverb (a typical chain; the type
// parameter has 16 items, so id n is n / 15 normalized).
inline void SetFiveEffectChain(kit::PluginBase& plugin) {
    constexpr int kTypes[kNumFxSlots] = {1, 4, 7, 8, 10};
    for (int s = 0; s < kNumFxSlots; ++s)
        plugin.SetParamNormalized(FxSlotTypeIndex(s), kTypes[s] / 15.0);
}

} // namespace hlv::bench
