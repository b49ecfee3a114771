// Vco: the voice oscillator. Band-limited triangle, sawtooth, pulse and square with hard sync, and a
// coloured noise waveform. One double per call at the engine rate; output about +-1.
#pragma once

#include "engine/vco-noise.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>

namespace hlv {

enum class VcoWave : std::uint8_t { Triangle = 0, Sawtooth = 1, Pulse = 2, Square = 3, Noise = 4 };

// Steps are smoothed with two-sample polyBLEP residuals, slope corners with polyBLAMP residuals.
// The triangle carries thirteen added cosine partials (K = 2..14) that fade out between K x f/rate
// = 0.38 and 0.47. A hard-sync restart gets a one-sided BLEP for the jump it makes and a short
// decaying dip (1.2 x exp(-n / T), T = 4 samples at 96 kHz) that lasts 8 T samples.
//
// Threads: SetWaveform is called by the tone setters from any thread, SetFrequency and
// SetPulseWidth by the voice every sample; all three are single relaxed atomic stores. Everything
// else (Tick, SyncReset, SetPhase, Reset) belongs to the audio thread; Prepare runs while audio is
// stopped.
class Vco {
  public:
    static constexpr double kDefaultRate = 48000.0;
    static constexpr int kColourPartials = 13; // partials K = 2..14
    static constexpr int kColourDegree = 14;   // polynomial degree in cos th

    Vco();
    Vco(const Vco&) = delete;
    Vco& operator=(const Vco&) = delete;

    // rate <= 0 (or not finite) means 48000. Keeps the frequency (clamped to the new Nyquist),
    // recomputes every rate-dependent value and clears the running state.
    void Prepare(double rate);
    // Clears phase, sync and noise state without touching rates or coefficients.
    void Reset();

    // Hz, clamped to +-rate/2; negative runs the phase backwards. NaN counts as 0. Called every
    // sample, so it multiplies by the stored 1 / rate instead of dividing.
    void SetFrequency(double hz) {
        const double increment = std::isnan(hz) ? 0.0 : std::clamp(hz * mInverseRate, -0.5, 0.5);
        mIncrement.store(increment, std::memory_order_relaxed);
    }
    // 0..1, used by Pulse. NaN leaves the width unchanged.
    void SetPulseWidth(double width) {
        if (std::isnan(width)) return;
        mPulseWidth.store(std::clamp(width, 0.0, 1.0), std::memory_order_relaxed);
    }
    // Any real; the fractional part becomes the phase.
    void SetPhase(double phase);
    void SetWaveform(VcoWave wave);

    double Tick();
    // Noise waveform: returns `shared` (the engine's common noise source) without stepping anything.
    double TickOrHold(double shared);
    // Hard-sync restart; x in [0, 1) is the part of this sample interval after the master's wrap.
    void SyncReset(double x);
    // The noise waveform's next sample (also what Tick returns for Noise).
    double NoiseSample() { return mNoise.Sample(); }

    VcoWave Waveform() const { return mWaveform.load(std::memory_order_relaxed); }
    double SampleRate() const { return mSampleRate; }
    double Phase() const { return mPhase; }
    double Increment() const { return mIncrement.load(std::memory_order_relaxed); }
    double PulseWidth() const { return mPulseWidth.load(std::memory_order_relaxed); }
    bool Wrapped() const { return mWrapped; }
    double LastOutput() const { return mLastOutput; }
    double TransientTime() const { return mTransientTime; }

    // Two-sample step residual for a step of -2 at phase 0; 0 when dt <= 0.
    static double PolyBlep(double t, double dt);
    // Two-sample corner residual for a unit slope change per sample, u in samples from the corner;
    // 0 outside [-1, 1).
    static double PolyBlamp(double u);

  private:
    friend class VoiceLanes; // the voice lane kernels run this oscillator's state in lanes

    void ClearRunningState();
    double TriangleValue(double p, double increment);
    double PulseValue(double p, double d, double width) const;
    double NaiveValue(VcoWave wave, double b) const;
    void UpdateColour(double increment);

    double mSampleRate = kDefaultRate;
    double mInverseRate = 1.0 / kDefaultRate;
    double mPhase = 0.0;                  // 0 <= phase < 1
    std::atomic<double> mIncrement{0.0};  // frequency / rate, |increment| <= 0.5
    std::atomic<double> mPulseWidth{0.5}; // 0..1
    std::atomic<VcoWave> mWaveform{VcoWave::Sawtooth};
    bool mWrapped = false; // the last phase step wrapped
    double mLastOutput = 0.0;
    double mPreviousPhase = 0.0;    // phase before the last step
    bool mSyncPending = false;      // a sync jump waits for its residual
    double mValueBeforeSync = 0.0;  // naive value at the master's wrap
    double mSamplesSinceSync = 1e9; // 1e9 = no restart transient
    double mTransientTime = 4.0;    // T = 4 x rate / 96000 samples

    std::array<double, kColourPartials> mColourFade{};    // f_K, 0..1
    double mColourIncrement = -1.0;                       // increment the fades belong to; -1 none
    std::array<double, kColourDegree + 1> mColourCoefs{}; // sum of w_K f_K T_K, ascending powers
    bool mColourBuilt = false;                            // the coefficients exist
    bool mColourActive = false;                           // some f_K > 0

    VcoNoise mNoise;
};

// Inline: the oscillator evaluates these every sample.
inline double Vco::PolyBlep(double t, double dt) {
    if (dt <= 0.0) return 0.0;
    if (t < dt) {
        const double u = t / dt;
        return 2.0 * u - u * u - 1.0;
    }
    if (t > 1.0 - dt) {
        const double u = (t - 1.0) / dt;
        return u * u + 2.0 * u + 1.0;
    }
    return 0.0;
}

inline double Vco::PolyBlamp(double u) {
    // The residual of a unit slope change smoothed by the same two-sample kernel as PolyBlep:
    // (1 - |u|)^3 / 6. The triangle scales it by its full slope change, 8 x increment per sample.
    if (u < -1.0 || u >= 1.0) return 0.0;
    if (u < 0.0) return (u + 1.0) * (u + 1.0) * (u + 1.0) / 6.0;
    return (1.0 - u) * (1.0 - u) * (1.0 - u) / 6.0;
}

} // namespace hlv
