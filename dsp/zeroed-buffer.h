// Delay memory for the effects, taken as fresh pages from the system: they read as zero and take
// no memory until they are written, so the lines of an effect a slot never plays cost an instance
// nothing (not even the page an allocator would write its header into). A Clear writes zeros only
// over memory written since the last one.
#pragma once

#include "dsp/zeroed-pages.h"

#include <cstddef>
#include <cstring>

namespace hlv::dsp {

// Doubles of run-time length, grown by Prepare (never on the audio thread). Samples kept across a
// growth keep their values; new ones read as zero.
class ZeroedBuffer {
  public:
    ZeroedBuffer() = default;
    explicit ZeroedBuffer(std::size_t size) { Grow(size); }

    // At least `size` doubles from now on; throws std::bad_alloc when the system has none.
    void Grow(std::size_t size) {
        if (size <= mSize) return;
        ZeroedPages bigger(size * sizeof(double));
        if (mSize > 0 && mWritten) std::memcpy(bigger.get(), mPages.get(), mSize * sizeof(double));
        mPages = std::move(bigger);
        mSize = size;
    }
    // Zeros again; a buffer nothing has written to since it was made or last cleared stays as it is.
    void Clear() {
        if (mWritten && mSize > 0) std::memset(mPages.get(), 0, mSize * sizeof(double));
        mWritten = false;
    }

    std::size_t size() const { return mSize; }
    bool empty() const { return mSize == 0; }
    // The writing accessors note that the buffer is no longer all zero.
    double* data() {
        mWritten = true;
        return Samples();
    }
    const double* data() const { return Samples(); }
    double& operator[](std::size_t i) {
        mWritten = true;
        return Samples()[i];
    }
    double operator[](std::size_t i) const { return Samples()[i]; }

  private:
    double* Samples() const { return static_cast<double*>(mPages.get()); }

    ZeroedPages mPages;
    std::size_t mSize = 0;
    bool mWritten = false; // written since made or last cleared
};

// A ZeroedBuffer of fixed length N, made at construction.
template <std::size_t N> class ZeroedLine : public ZeroedBuffer {
  public:
    ZeroedLine() : ZeroedBuffer(N) {}
};

} // namespace hlv::dsp
