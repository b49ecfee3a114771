// Summary workers under ThreadSanitizer: eight threads on 300 files, and builds of several
// callers sharing one cache while records are dropped and the cache file is written.
#include "presets/summary-cache.h"

#include "tests/presets/library-fixture.h"

#include <gtest/gtest.h>

#include <atomic>

namespace hlv {
namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 300;

// File i holds key value (i % 4) / 3 and assign value (i % 5) / 4, which summarise back to modes i
// % 4 and i % 5. For i = 7 that is 1.0 and 0.5, giving 3 and 2. Each file's own tag makes every
// summary distinct.
std::vector<SummaryFile> MakeLibrary(const test::TempDir& dir) {
    std::vector<SummaryFile> files;
    for (int i = 0; i < kFiles; ++i) {
        const fs::path p = dir / ("p" + std::to_string(i) + ".hvp");
        test::WritePatch(p, i % 4 / 3.0, i % 5 / 4.0, std::vector<std::string>{"t" + std::to_string(i)});
        const auto stamp = QueryFileStamp(p);
        files.push_back({p, stamp->size, stamp->writeTime, true});
    }
    return files;
}

void ExpectSummaries(const PatchSummaries& s) {
    // Index i must hold file i's summary, so results come back in input order whichever worker
    // read them.
    ASSERT_EQ(s.size(), static_cast<std::size_t>(kFiles));
    for (int i = 0; i < kFiles; ++i) {
        const auto& summary = s[static_cast<std::size_t>(i)];
        ASSERT_TRUE(summary) << i;
        ASSERT_EQ(summary->keyMode, i % 4) << i;
        ASSERT_EQ(summary->assignMode, i % 5) << i;
        ASSERT_EQ(summary->tags, TagList{"t" + std::to_string(i)}) << i;
    }
}

TEST(SummaryCacheStress, EightWorkersSummariseEveryFileOnce) {
    test::TempDir dir;
    const auto files = MakeLibrary(dir);
    PresetSummaryCache cache;
    std::atomic<int> started{0};
    cache.SetThreadStarter([&](std::function<void()> body) {
        ++started;
        return std::thread(std::move(body));
    });
    std::uint64_t filesRead = 0;
    ExpectSummaries(cache.Build(files, 8, &filesRead));
    EXPECT_EQ(filesRead, static_cast<std::uint64_t>(kFiles));
    // The cap of 8 counts the caller, so seven threads are started.
    EXPECT_EQ(started.load(), 7);
    ExpectSummaries(cache.Build(files, 8, &filesRead));
    // The second build finds every record cached and reads nothing.
    EXPECT_EQ(filesRead, 0u);
}

TEST(SummaryCacheStress, CallersShareOneCacheWhileRecordsAreDroppedAndWritten) {
    test::TempDir dir;
    const auto files = MakeLibrary(dir);
    PresetSummaryCache cache;
    std::atomic<bool> stop{false};
    std::thread dropper([&] {
        // Stepping by 7 modulo 300 reaches every file, since 7 and 300 share no factor.
        for (int i = 0; !stop.load(); i = (i + 7) % kFiles) cache.Drop(files[static_cast<std::size_t>(i)].path);
    });
    std::vector<std::thread> callers;
    for (int c = 0; c < 3; ++c) {
        callers.emplace_back([&, c] {
            for (int round = 0; round < 4; ++round) {
                // Whatever was dropped meanwhile, each build must still return all 300 summaries.
                ExpectSummaries(cache.Build(files, 8));
                std::error_code error;
                cache.Write(dir / ("cache-" + std::to_string(c) + ".json"), files, error);
                EXPECT_FALSE(error) << error.message();
            }
        });
    }
    for (auto& t : callers) t.join();
    // stop is set only after the callers finish, so drops go on through every build and write.
    stop = true;
    dropper.join();
}

} // namespace
} // namespace hlv
