// ScopeFrameFilter: a frame goes while it changes the page's picture, and a repeated picture
// only until the page's history of frames holds nothing else; silent frames (at or under -120
// dB) look alike whatever their points.
#include "engine/scope-frame-filter.h"

#include <gtest/gtest.h>

#include <cmath>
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

} // namespace
} // namespace hlv
