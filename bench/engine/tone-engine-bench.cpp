// Real-time factor of the tone engine at 48 kHz: one engine with 8 or 24 sounding voices at 1x,
// 2x and 4x oversampling, and both engines in Dual with 24 + 24 voices, with each voice kernel
// (0 the voices' own ticks, 1 AVX2 lanes of four, 2 AVX-512 lanes of eight; a kernel the processor
// lacks runs the next narrower one). "rtf" is seconds of audio rendered per second of wall time
// (1 = just real time on one core).
#include "engine/tone-engine.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr double kHostRate = 48000.0;
constexpr int kBlock = 480; // 10 ms of output per iteration

// A typical two-oscillator patch with the filter envelope, PWM and a little vibrato.
void SetUpPatch(hlv::ToneEngine& e, int voices, int factor, bool second, int kernel) {
    e.SetSecondTone(second);
    e.SetVco1Wave(hlv::VcoWave::Sawtooth);
    e.SetVco2Wave(hlv::VcoWave::Pulse);
    e.SetVco2Fine(7.0);
    e.SetVcoMix(0.5);
    e.SetPulseWidth(30.0);
    e.SetPwmAmount(0.3);
    e.SetVcoModLfoAmount(0.1);
    e.SetLfoRate(5.0);
    e.SetVcfCutoff(1500.0);
    e.SetVcfResonance(0.3);
    e.SetVcfEnvAmount(40.0);
    e.SetVcfKeyFollow(0.5);
    e.SetVcaLevel(1.0);
    e.SetVcaLfoAmount(0.1);
    e.SetPolyphony(voices);
    e.Prepare(kHostRate * factor);
    e.SetVoiceKernel(static_cast<hlv::VoiceKernel>(kernel));
    for (int k = 0; k < voices; ++k)
        e.NoteOn(36 + 2 * k, 0.8);
}

void BM_ToneEngine(benchmark::State& state) {
    const int voices = static_cast<int>(state.range(0));
    const int factor = static_cast<int>(state.range(1));
    auto e = std::make_unique<hlv::ToneEngine>();
    SetUpPatch(*e, voices, factor, false, static_cast<int>(state.range(2)));
    for (auto _ : state) {
        double sum = 0.0;
        for (int i = 0; i < kBlock * factor; ++i)
            sum += e->RenderSample(0.0);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["voices"] = e->ActiveVoices();
    state.counters["rtf"] =
        benchmark::Counter(kBlock / kHostRate, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ToneEngine)->ArgNames({"voices", "factor", "kernel"})->ArgsProduct({{8, 24}, {1, 2, 4}, {0, 1, 2}});

// Both engines with 24 voices each; `tweak` changes the patch of each after the common set-up.
template <typename Tweak> void RunDual(benchmark::State& state, Tweak tweak) {
    const int factor = static_cast<int>(state.range(0));
    auto upper = std::make_unique<hlv::ToneEngine>();
    auto lower = std::make_unique<hlv::ToneEngine>();
    const int kernel = static_cast<int>(state.range(1));
    SetUpPatch(*upper, 24, factor, false, kernel);
    SetUpPatch(*lower, 24, factor, true, kernel);
    tweak(*upper);
    tweak(*lower);
    for (auto _ : state) {
        double sum = 0.0;
        for (int i = 0; i < kBlock * factor; ++i)
            sum += upper->RenderSample(0.0) + lower->RenderSample(0.0);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["voices"] = upper->ActiveVoices() + lower->ActiveVoices();
    state.counters["rtf"] =
        benchmark::Counter(kBlock / kHostRate, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ToneEngineDual(benchmark::State& state) {
    RunDual(state, [](hlv::ToneEngine&) {});
}
BENCHMARK(BM_ToneEngineDual)->ArgNames({"factor", "kernel"})->ArgsProduct({{1, 2, 4}, {0, 1, 2}});

// Dual again, with the cutoff moving every sample (LFO to VCF, a lower cutoff the envelope does
// not push to the top of its range): the filter's coefficient path runs on every sample.
void BM_ToneEngineDualMovingCutoff(benchmark::State& state) {
    RunDual(state, [](hlv::ToneEngine& e) {
        e.SetVcfCutoff(400.0);
        e.SetVcfEnvAmount(15.0);
        e.SetVcfLfoAmount(1.0);
    });
}
BENCHMARK(BM_ToneEngineDualMovingCutoff)->ArgNames({"factor", "kernel"})->ArgsProduct({{1, 4}, {0, 1, 2}});

} // namespace
