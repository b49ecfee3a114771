// Cost of one oscilloscope frame on the UI thread, which builds 50 a second (in a plug-in host's
// UI thread too): the locked waveform view of a 100 Hz tone by rate and cycle count (at 48 kHz
// one cycle interpolates, everything else takes min/max), and the envelope view by rate and
// window length. "core_share" is the part of one core that 50 frames a second take.
#include "engine/scope-frames.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace {

// A captured 100 Hz sine with its cycle marks, a gate-on `gateAgo` samples before the end.
std::unique_ptr<hlv::ScopeCapture> Captured(double rate, std::int64_t samples, std::int64_t gateAgo) {
    auto capture = std::make_unique<hlv::ScopeCapture>();
    capture->Reset(rate);
    const auto period = static_cast<std::int64_t>(rate / 100.0);
    for (std::int64_t n = 0; n < samples; ++n) {
        if (n == samples - gateAgo) capture->GateKeyOn(60, n);
        if (n % period == 0) capture->MarkCycle(0, 1, 1.0);
        const auto v = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * static_cast<double>(n % period) / period));
        capture->Capture(v, v);
    }
    capture->Publish();
    return capture;
}

void ReportPerFrame(benchmark::State& state) {
    state.counters["per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["core_share"] = benchmark::Counter(50.0 * static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_BuildWaveFrame(benchmark::State& state) {
    const auto rate = static_cast<double>(state.range(0));
    const auto capture = Captured(rate, static_cast<std::int64_t>(rate), 0);
    hlv::ScopeFrameBuilder builder(*capture);
    hlv::ScopeSettings settings;
    settings.cycles = static_cast<int>(state.range(1));
    for (auto _ : state) benchmark::DoNotOptimize(builder.BuildWaveFrame(settings));
    if (builder.Header().status != hlv::ScopeStatus::kLocked) state.SkipWithError("not locked");
    ReportPerFrame(state);
}
BENCHMARK(BM_BuildWaveFrame)->ArgNames({"rate", "cycles"})->ArgsProduct({{48000, 192000}, {1, 8}})->Unit(benchmark::kMicrosecond);

// A complete recording, sent again each time as after a settings change.
void BM_BuildEnvelopeFrame(benchmark::State& state) {
    const auto rate = static_cast<double>(state.range(0));
    const double seconds = static_cast<double>(state.range(1)) / 100.0;
    const auto length = static_cast<std::int64_t>(seconds * rate);
    const auto capture = Captured(rate, length + static_cast<std::int64_t>(rate / 10), length + 100);
    hlv::ScopeFrameBuilder builder(*capture);
    hlv::ScopeSettings settings;
    settings.mode = hlv::ScopeSettings::kEnvelope;
    settings.envSeconds = seconds;
    for (auto _ : state) {
        builder.InvalidateEnvelope();
        benchmark::DoNotOptimize(builder.BuildEnvelopeFrame(settings));
    }
    if (builder.Header().status != hlv::ScopeStatus::kEnvComplete) state.SkipWithError("not complete");
    ReportPerFrame(state);
}
// Window lengths in hundredths of a second: 0.25 s and 10 s.
BENCHMARK(BM_BuildEnvelopeFrame)->ArgNames({"rate", "centiseconds"})->ArgsProduct({{48000, 192000}, {25, 1000}})->Unit(benchmark::kMicrosecond);

} // namespace
