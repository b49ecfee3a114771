// One plug-in object per fuzz process, built without a host, its settings in a folder of
// its own so a run never reads or writes the user's.
#pragma once

#include "plugin/halvora.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace hlv::fuzz {

inline Halvora& Plugin() {
    static std::unique_ptr<Halvora> plugin = [] {
        const auto dir = std::filesystem::temp_directory_path() / "hlv-fuzz-settings";
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        setenv("XDG_DATA_HOME", dir.c_str(), 1);
        return MakeHalvora(kit::InstanceInfo{}, PluginVariant::kInstrument);
    }();
    return *plugin;
}

// Every parameter finite and inside its range, whatever was loaded.
inline void CheckParams(const Halvora& h) {
    for (int i = 0; i < kNumParams; ++i) {
        const IParam* p = h.GetParam(i);
        const double v = p->Value();
        if (!std::isfinite(v) || v < p->Min() || v > p->Max()) std::abort();
        const double n = p->GetNormalized();
        if (!(n >= 0.0 && n <= 1.0)) std::abort();
    }
}

} // namespace hlv::fuzz
