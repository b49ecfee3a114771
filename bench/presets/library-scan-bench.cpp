// The library listing over 2,000 generated patches (about 6 KB each, in 16 folders), by thread
// cap: cold (no summary in memory, no cache file: every patch is read and parsed, then the
// cache file is written), warm (every summary in memory: a scan and lookups), and a next start
// (the summaries come from the cache file). The operating system's file cache is warm in all.
// Also the folder scan alone over one chain of folders by its depth, which should grow with the
// folders and not with their depth.
#include "presets/library-scan.h"
#include "tests/support/folder-chain.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr int kPatches = 2000;
constexpr int kFolders = 16;
constexpr int kToneKeys = 49;   // per tone
constexpr int kPatchKeys = 100; // patch settings and effects

struct Library {
    fs::path dir;
    fs::path root;
    fs::path cachePath;
    hlv::FactoryPathSet factory;

    Library() {
        std::random_device rd;
        dir = fs::temp_directory_path() / ("hlv-bench-library-" + std::to_string(rd()));
        root = dir / "Halvora";
        cachePath = dir / "cache" / "preset-summary-cache.json";
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> value(0.0, 1.0);
        for (int i = 0; i < kPatches; ++i) {
            json params = json::object();
            for (int k = 0; k < kPatchKeys; ++k) params["patch.setting" + std::to_string(k)] = value(rng);
            params["patch.keyMode"] = (i % 4) / 3.0;
            params["patch.assignMode"] = (i % 5) / 4.0;
            json doc = {{"format", "com.halvora.patch"}, {"kind", "patch"}, {"patch", {{"params", params}}}};
            for (const char* side : {"toneA", "toneB"}) {
                json tone = json::object();
                for (int k = 0; k < kToneKeys; ++k) tone["tone.value" + std::to_string(k)] = value(rng);
                doc[side] = {{"params", tone}};
            }
            if (i % 10 == 0) doc["meta"]["tags"] = {"Bass", "Warm"};
            const fs::path file = root / ("Folder " + std::to_string(i % kFolders)) / ("Patch " + std::to_string(i) + ".hvp");
            fs::create_directories(file.parent_path());
            std::ofstream(file, std::ios::binary) << doc.dump(2) << '\n';
        }
    }
    ~Library() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    json List(hlv::PresetSummaryCache& cache, int threadCap, hlv::LibraryScanStats& stats) const {
        return hlv::BuildLibraryListing(root, {cache, cachePath, threadCap, factory}, &stats);
    }
};

const Library& TheLibrary() {
    static const Library library;
    return library;
}

void Report(benchmark::State& state) {
    state.counters["patches_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kPatches, benchmark::Counter::kIsRate);
}

void BM_ScanCold(benchmark::State& state) {
    const Library& library = TheLibrary();
    const int threadCap = static_cast<int>(state.range(0));
    hlv::LibraryScanStats stats;
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ec;
        fs::remove(library.cachePath, ec);
        auto cache = std::make_unique<hlv::PresetSummaryCache>();
        state.ResumeTiming();
        benchmark::DoNotOptimize(library.List(*cache, threadCap, stats));
        state.PauseTiming();
        if (stats.filesRead != kPatches) state.SkipWithError("a cold listing must read every patch");
        cache.reset();
        state.ResumeTiming();
    }
    Report(state);
}
BENCHMARK(BM_ScanCold)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScanWarm(benchmark::State& state) {
    const Library& library = TheLibrary();
    const int threadCap = static_cast<int>(state.range(0));
    hlv::PresetSummaryCache cache;
    hlv::LibraryScanStats stats;
    library.List(cache, threadCap, stats);
    for (auto _ : state) {
        benchmark::DoNotOptimize(library.List(cache, threadCap, stats));
        if (stats.filesRead != 0) state.SkipWithError("a warm listing must read no patch");
    }
    Report(state);
}
BENCHMARK(BM_ScanWarm)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScanNextStart(benchmark::State& state) {
    const Library& library = TheLibrary();
    hlv::LibraryScanStats stats;
    {
        hlv::PresetSummaryCache first;
        library.List(first, 1, stats); // leaves the cache file
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto cache = std::make_unique<hlv::PresetSummaryCache>();
        state.ResumeTiming();
        benchmark::DoNotOptimize(library.List(*cache, 1, stats));
        state.PauseTiming();
        if (stats.filesRead != 0) state.SkipWithError("the cache file must hold every summary");
        cache.reset();
        state.ResumeTiming();
    }
    Report(state);
}
BENCHMARK(BM_ScanNextStart)->Unit(benchmark::kMillisecond)->UseRealTime();

// A chain of `depth` folders with a patch at the bottom, in a folder of its own.
struct Chain {
    fs::path root;
    int depth;
    explicit Chain(int d) : depth(d) {
        std::random_device rd;
        root = fs::temp_directory_path() / ("hlv-bench-chain-" + std::to_string(rd()));
        fs::create_directories(root);
        hlv::test::MakeFolderChain(root, depth, "p.hvp", "{}");
    }
    ~Chain() {
        hlv::test::RemoveFolderChain(root, depth, "p.hvp");
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

void BM_ScanDeepChain(benchmark::State& state) {
    const Chain chain(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const auto entries = hlv::ScanPresetFolders(chain.root);
        if (entries.size() != 1) state.SkipWithError("the patch at the bottom must be found");
    }
    state.counters["folders_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * chain.depth, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScanDeepChain)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->ArgName("depth")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
