// ScopeCapture: the audio-thread half of the oscilloscope. While the scope is on it records the
// output before and after the effect chain (mono means, 32-bit), min/max columns for the level
// view, the start times of the newest voice's waveform cycles (output samples, 16.16 fixed
// point) and the gate events of the played keys. The UI thread reads the rings without a lock,
// trusting only published counts; every shared slot is a relaxed atomic so those reads are
// well defined even when the writer has wrapped round meanwhile.
#pragma once

#include "dsp/zeroed-pages.h"
#include "engine/voice.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace hlv {

class ScopeCapture {
public:
    static constexpr std::int64_t kSampleRingSize = 131072; // 2.7 s at 48 kHz
    static constexpr std::int64_t kColumnRingSize = 32768;
    static constexpr std::int64_t kMarkRingSize = 4096;
    static constexpr std::int64_t kGateRingSize = 256;
    static constexpr int kPre = 0;  // before the effect chain
    static constexpr int kPost = 1; // after it
    static constexpr std::int64_t kGateOn = 1;  // gate event = time x 4 + kind
    static constexpr std::int64_t kGateOff = 2;

    ScopeCapture(); // the only allocation: the five rings
    ScopeCapture(const ScopeCapture&) = delete;
    ScopeCapture& operator=(const ScopeCapture&) = delete;

    // Rate at or below 1000 Hz (or not a number) means 48000. Columns are rate / 2000 samples
    // (0.5 ms, at least 1). Clears every count, the held keys and the published copies, and
    // bumps the generation. Runs while audio is stopped or between blocks.
    void Reset(double rate);

    // ---- Audio thread -----------------------------------------------------------------------
    // Times are in output samples; negative times are stored as 0.
    void GateKeyOn(int key, std::int64_t time);
    void GateKeyOff(int key, std::int64_t time);
    void GateAllOff(std::int64_t time);
    // One output sample: the mono means before and after the chain.
    void Capture(float pre, float post);
    // A cycle start inside the current output sample: engine sub-sample s of `factor` wrapped
    // with `fraction` (0..1) of an increment left over.
    void MarkCycle(int subSample, int factor, double fraction);
    // Block end: makes the counts visible to the UI thread.
    void Publish();
    std::int64_t SampleCount() const { return mSampleCount; }
    int HeldKeyCount() const { return mHeldCount; }

    // ---- Any thread --------------------------------------------------------------------------
    std::int64_t PublishedSampleCount() const { return mPubSamples.load(std::memory_order_acquire); }
    std::int64_t PublishedColumnCount() const { return mPubColumns.load(std::memory_order_acquire); }
    std::int64_t PublishedMarkCount() const { return mPubMarks.load(std::memory_order_acquire); }
    std::int64_t PublishedGateCount() const { return mPubGates.load(std::memory_order_acquire); }
    std::int32_t Generation() const { return mGeneration.load(std::memory_order_acquire); }
    double SampleRate() const { return mSampleRate.load(std::memory_order_relaxed); }
    int Decimation() const { return mDecimation.load(std::memory_order_relaxed); }
    float Sample(int source, std::int64_t index) const;
    float ColumnMin(int source, std::int64_t column) const;
    float ColumnMax(int source, std::int64_t column) const;
    std::uint64_t CycleMark(std::int64_t index) const;
    std::int64_t GateEvent(std::int64_t index) const;
    // A reader that copied ring slots calls this before it reads the counts again. Paired with
    // the same step at each publication, a slot the writer overwrote during the copy comes with
    // counts that show it. (A read-modify-write on one word rather than fences, which
    // ThreadSanitizer cannot follow.)
    void OrderAfterCopy() const { mOrder.fetch_add(0, std::memory_order_acq_rel); }

private:
    // A ring of values shared between the threads through atomic references. Its memory comes
    // as fresh zero pages from the system, so an instance whose scope never opens touches none of it.
    template <typename T> class Ring {
    public:
        explicit Ring(std::int64_t n) : mPages(static_cast<std::size_t>(n) * sizeof(T)) {}
        std::atomic_ref<T> operator[](std::size_t i) const {
            return std::atomic_ref<T>(static_cast<T*>(mPages.get())[i]);
        }

    private:
        dsp::ZeroedPages mPages;
    };

    void AppendGate(std::int64_t time, std::int64_t kind);

    Ring<float> mSamples;       // [2][kSampleRingSize]
    Ring<float> mMin;           // [2][kColumnRingSize]
    Ring<float> mMax;           // [2][kColumnRingSize]
    Ring<std::uint64_t> mMarks; // 16.16 output-sample times
    Ring<std::int64_t> mGates;  // time x 4 + kind

    // Audio thread.
    std::int64_t mSampleCount = 0;
    std::int64_t mColumnCount = 0;
    int mColumnFill = 0;
    float mRunMin[2]{}; // pre, post
    float mRunMax[2]{};
    std::int64_t mMarkCount = 0;
    std::int64_t mGateCount = 0;
    bool mHeld[128]{};
    int mHeldCount = 0;

    std::atomic<double> mSampleRate{48000.0};
    std::atomic<int> mDecimation{24};
    std::atomic<std::int64_t> mPubSamples{0};
    std::atomic<std::int64_t> mPubColumns{0};
    std::atomic<std::int64_t> mPubMarks{0};
    std::atomic<std::int64_t> mPubGates{0};
    std::atomic<std::int32_t> mGeneration{0};
    mutable std::atomic<std::uint32_t> mOrder{0}; // see OrderAfterCopy
};

// The oscillator whose cycles the scope follows in this voice, or null: the sync master when
// sync is on; otherwise VCO1 when audible (gain above 0.05), unless an audible, non-noise VCO2
// runs clearly lower (VCO1's increment x 0.94 above VCO2's); with VCO1 silent, VCO2 if audible
// and not noise.
const Vco* ScopeTriggerOscillator(const Voice& voice);

// The part of the last engine sample that lay after the oscillator's wrap, as a fraction of
// its increment: phase / increment, 0 when that is not within [0, 1) or the increment is 0.
double WrapFraction(const Vco& vco);

} // namespace hlv
