// Memory taken straight from the system as fresh pages (an anonymous mapping): it reads as zero
// and costs no resident memory until a page is first written. Nothing here writes to it, not
// even an allocator's header, so a block that is never used is never touched. Made and freed
// off the audio thread only (each is one system call).
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <new>
#include <utility>

namespace hlv::dsp {

class ZeroedPages {
  public:
    ZeroedPages() = default;
    // At least `bytes` bytes (none for 0); throws std::bad_alloc when the system has none.
    explicit ZeroedPages(std::size_t bytes) : mBytes(bytes) {
        if (bytes == 0) return;
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        mData = p;
    }
    ZeroedPages(ZeroedPages&& other) noexcept
        : mData(std::exchange(other.mData, nullptr)), mBytes(std::exchange(other.mBytes, 0)) {}
    ZeroedPages& operator=(ZeroedPages&& other) noexcept {
        if (this != &other) {
            Release();
            mData = std::exchange(other.mData, nullptr);
            mBytes = std::exchange(other.mBytes, 0);
        }
        return *this;
    }
    ZeroedPages(const ZeroedPages&) = delete;
    ZeroedPages& operator=(const ZeroedPages&) = delete;
    ~ZeroedPages() { Release(); }

    void* get() const { return mData; }
    std::size_t bytes() const { return mBytes; }

  private:
    void Release() {
        if (mData) munmap(mData, mBytes);
        mData = nullptr;
        mBytes = 0;
    }

    void* mData = nullptr;
    std::size_t mBytes = 0;
};

} // namespace hlv::dsp
