// Voice lanes: the lane kernels render what the voices' own ticks render, bit for bit, over a table of
// waveforms, sync and cross-mod modes, filter settings and key-assign modes at engine rates of 1x, 2x and 4x
// 48 kHz, through notes that start, retrigger, end and restart, settings that change while voices sound, and
// voices read and changed from outside the lanes. Also: switching kernels mid-note, packing and the
// fallbacks.
#include "engine/voice-lanes.h"

#include "engine/cpu-features.h"
#include "engine/tone-engine.h"
#include "tests/engine/voice-test-support.h"
#include "tests/support/alloc-counter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace hlv {
namespace {

constexpr double kSeconds = 2.0;

bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

struct PatchCase {
    std::string name;
    std::function<void(ToneEngine&)> set;
    int polyphony = 8;
};

// The lane kernels this processor runs.
std::vector<VoiceKernel> LaneKernels() {
    std::vector<VoiceKernel> kernels;
    if (CpuHasAvx2()) kernels.push_back(VoiceKernel::Avx2);
    if (CpuHasAvx512()) kernels.push_back(VoiceKernel::Avx512);
    return kernels;
}

const char* NameOf(VoiceKernel kernel) {
    return kernel == VoiceKernel::Avx512 ? "AVX-512" : kernel == VoiceKernel::Avx2 ? "AVX2" : "scalar";
}

void SetEnvelopes(ToneEngine& e, double attack, double decay, double sustain, double release) {
    e.ForEachEnvelope(0xFu, [&](Envelope& eg) {
        eg.SetAttackTime(attack);
        eg.SetDecayTime(decay);
        eg.SetSustainLevel(sustain);
        eg.SetReleaseTime(release);
        eg.SetDynamicsEnabled(true);
        eg.SetDynamicsLevel(0.6);
        eg.SetDynamicsTime(0.4);
    });
}

std::vector<PatchCase> Cases() {
    return {
        {"SawPairOpenFilter",
         [](ToneEngine& e) {
             e.SetVco1Wave(VcoWave::Sawtooth);
             e.SetVco2Wave(VcoWave::Sawtooth);
             e.SetVco2Fine(7.0);
             e.SetVcoMix(0.5);
             e.SetVcfCutoff(8000.0);
             e.SetVcfResonance(0.2);
         }},
        {"TriangleColourWithVibrato",
         [](ToneEngine& e) {
             e.SetVco1Wave(VcoWave::Triangle);
             e.SetVco2Wave(VcoWave::Triangle);
             e.SetVco2Range(5);
             e.SetVcoMix(0.3);
             e.SetVcoModLfoAmount(3.0);
             e.SetLfoRate(6.0);
             e.SetVcfCutoff(14000.0);
         }},
        {"PulseWidthFromLfoSyncOneToTwo",
         [](ToneEngine& e) {
             e.SetVco1Wave(VcoWave::Pulse);
             e.SetVco2Wave(VcoWave::Square);
             e.SetPulseWidth(10.0);
             e.SetPwmAmount(0.8);
             e.SetPwmSource(PwmSource::Lfo1);
             e.SetLfoRate(3.0);
             e.SetVcoSync(VcoSync::OneToTwo);
             e.SetVco2Range(4);
             e.SetVcoMix(0.7);
         }},
        {"SyncTwoToOneWithEnvelopeCrossMod",
         [](ToneEngine& e) {
             e.SetVco1Wave(VcoWave::Sawtooth);
             e.SetVco2Wave(VcoWave::Pulse);
             e.SetVcoSync(VcoSync::TwoToOne);
             e.SetCrossModManual(0.3);
             e.SetCrossModEnv1Amount(0.6);
             e.SetCrossModPolarity(Polarity::Inv);
             e.SetVcoModEnv1Amount(5.0);
             e.SetVco1ModMode(VcoModMode::Inv);
             e.SetVcoMix(0.4);
         }},
        {"NoiseOnBothOscillators",
         [](ToneEngine& e) {
             e.SetVco1Wave(VcoWave::Noise);
             e.SetVco2Wave(VcoWave::Noise);
             e.SetVcoMix(0.5);
             e.SetVcfCutoff(5000.0);
         }},
        {"HiRangeShelfAndSquare",
         [](ToneEngine& e) {
             e.SetVco1Wave(VcoWave::Square);
             e.SetVco2Wave(VcoWave::Sawtooth);
             e.SetVco2Range(6);
             e.SetVco2Fine(20.0);
             e.SetVcoMix(0.8);
             e.SetCrossModManual(0.5);
         }},
        {"SelfOscillatingFilterOnInvertedEnv2",
         [](ToneEngine& e) {
             e.SetVco1Wave(VcoWave::Sawtooth);
             e.SetVcfCutoff(800.0);
             e.SetVcfResonance(1.0);
             e.SetVcfEnvAmount(60.0);
             e.SetVcfEnvSelect(1);
             e.SetVcfEnvPolarity(Polarity::Inv);
             e.SetVcfKeyFollow(0.7);
             e.SetVcfLfoAmount(1.5);
             e.SetLfoRate(2.0);
         }},
        {"FilterEnvelopeAftertouchAndVcaLfo",
         [](ToneEngine& e) {
             e.SetVco1Wave(VcoWave::Sawtooth);
             e.SetVco2Wave(VcoWave::Square);
             e.SetVcoMix(0.5);
             e.SetVcfCutoff(300.0);
             e.SetVcfResonance(0.75);
             e.SetVcfEnvAmount(80.0);
             e.SetAftertouchMode(AftertouchMode::Vcf);
             e.SetAftertouchSens(0.8);
             e.SetModAmount(0.5);
             e.SetVcaLfoAmount(0.5);
             e.SetLfoRate(5.0);
             e.SetLfoWave(3);
         }},
        {"SoloWithPortamento",
         [](ToneEngine& e) {
             e.SetAssignMode(static_cast<int>(AssignMode::Solo));
             e.SetVco1Wave(VcoWave::Sawtooth);
             e.SetPortamentoTime(80.0);
             e.SetVcfEnvAmount(40.0);
             e.SetVcfKeyFollow(1.0);
         }},
        {"Unison1WithDrift",
         [](ToneEngine& e) {
             e.SetAssignMode(static_cast<int>(AssignMode::Unison1));
             e.SetUnisonDetune(0.8);
             e.SetVco1Wave(VcoWave::Sawtooth);
             e.SetVco2Wave(VcoWave::Triangle);
             e.SetVcoMix(0.4);
             e.SetLfoDelay(150.0);
             e.SetVcoModLfoAmount(1.0);
         }},
        {"Unison1OverSeveralGroups",
         [](ToneEngine& e) {
             e.SetAssignMode(static_cast<int>(AssignMode::Unison1));
             e.SetUnisonDetune(0.6);
             e.SetVco1Wave(VcoWave::Pulse);
             e.SetVco2Wave(VcoWave::Sawtooth);
             e.SetVcfResonance(0.7);
         },
         20},
        {"Unison2",
         [](ToneEngine& e) {
             e.SetAssignMode(static_cast<int>(AssignMode::Unison2));
             e.SetUnisonDetune(0.5);
             e.SetVco1Wave(VcoWave::Square);
             e.SetVcfCutoff(2500.0);
             e.SetVcfResonance(0.5);
         }},
        {"Poly2WithAftertouchVibrato",
         [](ToneEngine& e) {
             e.SetAssignMode(static_cast<int>(AssignMode::Poly2));
             e.SetUnisonDetune(0.4);
             e.SetVco1Wave(VcoWave::Pulse);
             e.SetPulseWidth(30.0);
             e.SetAftertouchMode(AftertouchMode::Vco);
             e.SetAftertouchSens(1.0);
             e.SetModAmount(0.7);
             e.SetPitchBend(-0.4);
             e.SetVco2BendMode(BendMode::Wide);
         }},
        {"NarrowPulseFromKeyboardAndEnv1",
         [](ToneEngine& e) {
             e.SetVco1Wave(VcoWave::Pulse);
             e.SetVco2Wave(VcoWave::Pulse);
             e.SetPulseWidth(1.0);
             e.SetPwmAmount(1.0);
             e.SetPwmSource(PwmSource::Kbd);
             e.SetPwmPolarity(Polarity::Inv);
             e.SetVcoMix(0.5);
             e.SetKeyFollow(0.5);
             e.SetKeyFollowTarget(KeyFollowTarget::Vco2);
         }},
        {"HeldChordSettlesWhileSettingsChange",
         [](ToneEngine& e) {
             // Quick envelopes: the voices sit in sustain, with nothing moving, when the script
             // bends, moves the cutoff, edits voices, switches a wave and moves the high-pass.
             e.SetVco1Wave(VcoWave::Sawtooth);
             e.SetVco2Wave(VcoWave::Pulse);
             e.SetVcoMix(0.6);
             e.SetVcfEnvAmount(30.0);
             e.SetVcfResonance(0.3);
             e.ForEachEnvelope(0xFu, [](Envelope& eg) {
                 eg.SetAttackTime(2.0);
                 eg.SetDecayTime(15.0);
             });
         }},
        {"LongDecayWithOvershootAndKeyFollow",
         [](ToneEngine& e) {
             e.SetVco1Wave(VcoWave::Triangle);
             e.SetVcfEnvAmount(70.0);
             e.SetVcfCutoff(400.0);
             e.ForEachEnvelope(0xFu, [](Envelope& eg) {
                 eg.SetKeyFollow(0.9);
                 eg.SetResetOnTrigger(false);
             });
         }},
    };
}

// The same notes, setting changes and voice accesses for every engine, sample by sample.
class Script {
  public:
    explicit Script(int samples) : mSamples(samples) {}

    void Before(ToneEngine& e, int n) const {
        auto at = [&](double fraction) { return n == static_cast<int>(fraction * mSamples); };
        if (at(0.0)) {
            e.NoteOn(48, 0.9);
            e.NoteOn(60, 0.7);
        }
        if (at(0.03)) {
            e.NoteOn(64, 0.5);
            e.NoteOn(67, 1.0);
        }
        if (at(0.1)) e.NoteOff(48);
        if (at(0.15)) {
            e.SetPitchBend(0.3);
            e.SetVcfResonance(0.6);
            e.SetModAmount(0.6);
        }
        if (at(0.2)) e.NoteOn(60, 0.4); // a sounding key again
        if (at(0.25)) {
            e.NoteOn(72, 0.8);
            e.NoteOn(55, 0.6);
        }
        if (at(0.3)) {
            e.NoteOff(60);
            e.NoteOff(64);
            e.SetVcfCutoff(1200.0);
        }
        if (at(0.35)) {
            // Voices read and touched from outside: copied out of the lanes and back in.
            const ToneEngine& view = e;
            mSink += view.VoiceAt(0).VcaOutput() + view.VoiceAt(3).Vco1().Phase();
            e.VoiceAt(1).SetVcaLevel(0.8);
        }
        if (at(0.4)) e.NoteOn(48, 0.3);
        if (at(0.5)) e.AllNotesOff();
        if (at(0.52)) e.NoteOn(50, 0.8);
        if (at(0.6)) {
            e.SetVco2Wave(VcoWave::Square);
            e.NoteOff(50);
        }
        // Quick notes on voices whose releases have just ended (or are ending).
        for (double f : {0.7, 0.73, 0.76, 0.79}) {
            if (at(f)) e.NoteOn(62, 0.9);
            if (at(f + 0.01)) e.NoteOff(62);
        }
        if (at(0.85)) {
            e.SetHpfCutoff(300.0);
            e.NoteOn(36, 1.0);
            e.NoteOn(43, 1.0);
        }
    }

  private:
    int mSamples;
    mutable double mSink = 0.0;
};

struct Rendered {
    std::vector<double> samples;
    double peak = 0.0;
};

Rendered Render(const PatchCase& c, double rate, VoiceKernel kernel) {
    auto e = std::make_unique<ToneEngine>();
    test::SetPlainEngine(*e);
    SetEnvelopes(*e, 5.0, 200.0, 0.6, 60.0);
    e->SetPolyphony(c.polyphony);
    c.set(*e);
    e->Prepare(rate);
    e->SetVoiceKernel(kernel);
    const int samples = static_cast<int>(rate * kSeconds);
    const Script script(samples);
    std::mt19937 rng(7u);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    Rendered r;
    r.samples.resize(static_cast<std::size_t>(samples));
    for (int n = 0; n < samples; ++n) {
        script.Before(*e, n);
        const double y = e->RenderSample(noise(rng));
        r.samples[static_cast<std::size_t>(n)] = y;
        r.peak = std::max(r.peak, std::abs(y));
    }
    return r;
}

class VoiceLanesMatch : public ::testing::TestWithParam<PatchCase> {};

TEST_P(VoiceLanesMatch, LaneKernelsRenderWhatTheVoicesOwnTickRenders) {
    if (!CpuHasAvx2()) GTEST_SKIP() << "no AVX2 on this processor";
    const PatchCase& c = GetParam();
    for (double rate : {48000.0, 96000.0, 192000.0}) {
        const Rendered scalar = Render(c, rate, VoiceKernel::Scalar);
        ASSERT_GT(scalar.peak, 0.01) << "silent render at " << rate;
        for (VoiceKernel kernel : LaneKernels()) {
            const Rendered lanes = Render(c, rate, kernel);
            for (std::size_t n = 0; n < scalar.samples.size(); ++n) {
                ASSERT_TRUE(SameBits(scalar.samples[n], lanes.samples[n]))
                    << NameOf(kernel) << ", " << rate << " Hz, sample " << n << ": " << scalar.samples[n]
                    << " vs " << lanes.samples[n];
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Patches, VoiceLanesMatch, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<PatchCase>& param) { return param.param.name; });

TEST(VoiceLanes, SwitchingKernelsMidNoteCarriesEveryVoiceOn) {
    if (!CpuHasAvx2()) GTEST_SKIP() << "no AVX2 on this processor";
    const PatchCase c = Cases()[3]; // sync, cross-mod and envelopes all carry state
    auto make = [&] {
        auto e = std::make_unique<ToneEngine>();
        test::SetPlainEngine(*e);
        SetEnvelopes(*e, 5.0, 200.0, 0.6, 60.0);
        c.set(*e);
        e->Prepare(96000.0);
        return e;
    };
    auto reference = make();
    reference->SetVoiceKernel(VoiceKernel::Scalar);
    auto switching = make();
    for (auto* e : {reference.get(), switching.get()})
        for (int key : {45, 52, 57, 61})
            e->NoteOn(key, 0.8);
    // Every change between the kernels (one the processor lacks falls back to the next narrower).
    const VoiceKernel order[] = {VoiceKernel::Avx2, VoiceKernel::Scalar, VoiceKernel::Avx512, VoiceKernel::Avx2,
                                 VoiceKernel::Avx512, VoiceKernel::Scalar};
    for (int n = 0; n < 60000; ++n) {
        if (n % 10000 == 0) switching->SetVoiceKernel(order[n / 10000]);
        for (auto [at, key] : {std::pair{25000, 52}, std::pair{45000, 57}}) {
            if (n != at) continue;
            reference->NoteOff(key);
            switching->NoteOff(key);
        }
        const double a = reference->RenderSample(0.0);
        const double b = switching->RenderSample(0.0);
        ASSERT_TRUE(SameBits(a, b)) << "sample " << n << ": " << a << " vs " << b;
    }
}

TEST(VoiceLanes, SoundingVoicesStayPackedFromTheFirstSlot) {
    std::vector<std::unique_ptr<Voice>> voices;
    VoiceLanes lanes;
    for (int i = 0; i < 6; ++i) {
        voices.push_back(std::make_unique<Voice>());
        lanes.Bind(i * 5, *voices.back());
    }
    EXPECT_EQ(lanes.Count(), 6);
    lanes.Unbind(10); // slot 2: the last slot's voice moves in
    EXPECT_EQ(lanes.Count(), 5);
    EXPECT_EQ(lanes.SlotOf(10), -1);
    EXPECT_EQ(lanes.SlotOf(25), 2);
    EXPECT_EQ(lanes.VoiceOf(2), 25);
    for (int slot = 0; slot < lanes.Count(); ++slot)
        EXPECT_EQ(lanes.SlotOf(lanes.VoiceOf(slot)), slot);
    lanes.UnbindAll();
    EXPECT_EQ(lanes.Count(), 0);
}

TEST(VoiceLanes, KernelRequestsFallBackToWhatTheProcessorRuns) {
    ToneEngine e;
    const VoiceKernel avx2 = CpuHasAvx2() ? VoiceKernel::Avx2 : VoiceKernel::Scalar;
    const VoiceKernel widest = CpuHasAvx512() ? VoiceKernel::Avx512 : avx2;
    EXPECT_EQ(e.Kernel(), widest);
    EXPECT_EQ(DefaultVoiceKernel(), widest);
    e.SetVoiceKernel(VoiceKernel::Avx2);
    EXPECT_EQ(e.Kernel(), avx2);
    e.SetVoiceKernel(VoiceKernel::Scalar);
    EXPECT_EQ(e.Kernel(), VoiceKernel::Scalar);
    e.SetVoiceKernel(VoiceKernel::Avx512);
    EXPECT_EQ(e.Kernel(), widest);
}

TEST(VoiceLanes, LaneRenderingAllocatesNothing) {
    auto e = std::make_unique<ToneEngine>();
    test::SetPlainEngine(*e);
    Cases()[2].set(*e);
    e->SetPolyphony(24);
    e->Prepare(192000.0);
    test::AllocationScope scope;
    for (int k = 40; k < 64; ++k)
        e->NoteOn(k, 0.7);
    for (int i = 0; i < 9600; ++i) {
        if (i == 4800) {
            e->SetVcfCutoff(500.0);
            e->AllNotesOff();
        }
        e->RenderSample(0.1);
    }
    EXPECT_EQ(scope.Count(), 0u);
}

} // namespace
} // namespace hlv
