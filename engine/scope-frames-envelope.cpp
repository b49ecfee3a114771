// ScopeFrameBuilder's envelope view: the level contour of the output from the last gate-on (or,
// with none, over the newest window) drawn from the capture's min/max columns.
#include "engine/scope-frames.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace hlv {

namespace {
// The range settings.envSeconds is clamped to before it becomes the window length in samples.
constexpr double kMinEnvSeconds = 0.05;
constexpr double kMaxEnvSeconds = 10.0;

// The first column still trusted against the writer: with 40000 columns published it is 40000 -
// 32704 = 7296; under 32704 published it is 0.
std::int64_t OldestUsableColumn(std::int64_t published) {
    return published < ScopeFrameBuilder::kTrustedColumns ? 0 : published - ScopeFrameBuilder::kTrustedColumns;
}
} // namespace

// Each point takes the min and max of the columns around its centre, so a rising tail and a decay
// keep their extremes; returns the largest magnitude for the header's peak.
float ScopeFrameBuilder::FillEnvelopePoints(int source, std::int64_t startColumn, double lengthSamples,
                                            std::int64_t columns) {
    const double fs = mCapture.SampleRate();
    const double decimation = std::max(1, mCapture.Decimation());
    // Each point spans about one cycle of the played note (10 ms without one), so the contour
    // shows the level, not the waveform; never less than the point's own share of the window.
    double span = 0.01 * fs;
    // The median needs at least two marks, and a period is only used up to 50 ms (notes of 20 Hz
    // or higher).
    if (mCapture.PublishedMarkCount() > 1) {
        const double period = MedianPeriod();
        if (period > 0.0 && period <= 0.05 * fs) span = period;
    }
    const double step = lengthSamples / decimation / kPoints;
    // In columns, and never under the step, so neighbouring points' ranges leave no column unread.
    // E.g. 48 kHz, 2 s, decimation 64: the step is 96000 / 64 / 512 ≈ 2.93 columns, the 10 ms span
    // 7.5 columns.
    span = std::max(span / decimation, step);

    float* mins = mPoints.get();
    float* maxs = mins + kPoints;
    float peak = 0.0f;
    for (int k = 0; k < kPoints; ++k) {
        const double centre = (k + 0.5) * step;
        const std::int64_t centreColumn = startColumn + static_cast<std::int64_t>(std::floor(centre));
        // Clamped so no point reads columns from before the gate-on.
        const std::int64_t first =
            std::max(startColumn + static_cast<std::int64_t>(std::floor(centre - span / 2.0)), startColumn);
        const std::int64_t end = std::min(
            std::max(first + 1, startColumn + static_cast<std::int64_t>(std::ceil(centre + span / 2.0))), columns);
        float lo = 0.0f;
        float hi = 0.0f;
        // A point past the published columns (a recording still filling) stays 0, drawing the
        // unfilled part flat.
        if (centreColumn < columns && first < end) {
            lo = mCapture.ColumnMin(source, first);
            hi = mCapture.ColumnMax(source, first);
            for (std::int64_t c = first + 1; c < end; ++c) {
                lo = std::min(lo, mCapture.ColumnMin(source, c));
                hi = std::max(hi, mCapture.ColumnMax(source, c));
            }
        }
        mins[k] = lo;
        maxs[k] = hi;
        peak = std::max({peak, std::fabs(lo), std::fabs(hi)});
    }
    return peak;
}

bool ScopeFrameBuilder::BuildEnvelopeFrame(const ScopeSettings& settings) {
    EnsureBuffers();
    const double fs = mCapture.SampleRate();
    const std::int64_t n = mCapture.PublishedSampleCount();
    const std::int64_t columns = mCapture.PublishedColumnCount();
    const std::int64_t gates = mCapture.PublishedGateCount();
    const int source = settings.source == ScopeCapture::kPost ? ScopeCapture::kPost : ScopeCapture::kPre;
    const double seconds = std::clamp(settings.envSeconds, kMinEnvSeconds, kMaxEnvSeconds);
    const auto length = static_cast<std::int64_t>(std::llround(seconds * fs));
    const std::int64_t decimation = std::max(1, mCapture.Decimation());

    // The newest gate-on, and the earliest gate-off after it.
    std::int64_t gateOn = -1;
    std::int64_t gateOff = -1;
    const std::int64_t last = std::max<std::int64_t>(gates - kGateLookBack, 0);
    // Newest first: each gate-off met overwrites the last, so the one kept is the oldest after the
    // gate-on where the loop stops.
    for (std::int64_t i = gates - 1; i >= last; --i) {
        const std::int64_t event = mCapture.GateEvent(i);
        // The low two bits hold the kind, the bits above the sample index.
        const std::int64_t kind = event & 3;
        if (kind == ScopeCapture::kGateOff) gateOff = event >> 2;
        if (kind == ScopeCapture::kGateOn) {
            gateOn = event >> 2;
            break;
        }
    }

    ScopeFrameHeader h;
    h.kind = 1;
    h.source = static_cast<std::uint8_t>(source);
    h.points = kPoints;
    h.windowSeconds = static_cast<float>(seconds);
    h.sampleRate = static_cast<float>(fs);
    std::int64_t start = 0;
    const bool hasGate = gateOn >= 0;
    if (!hasGate) {
        h.status = ScopeStatus::kEnvRoll;
        start = std::max<std::int64_t>(0, n - length);
        gateOff = -1;
        // With no gate-on cached, the next complete recording is sent at least once.
        mEnvCache.valid = false;
    } else {
        // Complete once all `length` samples after the gate-on are published.
        const bool complete = gateOn + length <= n;
        if (complete && mEnvCache.valid && mEnvCache.start == gateOn && mEnvCache.envSeconds == seconds &&
            mEnvCache.source == source && mEnvCache.gateOff == gateOff) {
            return false; // this recording was already sent whole
        }
        h.status = complete ? ScopeStatus::kEnvComplete : ScopeStatus::kEnvFilling;
        start = gateOn;
    }
    const std::int64_t stop = std::min(n, start + length);
    // E.g. length 96000, gate-on 1000, 49000 samples published: stop 49000, progress 0.5.
    h.progress = length < 1 ? 1.0f
                            : static_cast<float>(std::clamp(static_cast<double>(stop - start) / static_cast<double>(length), 0.0, 1.0));
    // With the same numbers and a gate-off at 25000: (25000 - 1000) / 96000 = 0.25; a gate-off
    // outside the window gives -1.
    h.releaseAt = (gateOff >= start && gateOff <= stop && length > 0)
                      ? static_cast<float>(static_cast<double>(gateOff - start) / static_cast<double>(length))
                      : -1.0f;

    const std::int64_t startColumn = start / decimation;
    // In the rolling view the status stays kEnvRoll; only a gate-on's recording counts as expired.
    if (startColumn < OldestUsableColumn(columns)) {
        if (hasGate) {
            h.status = ScopeStatus::kEnvExpired;
            h.progress = 0.0f;
            h.releaseAt = -1.0f;
        }
        ClearPoints();
        h.peak = 0.0f;
        mEnvCache.valid = false;
    } else {
        h.peak = FillEnvelopePoints(source, startColumn, static_cast<double>(length), columns);
        // Columns overwritten while we read them: try again next tick.
        mCapture.OrderAfterCopy();
        // Checked again with the count published after the read: the writer may have overwritten
        // the first column meanwhile.
        if (startColumn < OldestUsableColumn(mCapture.PublishedColumnCount())) return false;
        // Only a complete recording is cached, so a filling one is sent again each tick as it
        // grows.
        if (h.status == ScopeStatus::kEnvComplete) {
            mEnvCache = {true, start, seconds, source, gateOff};
        } else {
            mEnvCache.valid = false;
        }
    }
    mHeader = h;
    WritePacket();
    return true;
}

} // namespace hlv
