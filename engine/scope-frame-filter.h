// ScopeFrameFilter: which oscilloscope frames the page needs. Every frame the page takes costs it a
// decode and, when it draws, the web view a whole rendering pass, yet in silence, with the audio
// stopped or a recording gone every frame draws the picture before it. A frame drawn as the last
// one sent changes nothing once the page's history of frames (kPageHistory, the faded traces of a
// locked view) holds only that picture, so from then on it is not sent. A frame of the same
// recording as the last one (no audio since) counts as the same picture even where the locked
// view's eased period still settles by a fraction of a sample.
// A locked view starts every frame on the same point of the voice's cycle, so a held note draws
// the same picture frame after frame but for the oscillators' drift: there a frame counts as the
// same picture while no point leaves the band the last new trace drew around it (the span of that
// point and its neighbours, widened by kTolerance of the trace's scale) and the peak that scales
// the trace moves by no more than kTolerance; such a frame still goes, without repeats, when the
// read-out (note, cents, hertz, decibels, as the page rounds them) reads otherwise than the last
// one sent. A held note thus goes as its drift moves the read-out or adds up to a visible step,
// a filter sweep, vibrato or a release with each step. The triggered and free-running
// views (an effect's input, noise, a note before its pitch is known) follow sound whose frames
// seldom look alike, and count a frame as the same picture only bit for bit.
#pragma once

#include "engine/scope-frames.h"

#include <array>
#include <cstdint>
#include <memory>

namespace hlv {

class ScopeFrameFilter {
public:
    static constexpr int kPageHistory = 4; // frames the page keeps and draws
    // At or under this peak the page draws a flat trace and reads "-∞ dB": two such frames look
    // alike whatever their points (a reverb's tail a hundred decibels down).
    static constexpr float kSilentPeak = 1e-6f;
    // How far a locked trace's point may move, as a share of the trace's scale: half a pixel on
    // the editor's screen at its usual size (the peak 47 pixels from the middle), a device pixel
    // on a screen twice as dense.
    static constexpr float kTolerance = 0.01f;
    // The page's automatic scale magnifies no peak below this one.
    static constexpr float kScaleFloor = 0.01f;

    // Whether a frame (`header`, its minima then maxima, and the capture's sample count it was
    // built at) shows the page anything; when it does, it counts as sent.
    bool Wanted(const ScopeFrameHeader& header, const float* points, std::int64_t samples);
    // The page holds no frames of these settings (a new page, canvas or settings, HOLD let go).
    void Forget() { mRepeats = 0; }

private:
    bool SamePicture(const ScopeFrameHeader& header, const float* points, std::int64_t samples) const;
    bool LockedTraceAlike(const ScopeFrameHeader& header, const float* points) const;

    using Points = std::array<float, 2 * ScopeFrameBuilder::kPoints>;
    ScopeFrameHeader mLast;    // the last new picture
    ScopeFrameHeader mReadout; // the last frame sent of a locked picture that reads anew
    std::int64_t mLastSamples = -1;
    std::unique_ptr<Points> mLastPoints; // allocated with the first frame
    int mRepeats = 0;                    // frames sent since the picture last changed; 0: none held
};

} // namespace hlv
