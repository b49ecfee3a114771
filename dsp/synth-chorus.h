// SynthChorus: two-line bucket-brigade style ensemble with models "60" and "106" and modes
// "I", "II", "I+II". Stereo in place; delays in samples, rates in Hz.
#pragma once

#include "dsp/effect-base.h"
#include "dsp/glide.h"
#include "dsp/mod-common.h"
#include "dsp/zeroed-buffer.h"

#include <array>

namespace hlv::dsp {

// One row of the model table: the fixed constants of a model and mode.
struct SynthChorusModel {
    double lfoHz;      // common triangle LFO
    double baseDelayS; // both lines at rest, seconds
    double depth;      // relative swing of the line clock (clock = 1 +- depth * LFO)
    double wetGain;    // level of the two lines in the sum
    double dryGain;    // direct mono signal in the chorus output
    double drive;      // gain into the lines
    double inputLpHz;  // anti-alias filter before the lines
    double outputLpHz; // reconstruction filter after the lines
    double widthScale; // multiplier of Width on the side signal
};

// Row = model * 3 + mode.
inline constexpr std::array<SynthChorusModel, 6> kSynthChorusModels{{
    {0.51, 0.0072, 0.16, 0.86, 0.92, 1.18, 7200.0, 5200.0, 1.0},
    {0.86, 0.0067, 0.24, 0.94, 0.90, 1.24, 7200.0, 5200.0, 1.0},
    {7.1, 0.0058, 0.12, 0.72, 0.95, 1.12, 7600.0, 5600.0, 1.04},
    {0.60, 0.0066, 0.18, 0.88, 0.90, 1.10, 8400.0, 6300.0, 1.08},
    {1.08, 0.0061, 0.28, 1.00, 0.88, 1.14, 8500.0, 6500.0, 1.14},
    {6.7, 0.0053, 0.15, 0.80, 0.92, 1.08, 9000.0, 7000.0, 1.16},
}};

// The modulation sweeps the clock of each line, as a bucket-brigade line would: the delay is
// baseDelay / (1 +- depth * triangle), clock clamped to 0.55..1.55, delay to 1..4092 samples.
// Line 0 takes +LFO, line 1 -LFO; their difference is the side signal.
// P0 Model ("60", "106"), P1 Mode ("I", "II", "I+II"), P2 Width 0..2, P3 Amount 0..1.
// A Model or Mode change glides the row's delay, depth, gains and filters to the new row over
// 10 ms (its LFO rate changes at once, which is continuous); Width and Amount glide too.
class SynthChorus : public EffectBase {
  public:
    static constexpr int kLineSize = 4096;    // samples per line
    static constexpr double kMinClock = 0.55; // clock factor limits
    static constexpr double kMaxClock = 1.55;
    static constexpr double kMaxDelay = 4092.0; // samples, keeps the read inside the line

    SynthChorus() { Recompute(false); }

    void Prepare(double sampleRate) override;
    void Reset() override;
    void SetParam(int index, double value) override;
    void Process(double& left, double& right) override;

  private:
    struct Line {
        ZeroedLine<kLineSize> data;
        int write = 0;
        double inLp = 0.0;  // input low-pass state
        double outLp = 0.0; // output low-pass state
    };

    enum Glided : std::size_t {
        kBaseDelay,  // samples = rate * base delay
        kDepth,      // clock swing
        kWetGain,    // the row's line level
        kDryGain,    // the row's direct level
        kDrive,      // gain into the lines
        kInputCoeff, // one-pole coefficients
        kOutputCoeff,
        kSideGain, // width * widthScale
        kWetScale, // norm * amount
        kDryScale, // 1 - amount
        kGlided
    };

    // Takes the settings; `glide` false sets everything at once (Prepare, before a sample ran).
    void Recompute(bool glide);
    double RunLine(Line& line, double in, double clock);

    mod::Setting<int> mModel{0};       // 0 = "60", 1 = "106"
    mod::Setting<int> mMode{0};        // 0 = "I", 1 = "II", 2 = "I+II"
    mod::Setting<double> mWidth{1.0};  // 0..2
    mod::Setting<double> mAmount{1.0}; // 0..1
    mod::SettingsGeneration mGeneration;

    double mRate = mod::kDefaultRate;
    // Derived on the audio thread from the settings and the rate; norm is
    // 1 / (max(1, widthScale * width) * drive * wet + dry).
    double mLfoIncrement = 0.0; // radians per sample
    GlideSet<kGlided> mGlide;
    bool mStarted = false; // a sample has run since Prepare or Reset: settings glide

    double mLfoPhase = 0.0; // radians
    std::array<Line, 2> mLines{};
};

} // namespace hlv::dsp
