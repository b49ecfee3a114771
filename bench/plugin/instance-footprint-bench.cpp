// Resident memory and creation time of instrument instances, as a host project with many of
// them sees it: 16 instances made and prepared at 48 kHz, then each plays a chord through a
// reverb for half a second. Resident sizes come from /proc/self/statm (whole process, MB per
// instance); the time covers construction and prepare, each also alone, with the page faults
// they take (a first touch of a page). The *_cpu_ms figures are this thread's CPU time, which a
// busy machine disturbs less than the wall clock.
#include "bench/plugin/bench-instance.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kInstances = 16;
constexpr double kRate = 48000.0;
constexpr int kBlock = 128;
constexpr int kReverbType = 10;

double ResidentMegabytes() {
    long pages = 0;
    long resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// CPU time of this thread in milliseconds (page faults it takes included).
double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// Minor page faults of the process so far (each first touch of a page costs one).
double MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_minflt);
}

void BM_InstanceFootprint(benchmark::State& state) {
    hlv::bench::UsePrivateSettingsFolder();
    {
        // One instance opened and closed first, as in a host that reloads a project: freeing it
        // changes how the allocator serves later requests.
        hlv::kit::HeadlessHost first;
        hlv::bench::CreateInstrument(first);
        first.Prepare(kRate, kBlock);
    }
    for (auto _ : state) {
        std::vector<std::unique_ptr<hlv::kit::HeadlessHost>> hosts;
        const double before = ResidentMegabytes();
        hosts.reserve(kInstances);
        const double faultsBefore = MinorFaults();
        std::chrono::duration<double, std::milli> constructing{};
        std::chrono::duration<double, std::milli> preparing{};
        double constructingCpu = 0.0;
        double preparingCpu = 0.0;
        for (int i = 0; i < kInstances; ++i) {
            const auto start = std::chrono::steady_clock::now();
            const double startCpu = ThreadCpuMs();
            hosts.push_back(std::make_unique<hlv::kit::HeadlessHost>());
            hlv::bench::CreateInstrument(*hosts.back());
            const auto constructed = std::chrono::steady_clock::now();
            const double constructedCpu = ThreadCpuMs();
            hosts.back()->Prepare(kRate, kBlock);
            preparing += std::chrono::steady_clock::now() - constructed;
            constructing += constructed - start;
            preparingCpu += ThreadCpuMs() - constructedCpu;
            constructingCpu += constructedCpu - startCpu;
        }
        const double faults = MinorFaults() - faultsBefore;
        const double created = ResidentMegabytes();
        for (auto& host : hosts) {
            host->Plugin().SetParamNormalized(hlv::FxSlotTypeIndex(0), kReverbType / 15.0);
            std::vector<hlv::kit::MidiMsg> chord;
            for (int k : {48, 52, 55, 60})
                chord.push_back({0, 0x90, static_cast<std::uint8_t>(k), 100});
            host->Render(static_cast<int>(kRate / 2), chord);
        }
        const double played = ResidentMegabytes();
        state.counters["create_ms"] = (constructing + preparing).count() / kInstances;
        state.counters["construct_ms"] = constructing.count() / kInstances;
        state.counters["prepare_ms"] = preparing.count() / kInstances;
        state.counters["create_cpu_ms"] = (constructingCpu + preparingCpu) / kInstances;
        state.counters["construct_cpu_ms"] = constructingCpu / kInstances;
        state.counters["prepare_cpu_ms"] = preparingCpu / kInstances;
        state.counters["faults"] = faults / kInstances;
        state.counters["rss_MB"] = (created - before) / kInstances;
        state.counters["rss_played_MB"] = (played - before) / kInstances;
    }
}
BENCHMARK(BM_InstanceFootprint)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
