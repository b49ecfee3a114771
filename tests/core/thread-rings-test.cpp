// The hand-off rings: each holds exactly its usable entries, drops (and counts) the next one,
// and hands entries over in order.
#include "core/thread-rings.h"

#include <gtest/gtest.h>

#include <memory>

namespace hlv {
namespace {

// Each case knows its ring, its usable entries, and how to tag an entry with a number.
struct ParamCase {
    using Ring = ParamChangeRing;
    static constexpr std::size_t kUsable = 256;
    static kit::ParamChange Make(int id) { return {id, 0.5}; }
    static int Id(const kit::ParamChange& e) { return e.index; }
};
struct LearnCase {
    using Ring = LearnEventRing;
    static constexpr std::size_t kUsable = 64;
    static LearnEvent Make(int id) { return {id, 7}; }
    static int Id(const LearnEvent& e) { return e.target; }
};
struct PatchStepCase {
    using Ring = PatchStepRing;
    static constexpr std::size_t kUsable = 32;
    static std::int32_t Make(int id) { return id; }
    static int Id(std::int32_t e) { return e; }
};
struct HandshakeCase {
    using Ring = HandshakeReplyRing;
    static constexpr std::size_t kUsable = 128; // one tick's replies and the dump machines' own
    static HandshakeReply Make(int id) { return {static_cast<std::uint8_t>(id), 0}; }
    static int Id(const HandshakeReply& e) { return e.opcode; }
};
struct SysExEventCase {
    using Ring = SysExEventRing;
    static constexpr std::size_t kUsable = 64;
    static SysExEventRecord Make(int id) {
        SysExEventRecord r;
        r.data[247] = static_cast<std::uint8_t>(id);
        return r;
    }
    static int Id(const SysExEventRecord& e) { return e.data[247]; }
};
struct HostSysExCase {
    using Ring = HostSysExRing;
    static constexpr std::size_t kUsable = 64;
    static kit::SysExFrame Make(int id) {
        kit::SysExFrame f;
        f.size = id;
        return f;
    }
    static int Id(const kit::SysExFrame& e) { return e.size; }
};

template <typename Case>
class ThreadRing : public ::testing::Test {};
using RingCases = ::testing::Types<ParamCase, LearnCase, PatchStepCase, HandshakeCase, SysExEventCase, HostSysExCase>;
TYPED_TEST_SUITE(ThreadRing, RingCases);

TYPED_TEST(ThreadRing, HoldsItsUsableEntriesAndDropsTheNext) {
    using C = TypeParam;
    auto ring = std::make_unique<typename C::Ring>();
    for (std::size_t i = 0; i < C::kUsable; ++i) ASSERT_TRUE(ring->Push(C::Make(static_cast<int>(i % 200)))) << i;
    EXPECT_FALSE(ring->Push(C::Make(201)));
    EXPECT_EQ(ring->Dropped(), 1u);
    // Entries come out in order, and freeing one makes room for exactly one more.
    auto out = C::Make(0);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(ring->Pop(out));
        EXPECT_EQ(C::Id(out), i);
    }
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(ring->Push(C::Make(202)));
    EXPECT_FALSE(ring->Push(C::Make(203)));
    EXPECT_EQ(ring->Dropped(), 2u);
}

} // namespace
} // namespace hlv
