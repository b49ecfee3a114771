// ScopeFrameFilter: a frame goes while it changes the page's picture, and a repeated picture
// only until the page's history of frames holds nothing else; silent frames (at or under -120
// dB) look alike whatever their points; a locked frame that stays within a fraction of a pixel of
// the last new trace and reads the same counts as a repeat.
#include "engine/scope-frame-filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace hlv {
namespace {

struct Frame {
    ScopeFrameHeader header;
    std::vector<float> points = std::vector<float>(2 * ScopeFrameBuilder::kPoints, 0.0f);
};

Frame Sounding() {
    Frame f;
    f.header.status = ScopeStatus::kEdge;
    f.header.points = ScopeFrameBuilder::kPoints;
    f.header.cycles = 2;
    f.header.windowSeconds = 0.02f;
    f.header.progress = 1.0f;
    f.header.sampleRate = 48000.0f;
    for (std::size_t k = 0; k < f.points.size(); ++k) f.points[k] = 0.5f * std::sin(0.05f * static_cast<float>(k));
    f.header.peak = 0.5f;
    return f;
}

Frame Silent(float level = 0.0f) {
    Frame f = Sounding();
    f.header.status = ScopeStatus::kFree;
    for (std::size_t k = 0; k < f.points.size(); ++k) f.points[k] = (k % 2 == 0 ? level : -level);
    f.header.peak = level;
    return f;
}

// The capture's sample count: 20 ms more audio for every frame unless the audio stopped.
std::int64_t gSamples = 0;
bool Wanted(ScopeFrameFilter& filter, const Frame& frame, bool newAudio = true) {
    if (newAudio) gSamples += 960;
    return filter.Wanted(frame.header, frame.points.data(), gSamples);
}

// How many of `count` sendings of `frame` go.
int Sent(ScopeFrameFilter& filter, const Frame& frame, int count, bool newAudio = true) {
    int sent = 0;
    for (int i = 0; i < count; ++i) sent += Wanted(filter, frame, newAudio) ? 1 : 0;
    return sent;
}

TEST(ScopeFrameFilter, ARepeatedPictureGoesUntilThePagesHistoryHoldsOnlyIt) {
    ScopeFrameFilter filter;
    EXPECT_EQ(Sent(filter, Sounding(), 10), ScopeFrameFilter::kPageHistory);
    EXPECT_EQ(Sent(filter, Silent(), 10), ScopeFrameFilter::kPageHistory);
    // Forgotten (new settings, a new canvas): the same picture goes again.
    filter.Forget();
    EXPECT_EQ(Sent(filter, Silent(), 10), ScopeFrameFilter::kPageHistory);
}

TEST(ScopeFrameFilter, AFrameThatChangesThePictureGoes) {
    struct Case {
        const char* what;
        void (*change)(Frame&);
        bool differs;       // after a sounding frame
        bool differsSilent; // after a silent one
    };
    const Case cases[] = {
        {"one point a step higher", [](Frame& f) { f.points[700] = std::nextafter(f.points[700], 1.0f); }, true, false},
        {"the peak alone", [](Frame& f) { f.header.peak = 0.49f; }, true, true},
        {"the status", [](Frame& f) { f.header.status = ScopeStatus::kLocked; }, true, true},
        {"the frequency", [](Frame& f) { f.header.frequency = 220.0f; }, true, true},
        {"the window", [](Frame& f) { f.header.windowSeconds = 0.04f; }, true, true},
        {"the cycles", [](Frame& f) { f.header.cycles = 4; }, true, true},
        {"the source", [](Frame& f) { f.header.source = 1; }, true, true},
        {"the kind", [](Frame& f) { f.header.kind = 1; }, true, true},
        {"the progress", [](Frame& f) { f.header.progress = 0.5f; }, true, true},
        {"the release mark", [](Frame& f) { f.header.releaseAt = 0.25f; }, true, true},
        {"the sample rate", [](Frame& f) { f.header.sampleRate = 44100.0f; }, true, true},
        {"nothing", [](Frame&) {}, false, false},
    };
    for (const bool silent : {false, true}) {
        const Frame base = silent ? Silent() : Sounding();
        for (const Case& c : cases) {
            ScopeFrameFilter filter;
            ASSERT_EQ(Sent(filter, base, 10), ScopeFrameFilter::kPageHistory);
            Frame changed = base;
            c.change(changed);
            EXPECT_EQ(Wanted(filter, changed), silent ? c.differsSilent : c.differs)
                << c.what << (silent ? " after silence" : "");
        }
    }
}

TEST(ScopeFrameFilter, WithoutNewAudioOnlyTheViewsStateMakesANewPicture) {
    // The host stopped calling for audio: the locked view still eases its period, so window,
    // frequency and points move by a fraction of a sample from frame to frame.
    ScopeFrameFilter filter;
    Frame locked = Sounding();
    locked.header.status = ScopeStatus::kLocked;
    ASSERT_TRUE(Wanted(filter, locked));
    for (int i = 0; i < 10; ++i) {
        locked.header.windowSeconds *= 1.0001f;
        locked.header.frequency += 0.01f;
        locked.points[3] += 1e-5f;
        EXPECT_EQ(Wanted(filter, locked, false), i + 1 < ScopeFrameFilter::kPageHistory) << i;
    }
    // A new view of the same recording (HOLD's end, new settings) comes with its own header.
    locked.header.cycles = 8;
    EXPECT_TRUE(Wanted(filter, locked, false));
}

TEST(ScopeFrameFilter, FramesAtOrUnderMinus120DbLookAlike) {
    ScopeFrameFilter filter;
    ASSERT_EQ(Sent(filter, Silent(0.0f), 10), ScopeFrameFilter::kPageHistory);
    // A tail fading under -120 dB draws the flat line at "-∞ dB" the page already shows.
    EXPECT_EQ(Sent(filter, Silent(ScopeFrameFilter::kSilentPeak), 3), 0);
    EXPECT_EQ(Sent(filter, Silent(3e-7f), 3), 0);
    // Above it the level reads in decibels: a new picture.
    EXPECT_EQ(Sent(filter, Silent(2e-6f), 10), ScopeFrameFilter::kPageHistory);
    EXPECT_EQ(Sent(filter, Silent(0.0f), 10), ScopeFrameFilter::kPageHistory);
}

// A locked frame of a held note: two cycles of a band-limited saw of `level`, whose upper partials
// fall by `brightness` each (a low-pass filter), its falling edges a quarter of a cycle in and
// `phase` radians later.
struct Tone {
    float level = 0.5f;
    float brightness = 0.5f;
    float phase = 0.0f;
    float frequency = 220.0f;
};

Frame Locked(const Tone& t) {
    Frame f = Sounding();
    f.header.status = ScopeStatus::kLocked;
    f.header.frequency = t.frequency;
    f.header.windowSeconds = 2.0f / t.frequency;
    constexpr int n = ScopeFrameBuilder::kPoints;
    float peak = 0.0f;
    for (int k = 0; k < n; ++k) {
        const float x = 2.0f * std::numbers::pi_v<float> * 2.0f * static_cast<float>(k - n / 8) / n + t.phase;
        float v = 0.0f;
        float gain = 1.0f;
        for (int h = 1; h <= 12; ++h, gain *= t.brightness) v += gain * std::sin(static_cast<float>(h) * x) / static_cast<float>(h);
        v *= t.level;
        f.points[static_cast<std::size_t>(k)] = v;
        f.points[static_cast<std::size_t>(n + k)] = v;
        peak = std::max(peak, std::fabs(v));
    }
    f.header.peak = peak;
    return f;
}

TEST(ScopeFrameFilter, ALockedFrameGoesWhenItsTraceOrReadoutChangesVisibly) {
    struct Case {
        const char* what;
        void (*change)(Frame&);
        bool differs;
    };
    const Case cases[] = {
        {"nothing", [](Frame&) {}, false},
        {"one point by a fifth of the tolerance", [](Frame& f) { f.points[192] += 0.2f * ScopeFrameFilter::kTolerance * f.header.peak; }, false},
        // Half way down a ramp the trace moves by one and a half tolerances from point to point.
        {"one point by four times the tolerance", [](Frame& f) { f.points[192] += 4.0f * ScopeFrameFilter::kTolerance * f.header.peak; }, true},
        {"one minimum by four times the tolerance", [](Frame& f) { f.points[512 + 192] -= 4.0f * ScopeFrameFilter::kTolerance * f.header.peak; }, true},
        {"a point that is not a number", [](Frame& f) { f.points[5] = std::nanf(""); }, true},
        {"the whole trace a third of a point later", [](Frame& f) { f = Locked({.phase = -2.0f * std::numbers::pi_v<float> * 2.0f / 1536.0f}); }, false},
        {"the whole trace two points later", [](Frame& f) { f = Locked({.phase = -2.0f * std::numbers::pi_v<float> * 2.0f / 256.0f}); }, true},
        {"the level by a fifth of a percent", [](Frame& f) { f = Locked({.level = 0.501f}); }, false},
        {"the level by 3 %", [](Frame& f) { f = Locked({.level = 0.515f}); }, true},
        {"the brightness (a filter's cutoff)", [](Frame& f) { f = Locked({.brightness = 0.55f}); }, true},
        {"the frequency within the read-out's last digit", [](Frame& f) { f.header.frequency = 220.02f; }, false},
        {"the frequency by a tenth of a hertz", [](Frame& f) { f.header.frequency = 220.1f; }, true},
        {"the frequency by a cent", [](Frame& f) { f.header.frequency = 220.0f * std::exp2(1.0f / 1200.0f); }, true},
        {"the window alone (not read out while locked)", [](Frame& f) { f.header.windowSeconds *= 1.0001f; }, false},
        {"the status", [](Frame& f) { f.header.status = ScopeStatus::kEdge; }, true},
        {"the cycles", [](Frame& f) { f.header.cycles = 4; }, true},
        {"to silence", [](Frame& f) { f = Locked({.level = 0.0f}); }, true},
    };
    const Frame base = Locked({});
    for (const Case& c : cases) {
        ScopeFrameFilter filter;
        ASSERT_EQ(Sent(filter, base, 10), ScopeFrameFilter::kPageHistory);
        Frame changed = base;
        c.change(changed);
        EXPECT_EQ(Wanted(filter, changed), c.differs) << c.what;
    }
}

TEST(ScopeFrameFilter, AHeldNoteGoesAsItsDriftAddsUpAndAMovingSoundWithEachStep) {
    // A second of frames (25, one per page frame) of a locked note as the sound moves.
    struct Case {
        const char* what;
        Tone (*at)(int frame); // the sound at each frame
        int most;              // frames that may go
        int least;             // frames that must go
    };
    const Case cases[] = {
        // The oscillators' drift: a fiftieth of a cent, a thousandth of a decibel and a
        // two-hundredth of a point per frame: nothing that shows for a second but the first
        // picture and its repeats.
        {"a held note drifting", [](int i) { return Tone{.level = 0.5f * (1.0f + 1e-4f * i), .phase = 1e-4f * i, .frequency = 219.98f + 0.0025f * i}; },
         ScopeFrameFilter::kPageHistory, ScopeFrameFilter::kPageHistory},
        {"a steady note", [](int) { return Tone{}; }, ScopeFrameFilter::kPageHistory, ScopeFrameFilter::kPageHistory},
        {"a filter sweep", [](int i) { return Tone{.brightness = 0.2f + 0.03f * i}; }, 25, 25},
        {"a release", [](int i) { return Tone{.level = i == 24 ? 0.0f : 0.5f * std::pow(0.8f, static_cast<float>(i))}; }, 25, 25},
        {"vibrato", [](int i) { return Tone{.frequency = 220.0f * std::exp2(0.1f / 12.0f * std::sin(0.4f * std::numbers::pi_v<float> * i))}; }, 25, 24},
        {"a tremolo", [](int i) { return Tone{.level = 0.5f * (1.0f + 0.2f * std::sin(0.4f * std::numbers::pi_v<float> * i))}; }, 25, 24},
    };
    for (const Case& c : cases) {
        ScopeFrameFilter filter;
        int sent = 0;
        bool lastWent = false;
        for (int i = 0; i < 25; ++i) {
            lastWent = Wanted(filter, Locked(c.at(i)));
            sent += lastWent ? 1 : 0;
        }
        EXPECT_LE(sent, c.most) << c.what;
        EXPECT_GE(sent, c.least) << c.what;
        if (c.least == 25) EXPECT_TRUE(lastWent) << c.what;
    }
    // Ten seconds of drift (2.5 % of the level, a point's width) add up to a visible change now and
    // then: each goes, with its repeats, and far from every frame.
    ScopeFrameFilter filter;
    int sent = 0;
    for (int i = 0; i < 250; ++i) sent += Wanted(filter, Locked({.level = 0.5f * (1.0f + 1e-4f * i), .phase = 1e-4f * i})) ? 1 : 0;
    EXPECT_GT(sent, ScopeFrameFilter::kPageHistory);
    EXPECT_LE(sent, 250 / 5);
}

} // namespace
} // namespace hlv
