// Keeps the settings an instance writes (preferences, window state, page cache) out of the
// user's own folders while a benchmark runs.
#pragma once

#include <cstdlib>
#include <filesystem>

namespace hlv::bench {

inline void UsePrivateSettingsFolder() {
    static const std::filesystem::path dir = [] {
        auto p = std::filesystem::temp_directory_path() / "hlv-bench-settings";
        std::filesystem::create_directories(p);
        return p;
    }();
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
}

} // namespace hlv::bench
