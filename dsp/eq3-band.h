// Three-band EQ: low shelf (50..500 Hz), mid peak (200..5000 Hz, Q 1), high shelf
// (2..12 kHz); gains -36..+12 dB. Each shelf is three identical biquads sharing its gain in
// thirds, which makes the shelf three times as steep as one biquad.
#pragma once

#include "dsp/effect-base.h"
#include "dsp/glide.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace hlv::dsp {

// Audio EQ Cookbook sections (shelf slope 1), direct form I, one state set per channel.
// Designs run where a setting changes (never per sample) and are handed to the audio thread
// through a sequence counter: the audio thread takes a new design only when it reads it whole,
// and otherwise keeps the previous one for another sample. It glides every coefficient to the
// new design over 10 ms: a section's poles stay inside the stability triangle all the way,
// since the triangle is convex, and no gain jumps.
class EQ3Band : public EffectBase {
  public:
    static constexpr int kSections = 7; // low shelf x 3, peak, high shelf x 3

    struct Coeffs {
        double b0 = 1.0;
        double b1 = 0.0;
        double b2 = 0.0;
        double a1 = 0.0;
        double a2 = 0.0;
    };

    EQ3Band();

    void Prepare(double sampleRate) override;
    void Reset() override;
    void SetParam(int index, double value) override;
    void Process(double& left, double& right) override;

    // Design helpers (f clamped to 10 .. 0.45 fs), public so tests can check the curves.
    static Coeffs DesignLowShelf(double gainDb, double hz, double sampleRate);
    static Coeffs DesignHighShelf(double gainDb, double hz, double sampleRate);
    static Coeffs DesignPeak(double gainDb, double hz, double sampleRate);
    // Gain curve of the three gain knobs: 0 -> -36 dB, 0.5 -> 0 dB, 1 -> +12 dB.
    static double GainDbFromKnob(double v);

  private:
    struct State {
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    };

    static constexpr std::size_t kCoeffCount = 5 * kSections;

    std::array<Coeffs, kSections> DesignAll() const;
    void Publish(const std::array<Coeffs, kSections>& design);
    // Takes a newly published design; `glide` false uses it at once (Prepare, before a sample).
    void TakeNewDesign(bool glide);
    // The gliding coefficients into mActive.
    void CopyGlide();

    // Settings.
    std::atomic<double> mLowGainDb{0.0};
    std::atomic<double> mLowFreq{200.0}; // Hz
    std::atomic<double> mMidGainDb{0.0};
    std::atomic<double> mMidFreq{1000.0}; // Hz
    std::atomic<double> mHighGainDb{0.0};
    std::atomic<double> mHighFreq{5000.0}; // Hz
    double mSampleRate = 48000.0;

    // Published design: even sequence = complete, odd = being written.
    std::atomic<std::uint32_t> mSequence{0};
    std::array<std::array<std::atomic<double>, 5>, kSections> mShared{};
    std::atomic<bool> mResetRequested{false};

    // Audio-thread state.
    std::uint32_t mSeenSequence = 0;
    std::array<Coeffs, kSections> mActive{}; // identity until the first Prepare
    GlideSet<kCoeffCount> mGlide;            // b0, b1, b2, a1, a2 of each section
    bool mStarted = false;                   // a sample has run since Prepare or Reset
    std::array<std::array<State, 2>, kSections> mState{};
};

} // namespace hlv::dsp
