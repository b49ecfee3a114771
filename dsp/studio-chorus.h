// StudioChorus: two-line chorus with a compander around each line and four modes.
// Stereo in place; the dry signal always stays at full level.
#pragma once

#include "dsp/effect-base.h"
#include "dsp/glide.h"
#include "dsp/mod-common.h"
#include "dsp/zeroed-buffer.h"

#include <array>

namespace hlv::dsp {

// One row of the mode table; modes "3" and "4" share the last row.
struct StudioChorusMode {
    double baseDelayS; // seconds at rest
    double depthS;     // seconds of swing each way
    double lfoHz;
};

inline constexpr std::array<StudioChorusMode, 3> kStudioChorusModes{{
    {0.010, 0.002, 0.25},
    {0.0075, 0.0025, 0.25},
    {0.0075, 0.0015, 0.5},
}};

// Per channel: 80 Hz high-pass, 9 kHz low-pass, a 3 ms / 90 ms envelope follower that
// compresses the line input by sqrt(1 + 1.6 env) and expands its output by the same factor.
// Channel 0 reads at baseDelay + mod, channel 1 at baseDelay - mod (sine-shaped triangle).
// Wet gain -10 dB in modes "1".."3", -5.5 dB in mode "4".
// P0 Mode ("1".."4"), P1 Width 0..2. A Mode change glides the delays and the wet gain to the
// new row over 10 ms (its LFO rate changes at once, which is continuous); Width glides too.
class StudioChorus : public EffectBase {
  public:
    static constexpr int kLineSize = 4096;      // samples per line
    static constexpr double kMaxDelay = 4092.0; // samples, keeps reads inside the line

    StudioChorus() { Recompute(false); }

    void Prepare(double sampleRate) override;
    void Reset() override;
    void SetParam(int index, double value) override;
    void Process(double& left, double& right) override;

  private:
    struct Channel {
        ZeroedLine<kLineSize> data;
        int write = 0;
        double prevIn = 0.0;   // high-pass previous input
        double hp = 0.0;       // high-pass state
        double lp = 0.0;       // input low-pass state
        double outLp = 0.0;    // output low-pass state
        double envelope = 0.0; // compander envelope, linear amplitude
    };

    enum Glided : std::size_t {
        kBaseDelay, // samples
        kDepth,     // samples, min(max(4096 - baseDelay - 4, 0), fs * depth)
        kWetGain,   // linear
        kWidthNow,
        kGlided
    };

    // Takes the settings; `glide` false sets everything at once (Prepare, before a sample ran).
    void Recompute(bool glide);
    double RunChannel(Channel& ch, double x, double delay) const;

    mod::Setting<int> mMode{0};       // 0..3
    mod::Setting<double> mWidth{1.0}; // 0..2
    mod::SettingsGeneration mGeneration;

    double mRate = mod::kDefaultRate;
    double mHpCoeff = 0.0;      // exp(-2 pi 80 / fs)
    double mLpCoeff = 0.0;      // 1 - exp(-2 pi 9000 / fs)
    double mAttackCoeff = 0.0;  // exp(-1 / (0.003 fs))
    double mReleaseCoeff = 0.0; // exp(-1 / (0.09 fs))
    double mLfoIncrement = 0.0; // radians per sample
    GlideSet<kGlided> mGlide;
    bool mStarted = false; // a sample has run since Prepare or Reset: settings glide

    double mLfoPhase = 0.0; // radians
    std::array<Channel, 2> mChannels{};
};

} // namespace hlv::dsp
