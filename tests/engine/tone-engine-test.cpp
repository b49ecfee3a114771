// ToneEngine: prepare and reset, the Lower engine's fixed detune, slot freeing, output filter,
// pitch through the whole engine, and finite, allocation-free rendering under random settings.
#include "engine/tone-engine.h"

#include "tests/engine/voice-test-support.h"
#include "tests/support/alloc-counter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace hlv {
namespace {

std::unique_ptr<ToneEngine> PlainEngine(double rate, bool second = false) {
    auto e = std::make_unique<ToneEngine>();
    e->SetSecondTone(second);
    test::SetPlainEngine(*e);
    e->Prepare(rate);
    return e;
}

double Frac(double x) {
    return x - std::floor(x);
}

TEST(ToneEngine, PrepareAtRateZeroRunsAt48kHz) {
    auto e = PlainEngine(0.0);
    EXPECT_DOUBLE_EQ(e->SampleRate(), 48000.0);
    EXPECT_DOUBLE_EQ(e->VoiceAt(31).Vco1().SampleRate(), 48000.0);
}

TEST(ToneEngine, ResetSpreadsTheVoicesStartPhases) {
    auto e = PlainEngine(48000.0);
    const double expected[] = {0.0, 0.41421356237309515, 0.8284271247461903, 0.24264068711928566};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(e->VoiceAt(i).Vco1().Phase(), expected[i], 1e-12) << i;
        EXPECT_NEAR(e->VoiceAt(i).Vco2().Phase(), expected[i], 1e-12) << i;
    }
}

TEST(ToneEngine, LowerEngineVoicesGetFixedDetuneAndStartPhaseEveryPrepare) {
    auto lower = PlainEngine(48000.0, true);
    auto upper = PlainEngine(48000.0, false);
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_NEAR(lower->VoiceAt(0).StartPhase(), 0.6180339887498949, 1e-12);
        EXPECT_NEAR(lower->VoiceAt(0).FixedDetune(), 1.134, 1e-3);
        const double n = 7.0;
        EXPECT_NEAR(lower->VoiceAt(6).FixedDetune(), (2.0 * Frac(0.7548776662466927 * n + 0.123) - 1.0) * 1.5,
                    1e-12);
        EXPECT_DOUBLE_EQ(upper->VoiceAt(0).FixedDetune(), 0.0);
        lower->Prepare(96000.0);
    }
    // From silence a Lower voice restarts both oscillators at its start phase; Upper runs on.
    lower->Prepare(48000.0);
    for (int i = 0; i < 100; ++i)
        lower->RenderSample(0.0);
    lower->NoteOn(60, 1.0);
    EXPECT_NEAR(lower->VoiceAt(0).Vco1().Phase(), lower->VoiceAt(0).StartPhase(), 1e-12);
    // The fixed detune reaches the pitch.
    EXPECT_NEAR(test::Cents(lower->VoiceAt(0).Vco1Base(), 440.0 * std::exp2(-9.0 / 12.0)), 1.134, 1e-3);
}

TEST(ToneEngine, Key69SoundsAt440HzThroughTheWholeEngine) {
    for (double rate : {48000.0, 96000.0, 192000.0}) {
        auto e = PlainEngine(rate);
        e->NoteOn(69, 1.0);
        for (int i = 0; i < static_cast<int>(rate * 0.1); ++i)
            e->RenderSample(0.0);
        std::vector<double> out(static_cast<std::size_t>(rate));
        for (double& y : out)
            y = e->RenderSample(0.0);
        EXPECT_NEAR(test::Cents(test::ZeroCrossingHz(out, rate), 440.0), 0.0, 0.3) << rate;
    }
}

TEST(ToneEngine, UnisonDetuneSpreadsThePitchesSymmetrically) {
    auto e = PlainEngine(48000.0);
    e->SetAssignMode(static_cast<int>(AssignMode::Unison1));
    e->SetUnisonDetune(1.0);
    e->NoteOn(69, 1.0);
    e->RenderSample(0.0);
    double lo = 1e9, hi = -1e9, sum = 0.0;
    for (int i = 0; i < 8; ++i) {
        const double c = test::Cents(e->VoiceAt(i).Vco1Base(), 440.0);
        lo = std::min(lo, c);
        hi = std::max(hi, c);
        sum += c;
    }
    EXPECT_NEAR(lo, -53.0, 1e-9);
    EXPECT_NEAR(hi, 53.0, 1e-9);
    EXPECT_NEAR(sum, 0.0, 1e-9);
}

TEST(ToneEngine, AVoiceWhoseReleaseEndedFreesItsSlotInTheSameSample) {
    auto e = PlainEngine(48000.0);
    e->NoteOn(60, 1.0);
    for (int i = 0; i < 480; ++i)
        e->RenderSample(0.0);
    e->NoteOff(60);
    int samples = 0;
    while (e->VoiceAt(0).IsActive() && samples < 48000) {
        e->RenderSample(0.0);
        ++samples;
    }
    ASSERT_FALSE(e->VoiceAt(0).IsActive());
    EXPECT_EQ(e->SlotKey(0), -1);
    EXPECT_FALSE(e->Gate(0));
}

// What a patch load's mute ends in its silence: the releasing voice, not the voices of a key
// still held or of the pedal.
TEST(ToneEngine, EndingReleasedVoicesKeepsTheHeldAndThePedalledOnes) {
    auto e = PlainEngine(48000.0);
    const auto voiceOf = [&](int key) {
        for (int i = 0; i < ToneEngine::kVoices; ++i)
            if (e->SlotKey(i) == key) return i;
        return -1;
    };
    e->NoteOn(64, 1.0);
    e->NoteOn(60, 1.0);
    for (int i = 0; i < 480; ++i) e->RenderSample(0.0);
    e->NoteOff(60);
    e->SetSustainPedal(true);
    e->NoteOn(67, 1.0);
    e->NoteOff(67); // held by the pedal
    for (int i = 0; i < 48; ++i) e->RenderSample(0.0);
    const int released = voiceOf(60), held = voiceOf(64), pedalled = voiceOf(67);
    ASSERT_GE(released, 1) << "a voice other than 0, whose start phase is spread";
    ASSERT_TRUE(e->VoiceAt(released).IsActive()) << "releasing";
    ASSERT_GE(held, 0);
    ASSERT_GE(pedalled, 0);

    e->EndReleasedVoices();
    EXPECT_FALSE(e->VoiceAt(released).IsActive());
    EXPECT_EQ(e->SlotKey(released), -1);
    EXPECT_NEAR(e->VoiceAt(released).Vco1().Phase(), Frac(0.41421356237309515 * released), 1e-12);
    EXPECT_TRUE(e->VoiceAt(held).IsActive());
    EXPECT_TRUE(e->Gate(held));
    EXPECT_TRUE(e->VoiceAt(pedalled).IsActive());
    EXPECT_TRUE(e->SustainHeld(pedalled));
}

TEST(ToneEngine, AtRestItRendersSilenceAndItsLfosWaitForTheFirstNote) {
    auto e = PlainEngine(48000.0);
    e->SetLfoRate(5.0);
    for (int i = 0; i < 4800; ++i)
        ASSERT_EQ(e->RenderSample(0.0), 0.0);
    EXPECT_TRUE(e->AtRest());
    EXPECT_EQ(e->Lfo1().Phase(), 0.0); // a tenth of a second later, still where a reset left it
    e->NoteOn(60, 1.0);
    e->RenderSample(0.0);
    EXPECT_FALSE(e->AtRest());
    EXPECT_GT(e->Lfo1().Phase(), 0.0);
    e->Reset();
    EXPECT_TRUE(e->AtRest());
}

TEST(ToneEngine, NewestVoicePrefersGatedThenYoungest) {
    auto e = PlainEngine(48000.0);
    e->UpdateNewestVoice();
    EXPECT_EQ(e->NewestVoice(), -1);
    e->NoteOn(60, 1.0);
    e->NoteOn(64, 1.0);
    e->NoteOn(67, 1.0);
    e->UpdateNewestVoice();
    EXPECT_EQ(e->NewestVoice(), 2);
    e->NoteOff(67); // releasing: a gated voice wins
    e->UpdateNewestVoice();
    EXPECT_EQ(e->NewestVoice(), 1);
}

TEST(ToneEngine, Vco2NoiseRaisesTheUsesNoiseFlag) {
    auto e = PlainEngine(48000.0);
    EXPECT_FALSE(e->UsesNoise());
    e->SetVco2Wave(VcoWave::Noise);
    EXPECT_TRUE(e->UsesNoise());
    e->SetVco2Wave(VcoWave::Pulse);
    EXPECT_FALSE(e->UsesNoise());
}

TEST(ToneEngine, PulseWidthKnobMapsToWidth) {
    struct Case {
        double knob, width;
    };
    for (const Case& c : {Case{0.0, 0.0}, Case{2.5, 0.014}, Case{50.0, 0.5},
                          Case{25.0, 0.5 - 50.0 / 95.0 * 0.486}, Case{-5.0, 0.0}, Case{80.0, 0.5}})
        EXPECT_NEAR(ToneEngine::PulseWidthFromKnob(c.knob), c.width, 1e-12) << c.knob;
}

TEST(ToneEngine, SplitPointAndKeyModeCopiesAreClamped) {
    auto e = PlainEngine(48000.0);
    e->SetSplitPoint(5);
    EXPECT_EQ(e->SplitPoint(), 21);
    e->SetSplitPoint(200);
    EXPECT_EQ(e->SplitPoint(), 108);
    e->SetKeyMode(3);
    EXPECT_EQ(e->KeyMode(), 3);
    e->SetKeyMode(7);
    EXPECT_EQ(e->KeyMode(), 0);
}

TEST(ToneOutputFilter, EverySectionIsStableFrom22kHzUpAndTheLowShelfLiftsDc) {
    for (double rate : {22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0}) {
        ToneOutputFilter f;
        f.Design(rate);
        for (int s = 0; s < ToneOutputFilter::kSections; ++s) {
            const RbjBiquad& b = f.Section(s);
            // Poles of 1 + a1 z^-1 + a2 z^-2 inside the unit circle (the stability triangle).
            EXPECT_LT(std::abs(b.a2), 1.0) << rate << " section " << s;
            EXPECT_LT(std::abs(b.a1), 1.0 + b.a2) << rate << " section " << s;
        }
        double y = 0.0;
        for (int i = 0; i < static_cast<int>(rate); ++i)
            y = f.Process(1.0);
        EXPECT_NEAR(20.0 * std::log10(y), 8.78, 0.01) << rate; // only the low shelf acts at DC
    }
}

TEST(ToneEngine, OutputStaysFiniteUnderRandomSettingsAtEveryRateAndFactor) {
    std::mt19937 rng(20261213u);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (double host : {22050.0, 44100.0, 48000.0, 96000.0}) {
        for (int factor : {1, 2, 4}) {
            const double rate = host * factor;
            auto e = PlainEngine(rate);
            e->SetPolyphony(24);
            double peak = 0.0;
            bool finite = true;
            for (int block = 0; block < 40; ++block) {
                e->SetAssignMode(static_cast<int>(u(rng) * 5.0));
                e->SetVco1Wave(static_cast<VcoWave>(static_cast<int>(u(rng) * 4.0)));
                e->SetVco2Wave(static_cast<VcoWave>(static_cast<int>(u(rng) * 5.0)));
                e->SetVco2Range(static_cast<int>(u(rng) * 7.0));
                e->SetVco2Fine(u(rng) * 100.0 - 50.0);
                e->SetVcoMix(u(rng));
                e->SetVcoSync(static_cast<VcoSync>(static_cast<int>(u(rng) * 3.0)));
                e->SetCrossModManual(u(rng));
                e->SetCrossModEnv1Amount(u(rng));
                e->SetVcoModLfoAmount(u(rng) * 24.0);
                e->SetVcoModEnv1Amount(u(rng) * 24.0);
                e->SetPwmAmount(u(rng));
                e->SetPulseWidth(u(rng) * 50.0);
                e->SetVcfCutoff(5.0 + u(rng) * 30000.0);
                e->SetVcfResonance(u(rng));
                e->SetVcfEnvAmount(u(rng) * 82.34);
                e->SetVcfEnvPolarity(u(rng) < 0.5 ? Polarity::Nrm : Polarity::Inv);
                e->SetVcfLfoAmount(u(rng) * 4.0);
                e->SetVcfKeyFollow(u(rng));
                e->SetVcaLfoAmount(u(rng));
                e->SetLfoRate(0.02 + u(rng) * 60.0);
                e->SetLfoWave(static_cast<int>(u(rng) * 5.0));
                e->SetPortamentoTime(u(rng) * 500.0);
                e->SetPitchBend(u(rng) * 2.0 - 1.0);
                e->SetModAmount(u(rng));
                e->SetAftertouchSens(u(rng));
                e->SetAftertouchMode(u(rng) < 0.5 ? AftertouchMode::Vco : AftertouchMode::Vcf);
                e->SetUnisonDetune(u(rng));
                e->ForEachEnvelope(0xFu, [&](Envelope& eg) {
                    eg.SetAttackTime(2.0 + u(rng) * 200.0);
                    eg.SetDecayTime(1.0 + u(rng) * 500.0);
                    eg.SetSustainLevel(u(rng));
                    eg.SetReleaseTime(1.0 + u(rng) * 200.0);
                });
                for (int n = 0; n < 3; ++n) {
                    const int key = static_cast<int>(u(rng) * 128.0);
                    if (u(rng) < 0.6)
                        e->NoteOn(key, u(rng));
                    else
                        e->NoteOff(key);
                }
                const int samples = static_cast<int>(rate * 0.005);
                for (int i = 0; i < samples; ++i) {
                    const double y = e->RenderSample(u(rng) * 2.0 - 1.0);
                    finite = finite && std::isfinite(y);
                    peak = std::max(peak, std::abs(y));
                }
            }
            EXPECT_TRUE(finite) << host << " x" << factor;
            EXPECT_LT(peak, 100.0) << host << " x" << factor;
        }
    }
}

TEST(ToneEngine, RenderingNotesAndSettersAllocateNothing) {
    auto e = PlainEngine(96000.0);
    e->SetPolyphony(24);
    e->SetAssignMode(static_cast<int>(AssignMode::Unison2));
    test::AllocationScope scope;
    for (int k = 40; k < 64; ++k)
        e->NoteOn(k, 0.7);
    for (int i = 0; i < 4800; ++i)
        e->RenderSample(0.1);
    e->SetVcfCutoff(500.0);
    e->SetTune(12.0);
    e->SetHoldMode(1);
    e->SetAssignMode(static_cast<int>(AssignMode::Poly2));
    e->AllNotesOff();
    for (int k = 40; k < 64; ++k)
        e->NoteOff(k);
    for (int i = 0; i < 4800; ++i)
        e->RenderSample(0.1);
    e->UpdateNewestVoice();
    EXPECT_EQ(scope.Count(), 0u);
}

} // namespace
} // namespace hlv
