// Reverb effect: mono sum, pre-delay (0..200 ms), 9 kHz input low-pass, one of three
// algorithms (Hall, Plate, Room) with a 50 ms crossfade on mode changes, tone low-pass
// (1..16 kHz), width and an equal-power mix.
#pragma once

#include "dsp/effect-base.h"
#include "dsp/glide.h"
#include "dsp/hall-core.h"
#include "dsp/plate-core.h"
#include "dsp/reverb-line.h"
#include "dsp/room-core.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace hlv::dsp {

enum class ReverbAlgorithm : int { kHall = 0, kPlate = 1, kRoom = 2 };

// About 8 MB of fixed delay memory, taken zeroed from the system when the object is made and
// never allocated again; nothing zeroes it afterwards: a Prepare, a Reset (and a core's reset on
// a mode change) only restart the write counts (see ReverbLine), so a reset costs the same tens of
// nanoseconds on the audio thread whatever the memory size, and the memory of an algorithm that
// never plays is never touched. Mode changes and resets asked for by the parameter thread are requests
// carried out at the start of the next sample, so all signal state has one owner.
// Tone, width and mix glide over 10 ms (the cores glide their own settings), and a pre-delay
// change crossfades the old and the new read position over 20 ms.
class Reverb : public EffectBase {
  public:
    static constexpr int kCores = 3;
    static constexpr std::uint32_t kPreDelaySize = 65536;
    static constexpr double kMaxPreDelaySamples = 65532.0;
    static constexpr double kCrossfadeSeconds = 0.05;

    Reverb();

    void Prepare(double sampleRate) override;
    void Reset() override;
    void SetParam(int index, double value) override;
    void Process(double& left, double& right) override;

    // Selected algorithm and the crossfade gain of each core, as of the last Process.
    ReverbAlgorithm Mode() const { return static_cast<ReverbAlgorithm>(mMode); }
    double CoreLevel(ReverbAlgorithm algo) const { return mLevel[static_cast<std::size_t>(algo)]; }
    double PreDelaySamples() const { return mPreDelaySamples.load(std::memory_order_relaxed); }
    const HallCore& Hall() const { return mHall; }
    const PlateCore& Plate() const { return mPlate; }
    const RoomCore& Room() const { return mRoom; }

  private:
    enum Glided : std::size_t { kToneCoeffNow, kWidthNow, kDryGainNow, kWetGainNow, kGlided };

    GlideSet<kGlided>::Values Settings() const;
    ReverbCore& Core(int index);
    void ApplyMode(int mode);
    void ClearState();

    HallCore mHall;
    PlateCore mPlate;
    RoomCore mRoom;
    ReverbLine<kPreDelaySize> mPreDelay;
    FreshCount mPreFresh;
    std::uint32_t mPrePos = 0; // write index, taken modulo 65536

    // Settings.
    std::atomic<int> mRequestedMode{static_cast<int>(ReverbAlgorithm::kPlate)};
    std::atomic<bool> mResetRequested{false};
    std::atomic<double> mPreDelaySamples{0.0}; // 0..65532
    std::atomic<double> mPreDelayKnob{0.0};    // 0..1, kept so a new rate keeps the time
    std::atomic<double> mToneHz{0.0};          // 1000..16000 Hz; 0 = never set, open
    std::atomic<double> mToneCoeff{1.0};
    std::atomic<double> mWidth{1.0};   // 0..2
    std::atomic<double> mDryGain{1.0}; // cos(mix pi/2)
    std::atomic<double> mWetGain{0.0}; // sin(mix pi/2)
    double mSampleRate = 48000.0;
    double mPreLpCoeff = 0.0;             // 1 - exp(-2 pi 9000 / fs)
    double mCrossfadeStep = 1.0 / 2400.0; // 1 / max(1, round(0.05 fs))
    SettingsGlide<kGlided> mGlide;        // what Process uses

    // Audio-thread state.
    int mMode = static_cast<int>(ReverbAlgorithm::kPlate);
    std::array<double, kCores> mLevel{0.0, 1.0, 0.0};
    std::array<double, kCores> mTarget{0.0, 1.0, 0.0};
    double mPreLp = 0.0;
    TapCrossfade mPreDelayFade; // pre-delay in samples
    bool mStarted = false;      // a sample has run since Prepare or Reset
    double mToneL = 0.0;
    double mToneR = 0.0;
};

} // namespace hlv::dsp
