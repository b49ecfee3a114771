// ScopeFrameFilter: which oscilloscope frames the page needs. Every frame the page draws costs the
// web view a whole rendering pass (milliseconds of the web process and of the application, however
// little the frame changes), so a frame goes only when its picture differs from the last one sent:
// a point leaves the band the last trace drew around it (the span of that point and its
// neighbours, widened by kTolerance of the trace's scale), the peak that scales the trace moves by
// more than kTolerance, or the header changes what the page draws or reads out (status, view, the
// read-out's note, cents, hertz, length or decibels). The page fades the frames it drew before the
// newest out by itself.
// A held note whose waveform only drifts (the oscillators' analogue drift) thus goes a few times
// a second, by steps of about kTolerance, and a steady one not at all. Frames at or under -120 dB
// look alike whatever their points, and a frame of the same recording as the last one (no audio
// since) shows the same picture even while the locked view's eased period still settles.
#pragma once

#include "engine/scope-frames.h"

#include <array>
#include <cstdint>
#include <memory>

namespace hlv {

class ScopeFrameFilter {
public:
    // At or under this peak the page draws a flat trace and reads "-∞ dB": two such frames look
    // alike whatever their points (a reverb's tail a hundred decibels down).
    static constexpr float kSilentPeak = 1e-6f;
    // How far a point may move, as a share of the trace's scale: half a pixel on the editor's
    // screen at its usual size (the peak 47 pixels from the middle), a device pixel on a screen
    // twice as tall.
    static constexpr float kTolerance = 0.01f;
    // The page's automatic scale magnifies no peak below this one.
    static constexpr float kScaleFloor = 0.01f;

    // Whether a frame (`header`, its minima then maxima, and the capture's sample count it was
    // built at) shows the page anything new; when it does, it counts as sent.
    bool Wanted(const ScopeFrameHeader& header, const float* points, std::int64_t samples);
    // The page may not hold the last frame sent (a new page or canvas, new settings, HOLD let go):
    // the next frame goes whatever it shows.
    void Forget() { mHaveLast = false; }

private:
    bool SamePicture(const ScopeFrameHeader& header, const float* points, std::int64_t samples) const;

    using Points = std::array<float, 2 * ScopeFrameBuilder::kPoints>;
    ScopeFrameHeader mLast;
    std::int64_t mLastSamples = -1;
    std::unique_ptr<Points> mLastPoints; // allocated with the first frame
    bool mHaveLast = false;
};

} // namespace hlv
