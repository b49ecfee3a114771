// Zeroed delay memory: new memory reads as zero, growing keeps what was written, a clear zeroes
// what was written, and reverb lines laid end to end in one block stay apart.
#include "dsp/reverb-line.h"
#include "dsp/zeroed-buffer.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace hlv::dsp {
namespace {

TEST(ZeroedBuffer, GrowingKeepsWrittenSamplesAndAddsZeros) {
    ZeroedBuffer b(100);
    for (std::size_t i = 0; i < b.size(); ++i)
        EXPECT_EQ(b[i], 0.0) << i;
    for (std::size_t i = 0; i < 100; ++i)
        b[i] = 1.0 + static_cast<double>(i);
    b.Grow(50); // never shrinks
    EXPECT_EQ(b.size(), 100u);
    b.Grow(5000);
    ASSERT_EQ(b.size(), 5000u);
    for (std::size_t i = 0; i < 100; ++i)
        ASSERT_EQ(b[i], 1.0 + static_cast<double>(i)) << i;
    for (std::size_t i = 100; i < 5000; ++i)
        ASSERT_EQ(b[i], 0.0) << i;
}

// Pages of `b` in memory now.
std::size_t ResidentPages(const ZeroedBuffer& b) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t pages = (b.size() * sizeof(double) + page - 1) / page;
    std::vector<unsigned char> in(pages);
    if (mincore(const_cast<double*>(b.data()), b.size() * sizeof(double), in.data()) != 0) return pages;
    std::size_t n = 0;
    for (unsigned char c : in) n += c & 1u;
    return n;
}

// Freeing a large block raises the allocator's threshold for taking memory straight from the
// system; a line made after that must still cost nothing until it is written (an instance made
// after another was closed).
TEST(ZeroedBuffer, MemoryStaysOutOfRamUntilWritten) {
    void* volatile large = std::malloc(std::size_t{24} << 20);
    std::free(large);
    const ZeroedBuffer b(std::size_t{1} << 17); // 1 MB
    EXPECT_EQ(ResidentPages(b), 0u);
    ZeroedBuffer grown(16);
    grown.Grow(std::size_t{1} << 17);
    EXPECT_EQ(ResidentPages(grown), 0u);
    grown[0] = 1.0;
    EXPECT_EQ(ResidentPages(grown), 1u);
}

TEST(ZeroedBuffer, ClearZeroesWhatWasWrittenThroughEitherAccessor) {
    ZeroedLine<64> line;
    line[3] = 0.5;
    line.Clear();
    EXPECT_EQ(line[3], 0.0);
    line.data()[10] = -2.0;
    line.Clear();
    EXPECT_EQ(line[10], 0.0);
    line.Clear(); // clean: nothing to write
    for (std::size_t i = 0; i < line.size(); ++i)
        EXPECT_EQ(line[i], 0.0) << i;
}

TEST(ReverbLine, LinesSharingOneBlockStayApart) {
    ZeroedBuffer block(3 * 16);
    auto lines = LinesIn<16, 3>(block.data());
    FreshCount fresh;
    for (std::uint32_t pos = 0; pos < 40; ++pos, fresh.Advance())
        lines[1].Write(pos, 7.0);
    for (std::uint32_t age = 0; age < 16; ++age) {
        EXPECT_EQ(lines[0].Tap(40, age, fresh.Writes()), 0.0) << age;
        EXPECT_EQ(lines[1].Tap(40, age, fresh.Writes()), 7.0) << age;
        EXPECT_EQ(lines[2].Tap(40, age, fresh.Writes()), 0.0) << age;
    }
    const std::vector<double> raw(block.data(), block.data() + 48);
    for (std::size_t i = 0; i < raw.size(); ++i)
        EXPECT_EQ(raw[i], i >= 16 && i < 32 ? 7.0 : 0.0) << i;
}

} // namespace
} // namespace hlv::dsp
