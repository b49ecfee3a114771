// Fixed-capacity single-producer single-consumer queue. Push never blocks or allocates: a
// full queue drops the new entry and counts the drop. A queue of large entries (SysEx frames)
// keeps them in fresh pages from the system, so the memory of one that never carries anything is
// never touched.
#pragma once

#include <sys/mman.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

namespace hlv::kit {

template <typename T, std::size_t Capacity>
class SpscQueue {
    static_assert(Capacity > 0);

public:
    // Producer side. False (and one more drop) when the queue already holds Capacity entries.
    bool Push(const T& item) {
        const auto tail = mTail.load(std::memory_order_relaxed);
        const auto head = mHead.load(std::memory_order_acquire);
        if (tail - head >= Capacity) {
            mDropped.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        std::memcpy(&mItems.Slot(tail % Capacity), &item, sizeof(T));
        mTail.store(tail + 1, std::memory_order_release);
        return true;
    }

    // Consumer side. False when empty.
    bool Pop(T& item) {
        const auto head = mHead.load(std::memory_order_relaxed);
        const auto tail = mTail.load(std::memory_order_acquire);
        if (head == tail) return false;
        std::memcpy(&item, &mItems.Slot(head % Capacity), sizeof(T));
        mHead.store(head + 1, std::memory_order_release);
        return true;
    }

    // Either side; a snapshot that may be stale by the time it is used.
    std::size_t Size() const {
        return static_cast<std::size_t>(mTail.load(std::memory_order_acquire) - mHead.load(std::memory_order_acquire));
    }
    bool Empty() const { return Size() == 0; }
    static constexpr std::size_t Capacity_() { return Capacity; }
    std::uint64_t Dropped() const { return mDropped.load(std::memory_order_relaxed); }

private:
    static_assert(std::is_trivially_copyable_v<T>); // entries are copied as bytes
    static constexpr std::size_t kPagedBytes = 3 * 4096;

    struct InObject {
        std::array<T, Capacity> items{};
        T& Slot(std::size_t i) { return items[i]; }
    };
    // A slot is read only after a push wrote it. One mapping, made and freed with the queue (off
    // the audio thread).
    struct Paged {
        static constexpr std::size_t kBytes = sizeof(T) * Capacity;
        Paged() {
            void* p = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED) throw std::bad_alloc();
            items = static_cast<T*>(p);
        }
        Paged(const Paged&) = delete;
        Paged& operator=(const Paged&) = delete;
        ~Paged() { munmap(items, kBytes); }
        T& Slot(std::size_t i) { return items[i]; }
        T* items = nullptr;
    };

    std::conditional_t<sizeof(T) * Capacity >= kPagedBytes, Paged, InObject> mItems;
    alignas(64) std::atomic<std::uint64_t> mHead{0}; // next slot to read
    alignas(64) std::atomic<std::uint64_t> mTail{0}; // next slot to write
    std::atomic<std::uint64_t> mDropped{0};
};

} // namespace hlv::kit
