// VoiceLanes: the sounding voices of a tone engine as structure-of-arrays state, one row of 32
// doubles per field, so that each part of the voice tick runs over four or eight voices at once. Rows hold
// the running state (phases, envelope levels, filter stages), the settings the tick reads, and
// this sample's values passed from one part of the tick to the next.
#pragma once

#include "engine/key-assign.h"
#include "engine/voice.h"

#include <array>
#include <cstdint>

namespace hlv {

// Which implementation runs an engine's voices: every Voice's own Tick in turn, or the lane kernels
// over four voices at a time (AVX2) or eight (AVX-512), which render the same samples bit for bit.
enum class VoiceKernel : std::uint8_t { Scalar, Avx2, Avx512 };

// The kernel an engine starts with: the widest lanes the processor runs, else the voices' own ticks.
VoiceKernel DefaultVoiceKernel();
// kernel, or the next narrower one where the processor lacks it (AVX-512, AVX2, the voices' own
// ticks).
VoiceKernel SupportedVoiceKernel(VoiceKernel kernel);

namespace lanes {

// Rows repeated per envelope (EG0..EG3) and per oscillator (VCO1, VCO2) are laid out as
// base + n x stride.
inline constexpr int kEgRows = 14;
inline constexpr int kVcoRows = 10;
inline constexpr int kColourRows = Vco::kColourDegree + 1;

enum Row : int {
    // Settings, refreshed from the voice when a setting or the note changes.
    kVco1Base,
    kVco2Base,
    kGlideCoef,
    kVco1Gain,
    kVco2Gain,
    kVcaLfoHalfLog2,
    kFenv2, // 1: ENV2 (EG3) drives the cutoff
    kVcoModEnv1,
    kCrossModEnv1,
    kModAmount,
    kAtSens,
    kAtVcf, // 1: aftertouch moves the cutoff, 0: the pitch
    kVcfKeyFollow,
    kNoteOct, // (note - 60) / 12
    kCutoffTarget,
    kResonanceTarget,
    kVcfEnvAmount,
    kVcfEnvInv,
    kVcfLfoDepth,
    kVcaLevelTarget,
    kVcoModLfo,
    kBendOct,
    kModSign1,
    kModSign2,
    kBendFactor1,
    kBendFactor2,
    kPwmSource, // 0 ENV1, 1 LFO1, 2 keyboard
    kKbdPwm,
    kPwmSign,
    kPulseWidth,
    kPwmAmount,
    kCrossModManual,
    kCrossModSign,
    kSync, // VcoSync
    kVco1Level,
    kVco2Level,
    kShelfHi, // 1: VCO2 HI range, its shelf runs
    kCutoffCoef,
    kResonanceCoef,
    kVcaLevelCoef,
    kKeyTrackCoef,
    kVcaOutCoef,
    kDecayOffsetFactor,
    kHpfR,
    kRampFadeIncrement,
    kVcfMaxCutoff,
    kVcfMaxStepHz,
    kVcfStepScale,
    kVcfFadeStart,
    kVcfInverseFadeSpan,
    kVcfJitterCoef,
    kVcfJitterScale,
    kVcfSmoothCoef,
    kVcfLeakCoef,
    kInverseRate,
    kTransientTime,

    // Running state, copied from the voice when it joins the lanes and back when it leaves.
    kActive,
    kGlideCurrent,
    kGlideTarget,
    kVco2Older,
    kVco2Newer,
    kDriftCounter,
    kDrift1,
    kDrift2,
    kFenvW,
    kFenvE,
    kFenvPhase,
    kFenvReleaseScale,
    kFenvDecayOffset,
    kFenvFloor,
    kFenvFloorValue,
    kFenvRetrigger,
    kVcaShaped,
    kVcaLatch,
    kVcaLatchShaped,
    kVcaLatchR,
    kVcaLatchInverseR,
    kVcaRestart,
    kVcaStartLevel,
    kVcaStartShaped,
    kVcaRetrigger,
    kCutoffCurrent,
    kResonanceCurrent,
    kVcaLevelCurrent,
    kKeyTrackCurrent,
    kVcaOut,
    kHpfIn,
    kHpfOut,
    kRampCounter,
    kRampLevel,
    kVcfCutoff,
    kVcfResonance,
    kVcfG,
    kVcfK,
    kVcfOutputGain,
    kVcfBaseFeedback,
    kVcfGainComp,
    kVcfOscBlend,
    kVcfJitterAmount,
    kVcfHighResBlend,
    kVcfSmooth1,
    kVcfSmooth2,
    kVcfStage0,
    kVcfStage1,
    kVcfStage2,
    kVcfStage3,
    kVcfLeakIn1,
    kVcfLeakOut1,
    kVcfLeakOut2,
    kVcfJitter,
    kVcfLcg,

    // Per envelope n: kEg + n x kEgRows + one of the EgRow offsets below.
    kEg,
    // Per oscillator m: kVco + m x kVcoRows + one of the VcoRow offsets below.
    kVco = kEg + kVoiceEnvelopes * kEgRows,

    // This sample's values and lookup caches; never copied back to the voice.
    kTickEnv1 = kVco + 2 * kVcoRows,
    kTickLfo1,
    kTickGlide,
    kFilterInput,
    kRaw1,
    kRaw2,
    kOut,
    kD1Input,
    kD1,
    kPctInput,
    kPct,
    kAtInput,
    kAtOctaves,
    kLevelCutoff, // self-oscillation level gain: the cutoff it belongs to
    kLevelGain,
    kCutoffHzInput, // knob percent with the envelope -> Hz
    kCutoffHz,
    kPowCutInput, // 2^(cutoff octaves)
    kPowCut,
    kTrackCutoff, // the feedback tilt's smoothstep of log2 cutoff
    kTrack,
    kPow1Input, // 2^(VCO1 octaves)
    kPow1,
    kPow2Input, // 2^(VCO2 octaves)
    kPow2,
    kXmodInput, // cross-mod percent -> octaves
    kXmodOct,
    kVcaGainInput, // ENV2 gain -> its inverse (0 for gain <= 1e-9)
    kVcaInverseGain,
    kColourIncrement, // per oscillator (kColourIncrement + m): the increment the rows below belong to
    kColourActive = kColourIncrement + 2,
    kColour = kColourActive + 2, // per oscillator: kColour + m x kColourRows + power
    // Per curve lookup site (Site below): the segment each lane's input was in last, as lower x,
    // upper x, lower y, and the slope (sloped curves) or the upper y.
    kSegment = kColour + 2 * kColourRows,
    kRowCount = kSegment + 4 * 10,
};

// The places in the tick that read a breakpoint curve.
enum Site : int {
    kSiteEg0Decay,
    kSiteFenvDecay,
    kSiteEg2Decay,
    kSiteFenvShape,
    kSiteVcfAttack,
    kSiteCutoffHz,
    kSiteVcaAttack,
    kSiteVcaDecay,
    kSiteVcaRelease,
    kSiteCrossMod,
    kSiteCount,
};
static_assert(kRowCount == kSegment + 4 * kSiteCount);
constexpr int SegmentRowOf(int site) {
    return kSegment + 4 * site;
}

// Offsets within an envelope's rows.
enum EgRow : int {
    kEgStage, // EnvelopeStage as a number
    kEgLevel,
    kEgBump,
    kEgGain,
    kEgPendingGain,
    kEgReleaseStart,
    kEgAttackCoef, // settings from here on
    kEgDecayCoef,
    kEgReleaseCoef,
    kEgBumpAmount,
    kEgBumpCoef,
    kEgDampCoef,
    kEgSustain,
    kEgShaping, // 1: the decay output passes the decay shape
};
static_assert(kEgShaping + 1 == kEgRows);

// Offsets within an oscillator's rows.
enum VcoRow : int {
    kVcoPhase,
    kVcoIncrement,
    kVcoWidth,
    kVcoWrapped,
    kVcoLast,
    kVcoPreviousPhase,
    kVcoSyncPending,
    kVcoBeforeSync,
    kVcoSinceSync,
    kVcoWave, // setting
};
static_assert(kVcoWave + 1 == kVcoRows);

constexpr int EgRowOf(int n, int offset) {
    return kEg + n * kEgRows + offset;
}
constexpr int VcoRowOf(int m, int offset) {
    return kVco + m * kVcoRows + offset;
}

// This sample's engine-wide inputs to the kernels.
struct SampleInputs {
    double lfo1 = 0.0;
    double lfo2 = 0.0;
    double noise = 0.0;
    int steps = 1; // ladder inner steps per sample
};

} // namespace lanes

class VoiceLanes {
  public:
    static constexpr int kSlots = kVoiceSlots;
    static constexpr int kGroups = kSlots / 4; // groups of the narrowest lanes

    VoiceLanes();

    // The lane kernel that Run uses (Avx2 or Avx512; the caller checks that the processor runs it).
    void SetKernel(VoiceKernel kernel);

    // Slot of a voice in the lanes, -1 when it is not there.
    int SlotOf(int voice) const { return mSlotOfVoice[static_cast<unsigned>(voice) % kSlots]; }
    int Count() const { return mCount; }
    int VoiceOf(int slot) const { return mVoiceIndexOfSlot[static_cast<unsigned>(slot)]; }
    // Bit v set for each voice v in the lanes.
    std::uint32_t BoundVoices() const { return mBound; }
    // What the voice's own tick does to a silent voice: its cross-mod history drops to zero.
    static void ClearCrossModHistory(Voice& v) { v.mVco2Older = v.mVco2Newer = 0.0; }
    // Puts the voice into the next free slot (packed from slot 0) and loads its state.
    void Bind(int voice, Voice& v);
    // Copies the slot's running state back to its voice.
    void Store(int voice);
    // Takes the voice out; the last slot moves into its place. Its running state must have been
    // stored first if it is still wanted.
    void Unbind(int voice);
    void UnbindAll();
    // Copies the voice's running state (again) into its slot, settings included.
    void Load(int voice);
    // Settings rows of every bound voice from their voices, after applying the voices' pending
    // setting changes as their own tick would.
    void RefreshSettings();

    // One engine sample of every bound voice; slot outputs land in the kOut row. Returns the bits
    // of the slots whose voice ended (ENV2 went idle) in this sample.
    std::uint32_t Run(const lanes::SampleInputs& in);
    double Output(int slot) const { return mRows[lanes::kOut][slot]; }

    double* Row(int row) { return mRows[static_cast<unsigned>(row)].data(); }
    // A group whose control part has settled (see ControlGroup in lane-kernel-control.h). Any change
    // to its lanes from outside (a load, a move, new settings) unsettles it.
    bool Quiet(int group) const { return mQuiet[static_cast<unsigned>(group)] != 0; }
    void SetQuiet(int group, bool quiet) { mQuiet[static_cast<unsigned>(group)] = quiet ? 1 : 0; }

    // The parts of the tick that the kernels leave to the slot's voice object, one lane at a time:
    // triangle colour for oscillator m (fills the kColour rows), VCO1's noise, the HI shelf, the
    // pitch drift step and the resonance-dependent filter terms.
    void LaneColour(int slot, int m);
    double LaneNoise(int slot);
    double LaneShelf(int slot, double x);
    void LaneDrift(int slot);
    void LaneResonance(int slot, double resonance);

  private:
    void LoadSettings(int slot, Voice& v);
    void LoadRunning(int slot, Voice& v);
    void StoreRunning(int slot, Voice& v);
    void CopySlot(int from, int to);

    alignas(64) std::array<std::array<double, kSlots>, lanes::kRowCount> mRows{};
    std::array<Voice*, kSlots> mVoiceOfSlot{};
    std::array<int, kSlots> mVoiceIndexOfSlot{};
    std::array<int, kSlots> mSlotOfVoice{};
    int mCount = 0;
    std::uint32_t mBound = 0;
    std::array<std::uint8_t, kGroups> mQuiet{};
    VoiceKernel mKernel = VoiceKernel::Avx2;
    int mWidth = 4; // slots per group of the kernel
};

// The lane kernels: one engine sample of the lanes' voices (the control part, then the oscillators,
// then the filter, each over every group of slots), in groups of four slots on AVX2
// (voice-lanes-avx2.cpp) or of eight on AVX-512 (voice-lanes-avx512.cpp). Each returns the bits of
// the slots whose voice ended in this sample. Call only where the processor runs them.
namespace lanes {
std::uint32_t RunAvx2(VoiceLanes& lanes, const SampleInputs& in);
std::uint32_t RunAvx512(VoiceLanes& lanes, const SampleInputs& in);
// The feedback tilt's log2 terms, worked out as the filter works them out.
extern const double kLog2TiltLow;
extern const double kInverseTiltSpan;
} // namespace lanes

} // namespace hlv
