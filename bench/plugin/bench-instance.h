// Shared set-up of the instrument benchmarks: a private settings folder and an instance made
// through the headless host, with the effect chain the benchmarks play through.
#pragma once

#include "kit/headless-host.h"
#include "params/param-layout.h"
#include "plugin/halvora.h"

#include <cstdlib>
#include <filesystem>

namespace hlv::bench {

// Keeps the settings the instance writes out of the user's own folders.
inline void UsePrivateSettingsFolder() {
    static const std::filesystem::path dir = [] {
        auto p = std::filesystem::temp_directory_path() / "hlv-bench-settings";
        std::filesystem::create_directories(p);
        return p;
    }();
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
}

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
