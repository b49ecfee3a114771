// The preset browser's costs through a real instance with an open (recording) editor: the
// library snapshot of 533 and 5,000 patches by stage (cold: no summary known yet, every patch
// read; warm: every summary in memory), with the bytes the page receives; and applying one
// patch document (parameters, engines, effect reset) alone and as a whole loadPatch action.
#include "kit/headless-host.h"
#include "plugin/halvora.h"
#include "presets/patch-apply.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr int kFolders = 24; // as many as the factory content has

// An instance whose HOME (and with it the library, settings and summary cache) is a fresh
// folder, with its editor open.
struct Instance {
    fs::path home;
    hlv::kit::HeadlessHost host;
    hlv::Halvora* plugin = nullptr;
    hlv::platform::RecordingWebView* view = nullptr;

    Instance() {
        std::random_device rd;
        home = fs::temp_directory_path() / ("hlv-bench-presets-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(home);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home / ".local" / "share").c_str(), 1);
        plugin = static_cast<hlv::Halvora*>(&host.Create(
            [](const hlv::kit::InstanceInfo& info) { return hlv::MakeHalvora(info, hlv::PluginVariant::kInstrument); }));
        host.Prepare(48000.0, 256);
        view = &host.OpenEditor();
    }
    ~Instance() {
        host.Destroy();
        std::error_code ec;
        fs::remove_all(home, ec);
    }
    fs::path Root() const { return home / "Documents" / "Halvora"; }

    // A document of the current sound with every sound parameter drawn at random.
    json RandomPatch(std::mt19937& rng) {
        std::uniform_real_distribution<double> value(0.0, 1.0);
        for (int i = 0; i < 198; ++i) {
            if (i != 115 && i != 116) plugin->SetParamNormalized(i, value(rng)); // keep the render settings
        }
        return hlv::BuildPatchDocument(*plugin);
    }

    void WriteLibrary(int patches) {
        std::mt19937 rng(11);
        for (int i = 0; i < patches; ++i) {
            const fs::path file = Root() / ("Folder " + std::to_string(i % kFolders)) / ("Patch " + std::to_string(i) + ".hvp");
            fs::create_directories(file.parent_path());
            std::ofstream(file, std::ios::binary) << RandomPatch(rng).dump(2) << '\n';
        }
    }
};

void ReportStages(benchmark::State& state, const hlv::LibrarySnapshotReport& sum, std::size_t bytes) {
    const auto avg = benchmark::Counter::kAvgIterations;
    state.counters["scan_ms"] = benchmark::Counter(sum.scanMs, avg);
    state.counters["missing_ms"] = benchmark::Counter(sum.missingCheckMs, avg);
    state.counters["send_ms"] = benchmark::Counter(sum.sendMs, avg);
    state.counters["total_ms"] = benchmark::Counter(sum.totalMs, avg);
    state.counters["files_read"] = benchmark::Counter(static_cast<double>(sum.filesRead), avg);
    state.counters["json_bytes"] = static_cast<double>(bytes);
    state.counters["entries"] = static_cast<double>(sum.entries);
}

void Accumulate(hlv::LibrarySnapshotReport& sum, const hlv::LibrarySnapshotReport& r) {
    sum.scanMs += r.scanMs;
    sum.missingCheckMs += r.missingCheckMs;
    sum.sendMs += r.sendMs;
    sum.totalMs += r.totalMs;
    sum.filesRead += r.filesRead;
    sum.entries = r.entries;
}

// range(0): patches. Each iteration lists a library the process has not seen.
void BM_LibrarySnapshotCold(benchmark::State& state) {
    const int patches = static_cast<int>(state.range(0));
    hlv::LibrarySnapshotReport sum;
    std::size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto instance = std::make_unique<Instance>();
        instance->WriteLibrary(patches);
        state.ResumeTiming();
        const auto r = instance->plugin->Presets().SendLibrarySnapshot();
        state.PauseTiming();
        Accumulate(sum, r);
        bytes = r.bytes;
        instance.reset();
        state.ResumeTiming();
    }
    ReportStages(state, sum, bytes);
}

void BM_LibrarySnapshotWarm(benchmark::State& state) {
    const int patches = static_cast<int>(state.range(0));
    Instance instance;
    instance.WriteLibrary(patches);
    instance.plugin->Presets().SendLibrarySnapshot();
    hlv::LibrarySnapshotReport sum;
    std::size_t bytes = 0;
    std::size_t scriptBytes = 0;
    for (auto _ : state) {
        instance.view->ClearScripts();
        const auto r = instance.plugin->Presets().SendLibrarySnapshot();
        Accumulate(sum, r);
        bytes = r.bytes;
        scriptBytes = instance.view->Scripts().back().size();
    }
    ReportStages(state, sum, bytes);
    state.counters["script_bytes"] = static_cast<double>(scriptBytes); // base64 in SAMFD, as the page gets it
}

void BM_ApplyPatchDocument(benchmark::State& state) {
    Instance instance;
    std::mt19937 rng(5);
    const json patch = instance.RandomPatch(rng)["patch"];
    for (auto _ : state) {
        json values = json::object();
        hlv::ApplyPatchDocument(*instance.plugin, patch, values);
        benchmark::DoNotOptimize(values);
    }
}

// The whole action: read and parse the file, apply, the MKS-80 send and the reply to the page.
void BM_LoadPatchAction(benchmark::State& state) {
    Instance instance;
    std::mt19937 rng(5);
    fs::create_directories(instance.Root());
    std::ofstream(instance.Root() / "Pad.hvp", std::ios::binary) << instance.RandomPatch(rng).dump(2) << '\n';
    const std::string request = R"({"operation":"loadPatch","path":"Pad.hvp"})";
    for (auto _ : state) {
        instance.view->ClearScripts();
        instance.host.ClearReports();
        instance.plugin->HandlePresetAction(request);
    }
}

} // namespace

BENCHMARK(BM_LibrarySnapshotCold)->Arg(533)->Arg(5000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibrarySnapshotWarm)->Arg(533)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ApplyPatchDocument)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadPatchAction)->Unit(benchmark::kMicrosecond);
