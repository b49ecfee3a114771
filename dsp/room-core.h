// Room reverb algorithm: three input all-passes, six early reflections per side (5..34 ms,
// 9 kHz low-passed) and a short eight-line feedback delay network (19..41 ms lines,
// modulated by 5 samples, Hadamard mixing, per-line damping). The feedback gain, input gains
// and damping coefficients glide to new settings over 10 ms.
#pragma once

#include "dsp/effect-base.h"
#include "dsp/glide.h"
#include "dsp/reverb-line.h"
#include "dsp/reverb-math.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace hlv::dsp {

// A room's tail is kept short: the decay asked for is halved before the network's feedback
// gain is worked out, 10^(-3 x 0.029625 s / (decay / 2)) clamped to 0.05..0.97, so the
// network falls 60 dB in half the Decay setting. Damping: a = amount^0.85,
// fc = 200 x 40^(1 - a) Hz (8 kHz .. 200 Hz) times the per-line multipliers of the hall.
class RoomCore : public ReverbCore {
  public:
    static constexpr int kLines = 8;
    static constexpr int kTaps = 6;

    RoomCore();

    void Prepare(double sampleRate) override;
    void Reset() override;
    void SetDecay(double seconds) override;
    void SetDamping(double amount) override;
    void SetDiffusion(double amount) override;
    void Process(double monoIn, double* outLeft, double* outRight) override;

    double FeedbackGain() const { return mFeedbackGain.load(std::memory_order_relaxed); }
    double DampingCutoffHz(int line) const;

  private:
    // Feedback gain, then the input all-pass gains, then the damping coefficients.
    static constexpr std::size_t kGlided = 1 + 3 + kLines;
    GlideSet<kGlided>::Values Settings() const;
    void UpdateDamping();
    void UpdateInputGains();

    static constexpr std::size_t kInputs = 3;
    static constexpr std::size_t kLineSize = 8192; // every line of the room
    ZeroedBuffer mMemory{(kInputs + 1 + kLines) * kLineSize}; // all the lines below
    std::array<ReverbLine<kLineSize>, kInputs> mInput;
    ReverbLine<kLineSize> mEarly;
    std::array<ReverbLine<kLineSize>, kLines> mLines;
    FreshCount mFresh;
    std::uint32_t mPos = 0; // shared write position

    std::array<std::uint32_t, 3> mInputLen{};    // samples, 1..8188
    std::array<std::uint32_t, kTaps> mTapLeft{}; // samples, 1..8188
    std::array<std::uint32_t, kTaps> mTapRight{};
    std::array<double, kLines> mLineLen{}; // samples, 1..8184
    std::array<SineLfo, kLines> mLfo{};    // start phases k pi/4
    std::array<double, kLines> mDampState{};
    double mErLpCoeff = 0.0; // 1 - exp(-2 pi 9000 / fs)
    double mErL = 0.0;
    double mErR = 0.0;
    double mSampleRate = 48000.0;

    std::atomic<double> mDecaySeconds{1.0}; // already halved
    std::atomic<double> mFeedbackGain{0.5};
    std::atomic<double> mDiffusion{1.0};
    std::atomic<double> mDamping{0.5}; // amount 0..1; coefficients follow the rate
    std::array<std::atomic<double>, 3> mInputGain{};
    std::array<std::atomic<double>, kLines> mDampCoeff{};
    SettingsGlide<kGlided> mGlide; // what Process uses
};

} // namespace hlv::dsp
