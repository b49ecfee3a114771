// Lfo: rate bookkeeping, restarts and the per-sample tick.
#include "engine/lfo.h"

#include <algorithm>
#include <cmath>

namespace hlv {
namespace {

// Clamp that sends NaN to the floor.
double ClampRate(double hz, double hi) {
    return hz >= Lfo::kMinRate ? std::min(hz, hi) : Lfo::kMinRate;
}

} // namespace

Lfo::Lfo() {
    Prepare(kDefaultRate);
}

void Lfo::Prepare(double rate) {
    if (!(rate > 0.0)) rate = kDefaultRate;
    mSampleRate = rate;
    ApplyRates(mRateGeneration.load(std::memory_order_acquire));
    // The random wave starts its sequence again at each activation, so a bounce repeats.
    mRandomState = kRandomSeed;
    mPhase = 0.0;
    mPreviousPhase = 0.0;
    mRandomValue = 0.0;
    mLastValue = 0.0;
}

void Lfo::SetRate(double hz) {
    mRate.store(ClampRate(hz, kMaxRate), std::memory_order_relaxed);
    mRateGeneration.fetch_add(1, std::memory_order_release);
}

void Lfo::SetRandomRate(double hz) {
    mRandomRate.store(ClampRate(hz, kMaxRandomRate), std::memory_order_relaxed);
    mRateGeneration.fetch_add(1, std::memory_order_release);
}

void Lfo::SetWaveform(LfoWave wave) {
    mWaveform.store(wave, std::memory_order_relaxed);
}

void Lfo::Restart() {
    mRestartGeneration.fetch_add(1, std::memory_order_release);
}

void Lfo::Reset() {
    mAppliedRestartGeneration = mRestartGeneration.load(std::memory_order_acquire);
    mPhase = 0.0;
    mPreviousPhase = 0.0;
    mRandomValue = 0.0;
    mLastValue = 0.0;
}

void Lfo::ApplyRates(std::uint32_t generation) {
    mAppliedRateGeneration = generation;
    mIncrement = mRate.load(std::memory_order_relaxed) / mSampleRate;
    mRandomIncrement = mRandomRate.load(std::memory_order_relaxed) / mSampleRate;
}

void Lfo::ApplyRestart(std::uint32_t generation) {
    mAppliedRestartGeneration = generation;
    mPhase = 0.0;
    mPreviousPhase = 0.0;
    mLastValue = 0.0;
    RandomStep();
}

void Lfo::RandomStep() {
    std::uint32_t s = mRandomState;
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    mRandomState = s;
    mRandomValue = static_cast<double>(s) * 0x1p-31 - 1.0;
}

double Lfo::Tick() {
    const std::uint32_t rateGeneration = mRateGeneration.load(std::memory_order_acquire);
    if (rateGeneration != mAppliedRateGeneration) ApplyRates(rateGeneration);
    const std::uint32_t restartGeneration = mRestartGeneration.load(std::memory_order_acquire);
    if (restartGeneration != mAppliedRestartGeneration) ApplyRestart(restartGeneration);

    const LfoWave wave = mWaveform.load(std::memory_order_relaxed);
    mPreviousPhase = mPhase;
    mPhase += wave == LfoWave::Random ? mRandomIncrement : mIncrement;
    if (mPhase >= 1.0 || mPhase < 0.0) {
        mPhase -= std::floor(mPhase);
        if (wave == LfoWave::Random) RandomStep();
    }
    const double p = mPhase;
    double v = 0.0;
    switch (wave) {
    case LfoWave::Triangle:
        v = p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p;
        break;
    case LfoWave::SawUp:
        v = 2.0 * p - 1.0;
        break;
    case LfoWave::SawDown:
        v = 1.0 - 2.0 * p;
        break;
    case LfoWave::Square:
        v = p < 0.5 ? 1.0 : -1.0;
        break;
    case LfoWave::Random:
        v = mRandomValue;
        break;
    }
    mLastValue = v;
    return v;
}

} // namespace hlv
