// ScopeFrameFilter: which oscilloscope frames the page needs. Each frame costs the page a decode
// and the web view a drawing pass, yet in silence, with the audio stopped or a recording gone
// every frame draws the picture before it. A frame drawn as the last one sent changes nothing
// once the page's history of frames (kPageHistory, the faded traces of a locked view) holds only
// that picture, so from then on it is not sent. A frame of the same recording as the last one
// (no audio since) counts as the same picture even where the locked view's eased period still
// settles by a fraction of a sample.
#pragma once

#include "engine/scope-frames.h"

#include <array>
#include <memory>

namespace hlv {

class ScopeFrameFilter {
public:
    static constexpr int kPageHistory = 4; // frames the page keeps and draws
    // At or under this peak the page draws a flat trace and reads "-∞ dB": two such frames look
    // alike whatever their points (a reverb's tail a hundred decibels down).
    static constexpr float kSilentPeak = 1e-6f;

    // Whether a frame (`header`, its minima then maxima, and the capture's sample count it was
    // built at) shows the page anything; when it does, it counts as sent.
    bool Wanted(const ScopeFrameHeader& header, const float* points, std::int64_t samples);
    // The page holds no frames of these settings (a new page, canvas or settings, HOLD let go).
    void Forget() { mRepeats = 0; }

private:
    bool SamePicture(const ScopeFrameHeader& header, const float* points, std::int64_t samples) const;

    using Points = std::array<float, 2 * ScopeFrameBuilder::kPoints>;
    ScopeFrameHeader mLast;
    std::int64_t mLastSamples = -1;
    std::unique_ptr<Points> mLastPoints; // allocated with the first frame
    int mRepeats = 0;                    // frames sent since the picture last changed; 0: none held
};

} // namespace hlv
