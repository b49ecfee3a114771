// Lfo: low-frequency oscillator with five waveforms, ticked once per engine sample. Rates in Hz,
// output -1..1.
#pragma once

#include <atomic>
#include <cstdint>

namespace hlv {

enum class LfoWave : std::uint8_t { Triangle = 0, SawUp = 1, SawDown = 2, Square = 3, Random = 4 };

// A phase accumulator 0..1. Triangle starts at -1 (4p - 1, then 3 - 4p), SawUp 2p - 1, SawDown
// 1 - 2p, Square +1 then -1, Random a sample-and-hold of a 32-bit xorshift that draws a new value
// each time its own phase (at the random rate) wraps.
//
// Threads: SetRate, SetRandomRate, SetWaveform and Restart may run on any thread. The settings
// are relaxed atomics; rate changes and restarts bump generation counters that Tick, on the
// audio thread, compares with the last one it applied. Prepare and Reset run on the audio
// thread or while it is stopped.
class Lfo {
  public:
    static constexpr double kDefaultRate = 48000.0;
    static constexpr double kMinRate = 0.02;        // Hz, cycle and random rates
    static constexpr double kMaxRate = 64.0;        // Hz, cycle rate
    static constexpr double kMaxRandomRate = 250.0; // Hz, random-step rate
    static constexpr std::uint32_t kRandomSeed = 0xC0FFEE;

    Lfo();

    // rate in Hz (<= 0 means 48000); keeps both rates, clears phase and values and seeds the
    // random wave again.
    void Prepare(double rate);
    void SetRate(double hz);       // clamped 0.02..64
    void SetRandomRate(double hz); // clamped 0.02..250
    void SetWaveform(LfoWave wave);
    // Phase and last value to 0 and a new random value; carried out at the next Tick.
    void Restart();
    // Phase, random value and last value to 0 at once (drops a pending restart).
    void Reset();
    double Tick();

    double Rate() const { return mRate.load(std::memory_order_relaxed); }
    double RandomRate() const { return mRandomRate.load(std::memory_order_relaxed); }
    LfoWave Waveform() const { return mWaveform.load(std::memory_order_relaxed); }
    // Audio-thread state.
    double Phase() const { return mPhase; }
    double PreviousPhase() const { return mPreviousPhase; }
    double LastValue() const { return mLastValue; }
    double RandomValue() const { return mRandomValue; }

  private:
    void ApplyRates(std::uint32_t generation);
    void ApplyRestart(std::uint32_t generation);
    void RandomStep();

    double mSampleRate = kDefaultRate;
    double mPhase = 0.0;           // 0..1
    double mIncrement = 0.0;       // rate / fs per tick
    double mRandomIncrement = 0.0; // random rate / fs per tick
    double mLastValue = 0.0;
    std::uint32_t mRandomState = kRandomSeed; // xorshift32
    double mRandomValue = 0.0;                // -1..1
    double mPreviousPhase = 0.0;
    std::uint32_t mAppliedRateGeneration = 0;
    std::uint32_t mAppliedRestartGeneration = 0;

    std::atomic<double> mRate{kMinRate};  // Hz; 0.02 until the engine sets it
    std::atomic<double> mRandomRate{5.0}; // Hz
    std::atomic<LfoWave> mWaveform{LfoWave::Triangle};
    std::atomic<std::uint32_t> mRateGeneration{0};
    std::atomic<std::uint32_t> mRestartGeneration{0};
};

} // namespace hlv
