// Stereo / ping-pong echo with a tempo-synced or free time (1..2000 ms, line of 2.5 s), a
// one-pole tone low-pass in the feedback path, a width control and an equal-power mix.
#pragma once

#include "dsp/effect-base.h"
#include "dsp/zeroed-buffer.h"
#include "dsp/glide.h"
#include "dsp/mod-common.h"

#include <atomic>
#include <cstdint>

namespace hlv::dsp {

// Time changes crossfade over 20 ms between the old and the new read position (equal power),
// so a moved time knob or a tempo change never jumps; feedback, tone, width, mix and the
// Mono / Ping-Pong routing glide over 10 ms. Settings are relaxed atomics written by
// the parameter thread; re-times and resets are requests the audio thread carries out at its
// next sample, so the line state has one owner.
class Delay : public EffectBase {
  public:
    static constexpr double kMaxFeedback = 0.95;
    static constexpr double kLineSeconds = 2.5;       // line length, about 2.5 s at any rate
    static constexpr double kCrossfadeSeconds = 0.02; // 20 ms re-time crossfade

    Delay() = default;

    void Prepare(double sampleRate) override;
    void Reset() override;
    void SetParam(int index, double value) override;
    void SetTempo(double bpm) override;
    void Process(double& left, double& right) override;

    // Read position in samples (the crossfade's destination) and whether a crossfade runs;
    // both reflect requests up to the last Process.
    double CurrentDelay() const { return mCurrentDelay; }
    bool Crossfading() const { return mCrossfadePos < mCrossfadeLen; }
    int LineLength() const { return mLength; }

  private:
    enum Glided : std::size_t {
        kFeedbackNow,
        kToneCoeffNow,
        kWidthNow,
        kDryGainNow,
        kWetGainNow,
        kPingPongNow,
        kGlided
    };

    void UpdateDelayTime(bool crossfade);
    // Takes the settings; `glide` false sets them at once (Prepare, before a sample ran).
    void TakeSettings(bool glide);
    void ApplyRequests();
    void ClearState();
    double ReadInterpolated(const ZeroedBuffer& line, double delay) const;
    double ToneCoeffFor(double hz) const;

    // Settings (written by SetParam / SetTempo, read by Process).
    std::atomic<bool> mFree{false};     // Free (ms) instead of Sync
    std::atomic<int> mSyncIndex{3};     // NoteDivision index, "1/16"
    std::atomic<double> mFreeMs{350.0}; // ms, 1..2000
    std::atomic<bool> mPingPong{false};
    std::atomic<double> mFeedback{0.0};  // 0..0.95
    std::atomic<double> mToneHz{0.0};    // 500..18000 Hz; 0 = never set, filter open
    std::atomic<double> mToneCoeff{1.0}; // 1 - exp(-2 pi f / fs); 1 = no filtering
    std::atomic<double> mWidth{1.0};     // 0..2
    std::atomic<double> mDryGain{1.0};   // cos(mix pi/2)
    std::atomic<double> mWetGain{0.0};   // sin(mix pi/2)
    std::atomic<double> mTempo{120.0};   // bpm
    std::atomic<bool> mRetimeRequested{false};
    std::atomic<bool> mResetRequested{false};
    mod::SettingsGeneration mGeneration; // bumped by every glided setting
    double mSampleRate = 48000.0;

    // Audio-thread state.
    ZeroedBuffer mLineL; // at least mLength long; never zeroed (see ClearState)
    ZeroedBuffer mLineR;
    int mLength = 0; // samples, max(64, ceil(2.5 fs)); 0 until Prepare
    int mWriteIndex = 0;
    int mWritten = 0;            // writes since the last clear, saturating at mLength
    double mCurrentDelay = 1.0;  // samples
    double mPreviousDelay = 1.0; // samples
    int mCrossfadePos = 1;
    int mCrossfadeLen = 1;       // max(1, (int)(0.02 fs))
    bool mRetimePending = false; // a re-time waits for the running crossfade to end
    double mToneStateL = 0.0;
    double mToneStateR = 0.0;
    GlideSet<kGlided> mGlide; // ping-pong 0 Mono .. 1 Ping-Pong
    bool mStarted = false;    // a sample has run since Prepare or Reset: settings glide
};

} // namespace hlv::dsp
