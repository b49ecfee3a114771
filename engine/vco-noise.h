// VcoNoise: the oscillator's noise waveform, a coloured white-noise generator with a slow random
// level cycle and a low-frequency wobble. One sample per call at the engine rate; output about +-1.
#pragma once

#include "engine/rbj-biquad.h"

#include <cstdint>

namespace hlv {

// White: a 32-bit Galois shift register stepped once per sample. Its level follows a 29.3 Hz
// raised-cosine cycle whose depth (0.6..1.0) is redrawn from an 8-bit register each cycle. The
// colouring is a +10.7 dB low shelf at 62 Hz and two high shelves (-7.91 dB at 14678.61 Hz,
// -15.6 dB at 2931 Hz); a 24-bit register stepped at 1 kHz, low-passed at 35 Hz and notched at
// 55 Hz, adds a faint rumble. The shift registers are seeded by Prepare (each activation), so
// a bounce repeats, and run on across Reset.
class VcoNoise {
  public:
    VcoNoise();

    // Sets every rate-dependent value, seeds the registers and clears the running state; rate
    // must be > 0.
    void Prepare(double rate);
    // Clears generator phases, held values, smoothers and filter states; keeps the registers.
    void Reset();
    double Sample();

    // Output gain 0.632 x sqrt(rate / 96000): keeps the level per hertz constant across rates.
    double Gain() const { return mGain; }
    // Current random depth of the level cycle, 0.6..1.0 (0.5 until the first cycle ends).
    double Level() const { return mLevel; }

  private:
    double mSampleRate = 48000.0;

    static constexpr std::uint32_t kWhiteSeed = 44257;
    static constexpr std::uint8_t kSlowSeed = 119;
    static constexpr std::uint32_t kWobbleSeed = 0x123456;

    std::uint32_t mWhiteRegister = kWhiteSeed; // 32-bit Galois register, taps 0xD0000001
    double mWhiteAccumulator = 0.0;       // steps owed to the register, +1 per sample
    double mWhiteStepRate = 1.0;          // register steps per sample
    double mWhite = 0.0;                  // held white value, register as int32 x 2^-31
    double mGain = 0.0;                   // 0.632 x sqrt(rate / 96000)

    std::uint8_t mSlowRegister = kSlowSeed; // 8-bit Galois register, taps 0xB8
    double mSlowPhase = 0.0;          // 0..1, advances 29.3 / rate per sample
    double mSlowIncrement = 0.0;
    double mLevel = 0.5;         // depth of the level cycle
    double mAmplitude = 0.0;     // smoothed level-cycle gain
    double mAmplitudeCoef = 0.0; // one-pole at 1 kHz: T / (T + 1 / (2 pi 1000))

    std::uint32_t mWobbleRegister = kWobbleSeed; // 24-bit Galois register, taps 0xE10000
    double mWobblePhase = 0.0;                // 0..1, advances 1000 / rate per sample
    double mWobbleIncrement = 0.0;
    double mWobble = 0.0; // held wobble value, -1..1

    RbjBiquad mLowShelf;      // 62 Hz, +10.7 dB, Q 0.94
    RbjBiquad mAirShelf;      // 14678.61 Hz, -7.91 dB, Q 0.799
    RbjBiquad mPresenceShelf; // 2931 Hz, -15.6 dB, Q 0.53
    RbjBiquad mWobbleLowPass; // 35 Hz, Q 5
    RbjBiquad mWobblePeak;    // 55 Hz, -3 dB, Q 2

    double mOutput = 0.0;     // output smoother value
    double mOutputCoef = 1.0; // one-pole at 1 MHz: T / (T + 1 / (2 pi 10^6))
};

} // namespace hlv
