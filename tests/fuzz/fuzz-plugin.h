// One plug-in object per fuzz process, built without a host, its settings in a folder of
// its own so a run never reads or writes the user's.
#pragma once

#include "plugin/halvora.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace hlv::fuzz {

// Settings and data in a private folder (in memory where /dev/shm exists, as every preference
// write is synced), and no desktop helper to start: a URL from an input opens nothing.
inline void UsePrivateFolders() {
    std::error_code ec;
    const auto base = std::filesystem::is_directory("/dev/shm", ec) ? std::filesystem::path("/dev/shm")
                                                                   : std::filesystem::temp_directory_path();
    static std::filesystem::path dir;
    dir = base / ("hlv-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "no-programs", ec);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    });
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    setenv("HOME", dir.c_str(), 1);
    setenv("PATH", (dir / "no-programs").c_str(), 1);
}

inline Halvora& Plugin() {
    static std::unique_ptr<Halvora> plugin = [] {
        UsePrivateFolders();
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
