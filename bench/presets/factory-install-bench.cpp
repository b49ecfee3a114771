// The factory installer's first pass (533 files copied into an empty library, the manifest
// written) on the disk's file system (ext4 under the temporary folder) and on tmpfs
// (/dev/shm). Each iteration installs into a root of its own.
#include "presets/factory-install.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;

fs::path FreshDir(const fs::path& base) {
    std::random_device rd;
    fs::path dir = base / ("hlv-bench-factory-" + std::to_string(rd()));
    fs::create_directories(dir);
    return dir;
}

void FirstPass(benchmark::State& state, const fs::path& base) {
    if (!fs::is_directory(base)) {
        state.SkipWithError(("no " + base.string()).c_str());
        return;
    }
    const fs::path dir = FreshDir(base);
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path root = dir / ("root" + std::to_string(n));
        const fs::path manifest = dir / ("settings" + std::to_string(n++)) / hlv::kFactoryManifestName;
        state.ResumeTiming();
        const hlv::FactoryInstallResult result =
            hlv::InstallFactoryPresets(root, manifest, "bench", hlv::kFactoryPresets, false);
        if (result.copied != hlv::kFactoryPresets.size()) state.SkipWithError(result.error.c_str());
    }
    state.counters["files"] = static_cast<double>(hlv::kFactoryPresets.size());
    fs::remove_all(dir);
}

BENCHMARK_CAPTURE(FirstPass, ext4_tmp, fs::temp_directory_path())->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(FirstPass, tmpfs_dev_shm, fs::path("/dev/shm"))->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
