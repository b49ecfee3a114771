/*
 * SpscQueue is checked as a fixed-capacity queue for one producer and one consumer that refuses
 * and counts an entry when full, then delivers the rest in order. The checks cover several
 * capacities, large SysExFrame entries across many wraps, and a second thread pushing while the
 * test thread pops. MidiEventQueue keeps MIDI messages ordered by sample offset, shifts them back
 * after a block with Flush, and counts drops at kCapacity. Events are read with Peek and Remove.
 * MidiCcValue turns a control change into a 0..1 value.
 */
#include "kit/midi.h"
#include "kit/spsc-queue.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <thread>

namespace hlv::kit {
namespace {

struct ParamValue {
    std::int32_t index;
    double value;
};

// Templated on the capacity so the same steps run at sizes 1, 4, 5, 32, 512 and 1024. After N
// pushes of indices 0..N-1 the queue is full, so the next push must fail, Dropped must rise from 0
// to 1, and Size must stay N.
template <std::size_t N> void ExpectDropsExactlyAtCapacityPlusOne() {
    SpscQueue<ParamValue, N> q;
    for (std::size_t i = 0; i < N; ++i) ASSERT_TRUE(q.Push({static_cast<int>(i), 0.5}));
    EXPECT_EQ(q.Dropped(), 0u);
    EXPECT_FALSE(q.Push({-1, 0.0}));
    EXPECT_EQ(q.Dropped(), 1u);
    EXPECT_EQ(q.Size(), N);
    ParamValue v{};
    // Popping all N back in index order shows the refused push overwrote no stored entry; the
    // final Pop on the empty queue returns false.
    for (std::size_t i = 0; i < N; ++i) {
        ASSERT_TRUE(q.Pop(v));
        EXPECT_EQ(v.index, static_cast<int>(i)); // the dropped one is the newest
    }
    EXPECT_FALSE(q.Pop(v));
}

TEST(SpscQueue, DropsTheNewEntryExactlyAtCapacityPlusOne) {
    ExpectDropsExactlyAtCapacityPlusOne<1>();
    ExpectDropsExactlyAtCapacityPlusOne<4>();
    ExpectDropsExactlyAtCapacityPlusOne<5>();
    ExpectDropsExactlyAtCapacityPlusOne<32>();
    ExpectDropsExactlyAtCapacityPlusOne<512>();
    ExpectDropsExactlyAtCapacityPlusOne<1024>(); // 16 KB of entries: kept in pages of their own
}

// Frames in a queue whose entries live in pages of their own come out whole and in order,
// many times round the ring.
TEST(SpscQueue, LargeEntriesComeOutWholeAcrossWraps) {
    SpscQueue<SysExFrame, 64> q;
    SysExFrame in;
    SysExFrame out;
    for (int round = 0; round < 5; ++round) {
        // 48 entries per round in a 64-slot queue: over 5 rounds 240 frames pass through, so the
        // positions cross the end of the ring three times, each round starting at a different
        // slot.
        for (int i = 0; i < 48; ++i) {
            const int n = round * 48 + i;
            std::array<std::uint8_t, kSysExBytes> bytes{};
            // Byte b of frame n holds n + b truncated to 8 bits, so every frame's contents differ;
            // a frame torn between slots or delivered out of order fails the byte check below.
            for (std::size_t b = 0; b < bytes.size(); ++b) bytes[b] = static_cast<std::uint8_t>(n + b);
            ASSERT_TRUE(in.Assign(bytes.data(), bytes.size(), n));
            ASSERT_TRUE(q.Push(in));
        }
        for (int i = 0; i < 48; ++i) {
            const int n = round * 48 + i;
            ASSERT_TRUE(q.Pop(out));
            ASSERT_EQ(out.offset, n);
            ASSERT_EQ(out.size, static_cast<std::int32_t>(kSysExBytes));
            for (std::size_t b = 0; b < kSysExBytes; ++b)
                ASSERT_EQ(out.data[b], static_cast<std::uint8_t>(n + b)) << n << " " << b;
        }
    }
    EXPECT_TRUE(q.Empty());
}

// The producer retries Push until it succeeds and the test thread retries Pop, so with 64 slots
// for 200000 values the queue runs full and empty many times; the strict equality check catches
// any loss, duplicate or reordering.
TEST(SpscQueue, KeepsOrderAcrossThreadsWithoutLoss) {
    SpscQueue<std::uint32_t, 64> q;
    constexpr std::uint32_t kCount = 200000;
    std::thread producer([&] {
        for (std::uint32_t i = 0; i < kCount;) {
            if (q.Push(i)) ++i;
        }
    });
    std::uint32_t expected = 0;
    std::uint32_t v = 0;
    while (expected < kCount) {
        if (q.Pop(v)) {
            ASSERT_EQ(v, expected);
            ++expected;
        }
    }
    producer.join();
}

// Builds a note-on (status 0x90) at the given sample offset with the key as note number and
// velocity 100; the tests read the key back through NoteNumber.
MidiMsg Note(int offset, int key) { return {offset, 0x90, static_cast<std::uint8_t>(key), 100}; }

TEST(MidiEventQueue, SortsByOffsetKeepingArrivalOrderForEqualOffsets) {
    MidiEventQueue q;
    // Offsets 30, 0, 30, 10, 0 with keys 1..5: by offset this gives keys 2 and 5 at offset 0 in
    // arrival order, then 4 at 10, then 1 and 3 at 30.
    for (auto [off, key] : {std::pair{30, 1}, {0, 2}, {30, 3}, {10, 4}, {0, 5}}) q.Add(Note(off, key));
    std::vector<int> keys;
    while (!q.Empty()) {
        keys.push_back(q.Peek().NoteNumber());
        q.Remove();
    }
    EXPECT_EQ(keys, (std::vector<int>{2, 5, 4, 1, 3}));
}

TEST(MidiEventQueue, FlushMovesEventsLeftAfterABlockEarlier) {
    MidiEventQueue q;
    q.Add(Note(10, 1));
    q.Add(Note(300, 2));
    q.Add(Note(600, 3));
    q.Remove(); // the event inside the first 256-sample block was used
    // Flush(256) takes the block length off each remaining offset: 300 becomes 44 and 600 becomes
    // 344.
    q.Flush(256);
    ASSERT_EQ(q.Size(), 2u);
    EXPECT_EQ(q.Peek().offset, 44);
    q.Remove();
    EXPECT_EQ(q.Peek().offset, 344);
}

TEST(MidiEventQueue, DropsAndCountsInsteadOfGrowing) {
    MidiEventQueue q;
    // Offsets cycle through 0..6, so entries arrive out of order while the queue fills to exactly
    // kCapacity; the next Add is refused and counted.
    for (std::size_t i = 0; i < MidiEventQueue::kCapacity; ++i) ASSERT_TRUE(q.Add(Note(static_cast<int>(i % 7), 60)));
    EXPECT_FALSE(q.Add(Note(0, 61)));
    EXPECT_EQ(q.Dropped(), 1u);
    // Consuming makes room again, also after the live range has moved to the back.
    for (int i = 0; i < 10; ++i) q.Remove();
    // Ten adds at offset 3 after ten removals must all fit, and the drain below checks that the
    // offsets still come out in non-decreasing order.
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(q.Add(Note(3, 62)));
    int last = -1;
    while (!q.Empty()) {
        EXPECT_GE(q.Peek().offset, last);
        last = q.Peek().offset;
        q.Remove();
    }
}

// A control change on any channel counts (0xB3 and 0xB0 both do) when its controller matches, and
// gives data2 / 127: 127 gives 1.0 and 0 gives 0.0. A different controller or a note-on status
// gives -1.
TEST(MidiCcValue, IsValueOver127ForThatControllerElseMinusOne) {
    const MidiMsg cc7{0, 0xB3, 7, 127};
    EXPECT_DOUBLE_EQ(MidiCcValue(cc7, 7), 1.0);
    EXPECT_DOUBLE_EQ(MidiCcValue(MidiMsg{0, 0xB0, 7, 0}, 7), 0.0);
    EXPECT_DOUBLE_EQ(MidiCcValue(cc7, 1), -1.0);
    EXPECT_DOUBLE_EQ(MidiCcValue(MidiMsg{0, 0x90, 7, 64}, 7), -1.0);
}

} // namespace
} // namespace hlv::kit
