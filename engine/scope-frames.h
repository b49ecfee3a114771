// ScopeFrameBuilder: the UI-thread half of the oscilloscope. For each page frame it turns the
// capture rings into one frame of 512 min/max points and writes it as a 4132-byte little-endian
// packet: the waveform view (locked to the newest voice's cycle marks, else triggered on a rising
// zero crossing, else free-running) or the envelope view (the level contour since the last
// gate-on).
// It reads only the capture's published counts and its relaxed ring slots, never takes a lock,
// and allocates only at its first frame.
#pragma once

#include "engine/scope-capture.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace hlv {

// What the page asked to see. Times in seconds.
struct ScopeSettings {
    static constexpr int kWaveform = 0;
    static constexpr int kEnvelope = 1;
    int mode = kWaveform;
    int source = ScopeCapture::kPre;
    int cycles = 2;          // 1..8; the frame shows the next power of two
    double envSeconds = 2.0; // 0.05..10
};

enum class ScopeStatus : std::uint8_t {
    kNone = 0,   // no data
    kLocked,     // pitch-synchronous
    kEdge,       // triggered on a rising zero crossing
    kFree,       // neither
    kEnvRoll,    // no gate-on: a rolling window
    kEnvFilling,
    kEnvComplete,
    kEnvExpired, // the gate-on's columns were overwritten
};

// The packet's fields before the two point arrays.
struct ScopeFrameHeader {
    std::uint8_t kind = 0;   // 0 waveform, 1 envelope
    std::uint8_t source = 0; // 0 pre, 1 post
    ScopeStatus status = ScopeStatus::kNone;
    std::uint16_t points = 0;
    std::uint16_t cycles = 0;    // waveform 1, 2, 4 or 8; envelope 0
    float frequency = 0.0f;      // Hz, locked only
    float windowSeconds = 0.0f;
    float peak = 0.0f;           // largest |point|
    float progress = 0.0f;       // 0..1
    float releaseAt = -1.0f;     // gate-off position 0..1 in the window, -1 none
    float sampleRate = 0.0f;
};

// One frame as the page receives it (message tag 226), little-endian: magic "SCP1", the
// header's fields (36 bytes in all), then 512 minima and 512 maxima as 32-bit floats.
using ScopeFramePacket = std::array<std::uint8_t, 36 + 8 * 512>;

class ScopeFrameBuilder {
public:
    static constexpr int kPoints = 512;
    static constexpr std::size_t kPacketBytes = sizeof(ScopeFramePacket); // 4132
    static_assert(kPacketBytes == 36 + 8 * kPoints);
    static constexpr std::uint32_t kMagic = 0x31504353;           // "SCP1"
    static constexpr std::int64_t kWindowCapacity = ScopeCapture::kSampleRingSize;
    // The writer may run ahead of its published count while we copy: only the newest 122880 of
    // the ring's samples and 32704 of its columns are trusted.
    static constexpr std::int64_t kTrustedSamples = 122880;
    static constexpr std::int64_t kTrustedColumns = 32704;
    static constexpr std::int64_t kMarkLookBack = 4080; // of 4096 cycle marks
    static constexpr std::int64_t kGateLookBack = 252;  // of 256 gate events

    explicit ScopeFrameBuilder(const ScopeCapture& capture) : mCapture(capture) {}
    ScopeFrameBuilder(const ScopeFrameBuilder&) = delete;
    ScopeFrameBuilder& operator=(const ScopeFrameBuilder&) = delete;

    // One page frame while the scope is on: allocates the buffers the first time, forgets the
    // period and the envelope cache after a capture reset, builds the view the settings name
    // and returns true when a frame is ready and no reset happened during the build.
    bool BuildFrame(const ScopeSettings& settings);
    bool BuildWaveFrame(const ScopeSettings& settings);
    bool BuildEnvelopeFrame(const ScopeSettings& settings);
    // A settings change: the next complete envelope frame is sent again.
    void InvalidateEnvelope() { mEnvCache.valid = false; }

    // Copies `count` samples of a source from `start` into the window buffer; false when the
    // count is not 1..131072 or the samples are (or became, during the copy) too old.
    bool CopyWindow(int source, std::int64_t start, std::int64_t count);
    // The median of the newest (up to 8) cycle-mark intervals above half a sample; 0 for none.
    double MedianPeriod() const;
    // The newest confirmed rising zero crossing in window samples [from, to) as a capture
    // sample time; none in silence or when there is none.
    std::optional<double> FindTrigger(std::int64_t windowStart, std::int64_t from, std::int64_t to) const;
    // Resamples `length` samples from capture time `start` into the points (windowed sinc when a
    // point spans at most two samples, else min/max); returns the largest |value|.
    float ResampleWindow(double start, double length, std::int64_t windowStart, std::int64_t count);
    void ClearPoints();

    // The frame last built. The packet and the points exist after the first frame.
    const ScopeFrameHeader& Header() const { return mHeader; }
    // The capture's published sample count as that frame's build began: equal for two frames,
    // no audio came between them.
    std::int64_t FrameSamples() const { return mFrameSamples; }
    const std::uint8_t* Packet() const { return mPacket ? mPacket->data() : nullptr; }
    const float* MinPoints() const { return mPoints.get(); }
    const float* MaxPoints() const { return mPoints.get() + kPoints; }
    const float* Window() const { return mWindow.get(); }
    bool HasBuffers() const { return mWindow != nullptr; }

private:
    struct EnvelopeCache {
        bool valid = false;
        std::int64_t start = 0;
        double envSeconds = 0.0;
        int source = 0;
        std::int64_t gateOff = -1;
    };

    void EnsureBuffers();
    std::int64_t OldestUsableSample(std::int64_t published) const;
    // Fills the point arrays of the envelope view from the min/max columns.
    float FillEnvelopePoints(int source, std::int64_t startColumn, double lengthSamples, std::int64_t columns);
    // The header and the points into the packet, field by field, little-endian.
    void WritePacket();

    const ScopeCapture& mCapture;
    std::unique_ptr<float[]> mWindow;        // kWindowCapacity samples
    std::unique_ptr<float[]> mPoints;        // minima, then maxima
    std::unique_ptr<ScopeFramePacket> mPacket;
    std::int32_t mLastGeneration = -1;
    double mLastPeriod = 0.0; // samples; smooths the locked window's length
    EnvelopeCache mEnvCache;
    ScopeFrameHeader mHeader;
    std::int64_t mFrameSamples = -1;
};

// The cycle count the waveform view shows for a requested one: 1, 2, 4 or 8.
int ScopeCyclesShown(int cycles);

} // namespace hlv
