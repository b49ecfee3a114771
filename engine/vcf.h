// Vcf: the voice's four-stage transistor-ladder low-pass. Cutoff in Hz, resonance 0..1.
#pragma once

#include <cstdint>

namespace hlv {

// Which implementation runs the ladder's inner steps. Both compute the same recurrence and give
// the same results bit for bit; Avx2 moves the four stages in one 256-bit vector.
enum class VcfKernel : std::uint8_t { Scalar, Avx2 };

// Runs `steps` inner ladder steps with the input x held: u = x - k s3, then every stage at once
// s_i += g (tanh(in_i) - tanh(s_i)) with in = (u, s0, s1, s2) and tanh = FastTanh.
// stage holds s0..s3. The Avx2 form may be called only when CpuHasAvx2().
void LadderStepsScalar(double* stage, double x, double k, double g, int steps);
void LadderStepsAvx2(double* stage, double x, double k, double g, int steps);

// Topology: four one-pole integrators with tanh saturation at every stage input and state,
// global feedback k from the last stage, run `factor` times per engine sample (the input held)
// so that the integrators see an inner rate near 192 kHz. Resonance 0..1 maps through a
// 41-entry table to the feedback (0.136 .. 4.2; 1 = self-oscillation) and a gain compensation
// (1 .. 0.1304). Above resonance 0.6 a slow random jitter (3 Hz low-passed, 1.2 % RMS of the
// cutoff) moves the cutoff; at high resonance the output blends towards a two-pole 5 kHz
// smoothed copy and the self-oscillation level follows a measured table. A trace (0.029) of
// the input, high-passed twice at 9 kHz, leaks past the ladder.
//
// Threads: everything runs on the audio thread (the voice calls SetCutoff every sample).
class Vcf {
  public:
    static constexpr double kDefaultRate = 48000.0;
    static constexpr double kMinCutoff = 1.0;       // Hz
    static constexpr double kMaxCutoffRatio = 0.49; // of the engine rate
    static constexpr double kInnerRate = 192000.0;  // Hz, target rate of the inner steps
    static constexpr int kMaxFactor = 8;
    static constexpr double kMaxStepCoefficient = 0.9; // upper limit of g
    static constexpr std::uint32_t kLcgSeed = 74565;
    static constexpr double kCutoffScale = 1.157;      // ladder corner sits this far above the nominal cutoff
    static constexpr double kTiltLowHz = 500.0;        // the feedback tilts down from here ...
    static constexpr double kTiltHighHz = 14000.0;     // ... to here (log2 scale)
    static constexpr double kTiltDepth = 0.34;         // by this fraction
    static constexpr double kFeedbackFadeStart = 0.32; // of fs: feedback fades out from here ...
    static constexpr double kFeedbackFadeEnd = 0.4;    // ... to here
    static constexpr double kLeakLevel = 0.029;        // input trace past the ladder

    Vcf();

    // rate in Hz (<= 0 means 48000). Sets the inner step count, the rate-dependent
    // coefficients, reseeds the jitter and clears the state.
    void Prepare(double rate);
    // hz below 1 becomes 1, above 0.49 x rate 0.49 x rate; resonance clamped to 0..1.
    // Advances the jitter one step per call.
    void SetCutoff(double hz, double resonance);
    double Process(double x);
    // Clears the ladder stages, the output smoothers and the leak states; keeps the settings.
    void Reset();

    // Selects the kernel; Avx2 falls back to Scalar when the processor lacks AVX2.
    // The default is Avx2 where available.
    void SetKernel(VcfKernel kernel);
    VcfKernel Kernel() const { return mKernel; }

    double Cutoff() const { return mCutoff; }
    double Resonance() const { return mResonance; }
    double G() const { return mG; }
    double K() const { return mK; }
    double OutputGain() const { return mOutputGain; }
    double BaseFeedback() const { return mBaseFeedback; }
    double GainComp() const { return mGainComp; }
    double HighResBlend() const { return mHighResBlend; }
    double OscBlend() const { return mOscBlend; }
    double JitterAmount() const { return mJitterAmount; }
    double Jitter() const { return mJitter; }
    int Factor() const { return mFactor; }
    int Steps() const { return mSteps; }

    // Self-oscillation level in dB at cutoff hz (log2-interpolated table, 2.5 dB at or below
    // 200 Hz, -18 dB at or above 30 kHz).
    static double SelfOscillationLevelDb(double hz);
    // Feedback and gain-compensation tables at resonance 0..1 (linear between 41 entries).
    static double BaseFeedbackAt(double resonance);
    static double GainCompAt(double resonance);

  private:
    friend class VoiceLanes; // the voice lane kernels run this filter's state in lanes

    void UpdateResonance();
    void UpdateCoefficients();
    void StepJitter();

    double mSampleRate = kDefaultRate;
    double mCutoff = 1000.0; // Hz, within [1, 0.49 fs]
    double mResonance = 0.0; // 0..1
    double mG = 0.0;         // per-step integrator coefficient, <= 0.9
    double mK = 0.0;         // feedback gain
    double mOutputGain = 1.0;
    double mBaseFeedback = 0.0; // feedback table at the resonance
    double mGainComp = 1.0;     // gain-compensation table at the resonance
    double mOscBlend = 0.0;     // smoothstep((baseFeedback - 4.05) / 0.15)
    double mJitterAmount = 0.0; // smoothstep((resonance - 0.6) / 0.4) x 0.012
    double mSmooth1 = 0.0;      // two one-pole low-pass states on the output
    double mSmooth2 = 0.0;
    double mSmoothCoef = 0.0;                            // 1 - exp(-2 pi 5000 / fs)
    double mHighResBlend = 0.0;                          // smoothstep((baseFeedback - 3.5) / 0.6)
    alignas(32) double mStage[4] = {0.0, 0.0, 0.0, 0.0}; // ladder integrators s0..s3
    int mFactor = 4;                                     // inner steps per sample, round(192000 / fs) in 1..8
    int mSteps = 4;                                      // steps actually run (= factor)
    double mLeakCoef = 0.0;                              // exp(-2 pi 9000 / fs)
    double mLeakIn1 = 0.0;                               // previous x of the first leak high-pass
    double mLeakOut1 = 0.0;                              // previous h1
    double mLeakOut2 = 0.0;                              // previous h2
    double mJitter = 0.0;                                // uniform noise through a 3 Hz one-pole low-pass
    double mJitterCoef = 0.0;                            // exp(-2 pi 3 / fs)
    double mJitterScale = 1.0; // sqrt(3 (1 + c) / (1 - c)): brings the jitter to unit RMS
    // Rate-dependent factors of the per-sample coefficient update, kept to spare its divisions.
    double mStepScale = 0.0;       // 2 pi / inner rate
    double mMaxStepHz = 0.0;       // the cutoff where g reaches its upper limit
    double mInverseFadeSpan = 0.0; // 1 / ((0.4 - 0.32) x rate), the feedback fade
    std::uint32_t mLcg = kLcgSeed;
    VcfKernel mKernel = VcfKernel::Scalar;
    // Caches of the un-jittered cutoff's log-domain terms, recomputed when the cutoff moves. The
    // level gain has its own key: only a self-oscillating filter reads it.
    double mCachedCutoff = -1.0;
    double mCachedTrack = 0.0; // smoothstep(t) of the 500 Hz .. 14 kHz feedback tilt
    double mCachedLevelCutoff = -1.0;
    double mCachedLevelGain = 1.0; // 10^(L / 20) of the self-oscillation level
};

} // namespace hlv
