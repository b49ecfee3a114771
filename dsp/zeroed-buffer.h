// Delay memory for the effects, taken zeroed from the system (calloc): large zeroed blocks come as
// pages that read as zero and take no memory until they are written, so the lines of an effect a
// slot never plays cost an instance nothing. Smaller requests would come from the allocator's own
// heap, where calloc writes the zeros itself, so every block is at least kMinBlockBytes (the unused
// tail costs address space only). A Clear writes zeros only over memory written since the last one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace hlv::dsp {

// Doubles of run-time length, grown by Prepare (never on the audio thread). Samples kept across a
// growth keep their values; new ones read as zero.
class ZeroedBuffer {
  public:
    static constexpr std::size_t kMinBlockBytes = std::size_t{1} << 18;

    ZeroedBuffer() = default;
    explicit ZeroedBuffer(std::size_t size) { Grow(size); }

    // At least `size` doubles from now on; throws std::bad_alloc when the system has none.
    void Grow(std::size_t size) {
        if (size <= mSize) return;
        const std::size_t bytes = std::max(size * sizeof(double), kMinBlockBytes);
        Block bigger(static_cast<double*>(std::calloc(bytes / sizeof(double), sizeof(double))));
        if (!bigger) throw std::bad_alloc();
        if (mSize > 0 && mWritten) std::memcpy(bigger.get(), mData.get(), mSize * sizeof(double));
        mData = std::move(bigger);
        mSize = size;
    }
    // Zeros again; a buffer nothing has written to since it was made or last cleared stays as it is.
    void Clear() {
        if (mWritten && mSize > 0) std::memset(mData.get(), 0, mSize * sizeof(double));
        mWritten = false;
    }

    std::size_t size() const { return mSize; }
    bool empty() const { return mSize == 0; }
    // The writing accessors note that the buffer is no longer all zero.
    double* data() {
        mWritten = true;
        return mData.get();
    }
    const double* data() const { return mData.get(); }
    double& operator[](std::size_t i) {
        mWritten = true;
        return mData[i];
    }
    double operator[](std::size_t i) const { return mData[i]; }

  private:
    struct Free {
        void operator()(double* p) const { std::free(p); }
    };
    using Block = std::unique_ptr<double[], Free>;

    Block mData;
    std::size_t mSize = 0;
    bool mWritten = false; // written since made or last cleared
};

// A ZeroedBuffer of fixed length N, made at construction.
template <std::size_t N> class ZeroedLine : public ZeroedBuffer {
  public:
    ZeroedLine() : ZeroedBuffer(N) {}
};

} // namespace hlv::dsp
