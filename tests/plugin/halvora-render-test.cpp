// The instrument rendered through the headless host: pitch at every rate and oversampling
// factor, release to silence, key modes, Separate vs Mix, the transition mute, the DC blocker,
// the floating-point mode, note timing inside a block, and no allocation while rendering.
#include "plugin/halvora.h"
#include "params/tone-params.h"
#include "tests/plugin/render-test-support.h"
#include "tests/support/alloc-counter.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <cmath>
#include <memory>
#include <vector>

namespace hlv {
namespace {

using test::Cc;
using test::NoteOff;
using test::NoteOn;

TEST(HalvoraRender, HeldNoteSoundsAtItsPitchAndEndsAfterRelease) {
    for (double rate : {44100.0, 48000.0, 96000.0}) {
        for (int factor : {1, 2, 4}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz x" << factor);
            test::RenderFixture f;
            f.SetOversampling(factor);
            f.Prepare(rate);
            EXPECT_EQ(f.Plugin().Oversampling(), factor);
            const int n = static_cast<int>(rate);
            f.Render(n / 4, {NoteOn(69)});
            const auto held = f.Render(n / 2);
            EXPECT_NEAR(test::CentsBetween(test::PeakFrequency(held, rate, 420.0, 460.0), 440.0), 0.0, 1.0);
            EXPECT_GT(test::Rms(held), 0.01);
            f.Render(2 * n, {NoteOff(69)});
            const auto after = f.Render(n / 4);
            EXPECT_LT(test::Rms(after), 1e-5);
        }
    }
}

TEST(HalvoraRender, OversamplingChangeTakesEffectAtTheNextBlock) {
    test::RenderFixture f;
    f.Prepare(48000.0);
    f.Render(12000, {NoteOn(69)});
    f.SetOversampling(4);
    EXPECT_EQ(f.Plugin().Oversampling(), 1) << "nothing changes before the block starts";
    f.Host().Process(256);
    EXPECT_EQ(f.Plugin().Oversampling(), 4);
    EXPECT_DOUBLE_EQ(f.Plugin().UpperTone().SampleRate(), 192000.0);
    // The re-prepared engines may drop the note; a new one sounds at its pitch at 4x.
    f.Render(12000, {NoteOn(69)});
    const auto held = f.Render(24000);
    EXPECT_NEAR(test::CentsBetween(test::PeakFrequency(held, 48000.0, 420.0, 460.0), 440.0), 0.0, 1.0);
    for (double v : held) ASSERT_TRUE(std::isfinite(v));
}

// The largest step between neighbouring samples, `before` being the sample ahead of x[0].
double LargestSampleStep(const std::vector<double>& x, double before) {
    double step = 0.0;
    for (double v : x) {
        step = std::fmax(step, std::fabs(v - before));
        before = v;
    }
    return step;
}

// Re-preparing the engines for a new oversampling factor cuts every sounding voice. The
// transition mute takes the level down first and brings it back after, so the change is
// silent: around it no sample steps noticeably further than the chord's own steady waveform does.
TEST(HalvoraRender, OversamplingChangeUnderAChordIsSilent) {
    const struct {
        const char* name;
        int wave; // VCO1 and VCO2: 0 triangle, 1 sawtooth
        int from, to;
    } cases[] = {
        {"saw chord 1x to 4x", 1, 1, 4},
        {"saw chord 4x to 2x", 1, 4, 2},
        {"triangle chord 1x to 2x", 0, 1, 2},
        {"triangle chord 2x to 4x", 0, 2, 4},
    };
    for (const auto& c : cases) {
        test::RenderFixture f;
        f.SetChoice(ToneParamIndex(kUpperToneBase, ToneParamOffset::VCO1Wave), c.wave, 4);
        f.SetChoice(ToneParamIndex(kUpperToneBase, ToneParamOffset::VCO2Wave), c.wave, 4);
        f.SetOversampling(c.from);
        f.Prepare(48000.0, 256);
        f.Render(24000, {NoteOn(48), NoteOn(55), NoteOn(60), NoteOn(64)});
        const std::vector<double> steady = f.Render(4800);
        const double steadyStep = LargestSampleStep(steady, steady.front());
        ASSERT_GT(test::Rms(steady), 0.01) << c.name;

        f.SetOversampling(c.to);
        const std::vector<double> change = f.Render(4800);
        EXPECT_EQ(f.Plugin().Oversampling(), c.to) << c.name;
        const double changeStep = LargestSampleStep(change, steady.back());
        // A cut voice stepped 4 times as far as the steady waveform; a saw's own wrap step
        // varies a little with its phase against the sample grid.
        EXPECT_LE(changeStep, 1.25 * steadyStep) << c.name << ": steady " << steadyStep;
        // The voices were cut in the silence: what comes back is the silence they left.
        EXPECT_LT(test::Rms(change, 2400), 1e-3) << c.name;
    }
}

struct KeyRouteCase {
    const char* name;
    int keyMode;  // 0 Whole, 1 Split-2, 2 Split-1, 3 Dual
    int channel;  // 0 = MIDI channel 1
    int key;
    bool upper;   // left in Separate
    bool lower;   // right
};

TEST(HalvoraRender, KeyModesRouteNotesToTheirEngines) {
    const KeyRouteCase cases[] = {
        {"Whole ch1", 0, 0, 60, true, false},      {"Whole ch2", 0, 1, 60, true, false},
        {"Split-2 ch1", 1, 0, 60, true, false},    {"Split-2 ch2", 1, 1, 60, false, true},
        {"Split-1 above", 2, 0, 72, true, false},  {"Split-1 at split", 2, 0, 60, true, false},
        {"Split-1 below", 2, 0, 48, false, true},  {"Dual", 3, 0, 60, true, true},
    };
    for (const KeyRouteCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::RenderFixture f;
        f.SetKeyMode(c.keyMode);
        f.SetSeparate(true);
        f.Prepare(48000.0);
        f.Render(9600, {NoteOn(c.key, 0, c.channel)});
        const double left = test::Rms(f.Rendered(0), 4800);
        const double right = test::Rms(f.Rendered(1), 4800);
        EXPECT_EQ(left > 1e-3, c.upper) << left;
        EXPECT_EQ(right > 1e-3, c.lower) << right;
        // The note-off follows the note-on's engine: both sides end.
        f.Render(96000, {NoteOff(c.key, 0, c.channel)});
        EXPECT_LT(test::Rms(f.Render(4800, {}, 0)), 1e-5);
        EXPECT_LT(test::Rms(f.Rendered(1)), 1e-5);
    }
}

// In Separate each engine keeps its own side at full level whatever the Balance; in Mix both
// sides carry the same balanced sum.
TEST(HalvoraRender, SeparatePutsUpperLeftAndLowerRightWhateverTheBalance) {
    auto render = [](bool separate, double balance) {
        auto f = std::make_unique<test::RenderFixture>();
        f->SetKeyMode(3);
        f->SetSeparate(separate);
        f->Plugin().SetParamNormalized(Index(ParamId::Balance), balance);
        f->Prepare(48000.0);
        f->Render(24000, {NoteOn(60)});
        return std::make_pair(f->Rendered(0), f->Rendered(1));
    };
    const auto [sepLeft0, sepRight0] = render(true, 0.0);
    const auto [sepLeft5, sepRight5] = render(true, 0.5);
    EXPECT_GT(test::Rms(sepLeft0), 0.01);
    EXPECT_NEAR(test::Rms(sepLeft0), test::Rms(sepLeft5), 1e-9);
    EXPECT_NEAR(test::Rms(sepRight0), test::Rms(sepRight5), 1e-9);

    const auto [mixLeft, mixRight] = render(false, 0.0);
    EXPECT_EQ(mixLeft, mixRight);
    // Balance 0 leaves only the Lower engine: what Separate put on the right.
    EXPECT_NEAR(test::Rms(mixLeft), test::Rms(sepRight0), 1e-9);
}

struct DipCase {
    double rate;
    double seconds;
    int length; // samples
};

// Two identical instances, one dipped: a quarter fades out, the middle is silent (up to the DC
// blocker's settling), the last quarter fades back in, then both match again.
TEST(HalvoraRender, TransitionMuteFadesOutHoldsSilenceAndFadesIn) {
    for (const DipCase c : {DipCase{44100.0, 0.010, 441}, DipCase{48000.0, 0.040, 1920}, DipCase{48000.0, 0.020, 960}}) {
        SCOPED_TRACE(testing::Message() << c.rate << " " << c.seconds);
        test::RenderFixture ref;
        test::RenderFixture dip;
        for (auto* f : {&ref, &dip}) {
            f->Prepare(c.rate, 64);
            f->Render(9600, {NoteOn(57), NoteOn(64)});
        }
        dip.Plugin().RequestOutputDip(c.seconds);
        EXPECT_EQ(dip.Plugin().Dip().Remaining(), c.length);
        const auto a = ref.Render(c.length + 2000);
        const auto b = dip.Render(c.length + 2000);
        const int fade = c.length / 4;
        const double level = test::Rms(a, 0, static_cast<std::size_t>(c.length));
        // The middle carries no tone: only the DC blocker's slowly decaying memory is left.
        double step = 0.0;
        for (int i = fade + 1; i < c.length - fade; ++i) {
            step = std::fmax(step, std::fabs(b[static_cast<std::size_t>(i)] - b[static_cast<std::size_t>(i - 1)]));
        }
        EXPECT_LT(step, 0.002 * level) << "silent middle";
        EXPECT_LT(test::Rms(b, fade, c.length - fade), 0.05 * level) << "silent middle";
        EXPECT_LT(test::Rms(b, fade / 2, fade), test::Rms(b, 0, fade / 2)) << "fading out";
        EXPECT_GT(test::Rms(b, c.length - fade / 2, c.length), test::Rms(b, c.length - fade, c.length - fade / 2))
            << "fading in";
        for (std::size_t i = static_cast<std::size_t>(c.length) + 1500; i < a.size(); ++i) {
            ASSERT_NEAR(b[i], a[i], 0.02 * level) << i;
        }
        EXPECT_EQ(dip.Plugin().Dip().Remaining(), 0);
    }
}

TEST(HalvoraRender, DipRequestsNeverShortenARunningDipAndNeedARate) {
    test::RenderFixture unprepared;
    unprepared.Plugin().RequestOutputDip(0.040); // no sample rate yet: below one sample
    EXPECT_EQ(unprepared.Plugin().Dip().Remaining(), 0);

    test::RenderFixture f;
    f.Prepare(48000.0);
    f.Plugin().RequestOutputDip(0.040);
    f.Host().Process(256);
    f.Host().Process(164); // 420 samples in: 1500 left
    EXPECT_EQ(f.Plugin().Dip().Remaining(), 1500);
    f.Plugin().RequestOutputDip(0.020); // 960 < 1500
    EXPECT_EQ(f.Plugin().Dip().Remaining(), 1500);
    f.Plugin().RequestOutputDip(std::nan(""));
    EXPECT_EQ(f.Plugin().Dip().Remaining(), 1500);
}

// A narrow pulse wave carries a large DC offset; the 18 Hz blocker takes it out.
TEST(HalvoraRender, DcBlockerRemovesTheOffsetOfANarrowPulse) {
    test::RenderFixture f;
    f.SetChoice(ToneParamIndex(kUpperToneBase, ToneParamOffset::VCO1Wave), 2, 4); // Pulse
    f.Plugin().SetParamNormalized(ToneParamIndex(kUpperToneBase, ToneParamOffset::VCOMix), 0.0);
    f.Plugin().SetParamNormalized(ToneParamIndex(kUpperToneBase, ToneParamOffset::PulseWidth), 0.1);
    f.Prepare(48000.0);
    f.Render(48000, {NoteOn(57)});
    const auto x = f.Render(48000);
    EXPECT_LT(std::fabs(test::Mean(x)), 0.01 * test::Rms(x));
}

TEST(HalvoraRender, NotesStartAtTheirSampleInsideTheBlock) {
    for (int factor : {1, 2, 4}) {
        SCOPED_TRACE(factor);
        test::RenderFixture f;
        f.SetOversampling(factor);
        f.Prepare(48000.0, 512);
        // Two notes at offsets 300 and 100: the queue sorts them; nothing sounds before 100.
        f.Host().Process(512, {NoteOn(64, 300), NoteOn(60, 100)});
        const auto& out = f.Host().Output(0);
        for (int i = 0; i < 100; ++i) ASSERT_EQ(out[static_cast<std::size_t>(i)], 0.0) << i;
        double after = 0.0;
        for (int i = 100; i < 512; ++i) after = std::fmax(after, std::fabs(out[static_cast<std::size_t>(i)]));
        EXPECT_GT(after, 1e-4);
    }
}

TEST(HalvoraRender, RestoresTheCallersFloatingPointModeAfterEachBlock) {
    test::RenderFixture f;
    f.Prepare(48000.0);
    const unsigned saved = _mm_getcsr();
    for (unsigned mode : {0x1F80u, 0x1F80u | 0x8040u, 0x1F80u | 0x0040u}) {
        _mm_setcsr(mode);
        f.Host().Process(256, {NoteOn(60)});
        const unsigned after = _mm_getcsr();
        _mm_setcsr(saved);
        EXPECT_EQ(after & ~0x3Fu, mode & ~0x3Fu) << std::hex << mode; // exception flags aside
    }
}

TEST(HalvoraRender, AnEmptyBlockKeepsThePeaksAndMovesQueuedNotesOn) {
    test::RenderFixture f;
    f.Prepare(48000.0, 256);
    f.Host().Process(256, {NoteOn(60)});
    const float peak = f.Plugin().MeterLevel(0);
    EXPECT_GT(peak, 0.0f);
    f.Host().Process(0, {NoteOn(67, 40)});
    EXPECT_EQ(f.Plugin().MeterLevel(0), peak);
}

TEST(HalvoraRender, NeverAllocatesWhileRenderingOrTakingMidi) {
    for (int factor : {1, 2, 4}) {
        test::RenderFixture f;
        f.SetOversampling(factor);
        f.SetKeyMode(3);
        f.Plugin().SetScopeActive(true);
        f.Prepare(48000.0, 256);
        std::vector<kit::MidiMsg> chord, release, controllers;
        for (int k = 0; k < 24; ++k) chord.push_back(NoteOn(40 + k, k * 7));
        for (int k = 0; k < 24; ++k) release.push_back(NoteOff(40 + k, k * 5));
        controllers = {Cc(1, 64), Cc(7, 90), Cc(31, 16), Cc(64, 127), Cc(64, 0), Cc(123, 0),
                       {0, 0xE0, 0, 80}, {0, 0xD0, 50, 0}};
        // The host's own recorders grow first, outside the counted part.
        for (int i = 0; i < 12; ++i) {
            f.Host().Process(256, chord);
            f.Host().Process(256, release);
            f.Host().Process(256, controllers);
        }
        f.Host().ClearReports();
        test::AllocationScope alloc;
        for (int i = 0; i < 8; ++i) {
            f.Host().Process(256, chord);
            f.Host().Process(256);
            f.Host().Process(256, controllers);
            f.Host().Process(256, release);
        }
        EXPECT_EQ(alloc.Count(), 0u) << factor;
    }
}

} // namespace
} // namespace hlv
