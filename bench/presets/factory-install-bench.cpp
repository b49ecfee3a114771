// The factory installer's first pass (533 files copied into an empty library, the manifest
// written) on the disk's file system (ext4 under the temporary folder) and on tmpfs
// (/dev/shm). Each iteration installs into a root of its own. PerFileSync is the same work
// with every file synced on its own (file and folder), as the pass once did, for comparison.
#include "core/atomic-write.h"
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

hlv::FactoryInstallResult InstallSyncedPerFile(const fs::path& root, const fs::path& manifest) {
    hlv::FactoryInstallResult result;
    for (const hlv::FactoryPresetFile& row : hlv::kFactoryPresets) {
        const fs::path target = root / fs::u8path(row.path);
        std::error_code error;
        fs::create_directories(target.parent_path(), error);
        if (!error && hlv::WriteFileAtomic(target, row.text, false, error, hlv::AtomicSync::kNow)) ++result.copied;
        else hlv::RecordInstallError(result, target, error);
    }
    std::error_code error;
    if (!hlv::WriteManifest(manifest, {{"roots", {{root.string(), "bench"}}}, {"schemaVersion", 2}}, error))
        hlv::RecordInstallError(result, manifest, error);
    return result;
}

void Run(benchmark::State& state, const fs::path& base, bool syncedPerFile) {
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
            syncedPerFile ? InstallSyncedPerFile(root, manifest)
                           : hlv::InstallFactoryPresets(root, manifest, "bench", hlv::kFactoryPresets, false);
        if (result.copied != hlv::kFactoryPresets.size()) state.SkipWithError(result.error.c_str());
    }
    state.counters["files"] = static_cast<double>(hlv::kFactoryPresets.size());
    fs::remove_all(dir);
}

void FirstPass(benchmark::State& state, const fs::path& base) { Run(state, base, false); }
void PerFileSync(benchmark::State& state, const fs::path& base) { Run(state, base, true); }

const fs::path kDisk = fs::temp_directory_path();
const fs::path kTmpfs = "/dev/shm";
BENCHMARK_CAPTURE(PerFileSync, ext4_tmp, kDisk)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(FirstPass, ext4_tmp, kDisk)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(PerFileSync, tmpfs_dev_shm, kTmpfs)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(FirstPass, tmpfs_dev_shm, kTmpfs)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
