// The frame builder against a live writer: an audio thread captures 10 s of a ramp at 48 kHz in
// 64-sample blocks while the UI side builds frames and copies windows as fast as it can. Every
// copy that reports success must hold consecutive samples: a slot overwritten during the copy
// has to make it fail. Runs under ThreadSanitizer too.
#include "engine/scope-frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

namespace hlv {
namespace {

constexpr std::int64_t kTotalSamples = 480000; // 10 s at 48 kHz
constexpr int kBlock = 64;
constexpr std::int64_t kMarkEvery = 480;

// True when the first `count` window samples step by exactly 1 (the ramp is the sample index,
// exact in a float below 2^24), starting at `first` when it is given.
bool IsRamp(const float* window, std::int64_t count, double first = -1.0) {
    if (first >= 0.0 && static_cast<double>(window[0]) != first) return false;
    for (std::int64_t i = 1; i < count; ++i) {
        if (window[i] != window[i - 1] + 1.0f) return false;
    }
    return true;
}

TEST(ScopeFramesStress, CopiedWindowsAreWholeWhileTheWriterRuns) {
    auto capture = std::make_unique<ScopeCapture>();
    capture->Reset(48000.0);
    ScopeFrameBuilder builder(*capture);
    std::atomic<bool> done{false};

    std::thread writer([&] {
        for (std::int64_t n = 0; n < kTotalSamples;) {
            if (n % 9600 == 0) capture->GateKeyOn(60, n);
            for (int i = 0; i < kBlock; ++i, ++n) {
                if (n % kMarkEvery == 0) capture->MarkCycle(0, 1, 1.0);
                capture->Capture(static_cast<float>(n), -static_cast<float>(n));
            }
            capture->Publish();
            std::this_thread::yield();
        }
        done.store(true);
    });

    int frames = 0;
    int lockedFrames = 0;
    int copies = 0;
    int failedCopies = 0;
    ScopeSettings settings;
    for (int round = 0; !done.load(); ++round) {
        settings.mode = round % 4 == 3 ? ScopeSettings::kEnvelope : ScopeSettings::kWaveform;
        settings.envSeconds = 0.25;
        if (builder.BuildFrame(settings)) {
            ++frames;
            if (builder.Header().status == ScopeStatus::kLocked) {
                ++lockedFrames;
                ASSERT_TRUE(IsRamp(builder.Window(), 2 * kMarkEvery + 13)) << "locked window " << round;
            }
        }
        // The oldest trusted samples, where the writer overwrites next.
        const std::int64_t published = capture->PublishedSampleCount();
        const std::int64_t start = std::max<std::int64_t>(0, published - ScopeFrameBuilder::kTrustedSamples);
        const std::int64_t count = std::min<std::int64_t>(8192, published - start);
        if (count < 1) continue;
        if (builder.CopyWindow(ScopeCapture::kPre, start, count)) {
            ++copies;
            ASSERT_TRUE(IsRamp(builder.Window(), count, static_cast<double>(start))) << "copy at " << start;
        } else {
            ++failedCopies;
        }
    }
    writer.join();
    RecordProperty("frames", frames);
    RecordProperty("copies", copies);
    RecordProperty("failedCopies", failedCopies);
    EXPECT_GT(frames, 0);
    EXPECT_GT(lockedFrames, 0);
    EXPECT_GT(copies, 0);
}

} // namespace
} // namespace hlv
