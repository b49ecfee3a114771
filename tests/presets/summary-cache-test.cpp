/*
 * Checks how patch summaries (key mode, assign mode and tags) are read from patch documents and
 * kept in PresetSummaryCache. Read loads a cache file, and Build returns one summary per file in
 * input order. Build reuses a record whose size and write time match, reads the file otherwise,
 * and counts its reads through filesRead. Write stores the records of the given files and returns
 * false when the file would not change, and Drop forgets one record. The tests judge cache use by
 * a library file whose content and cache entry disagree, and count started threads through an
 * injected starter.
 */
#include "presets/summary-cache.h"

#include "core/files.h"
#include "tests/presets/library-fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace hlv {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Sets the access and modification times alike to the given seconds and nanoseconds; the ASSERT
// returns only from this helper.
void SetWriteTime(const fs::path& path, std::int64_t seconds, long nanoseconds) {
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// A file that cannot be stamped is passed with size 0, time 0 and the valid flag false.
SummaryFile Stamped(const fs::path& path) {
    const auto stamp = QueryFileStamp(path);
    return {path, stamp ? stamp->size : 0, stamp ? stamp->writeTime : 0, stamp.has_value()};
}

// A cache entry for a file as it is on disk now, with the given summary element.
json EntryFor(const fs::path& path, const json& summary) {
    // writeTime is in ticks of 1/10000000 second, split into the parts above and below 10^9 ticks,
    // as the cache file stores it.
    const auto stamp = QueryFileStamp(path);
    return json::array({PathToUtf8(path), stamp->size, stamp->writeTime / 1'000'000'000,
                        stamp->writeTime % 1'000'000'000, summary});
}

json CacheDocument(const json& entries) {
    return {{"entries", entries}, {"format", kSummaryCacheFormat}, {"timeUnit", "1/10000000"}, {"version", 1}};
}

TEST(PatchSummary, ReadsModesAndTagsOfADocument) {
    struct Case {
        const char* name;
        json document;
        PatchSummary summary;
    };
    const auto params = [](json p) { return json{{"patch", {{"params", std::move(p)}}}}; };
    // A fraction is scaled by the mode's top value and rounded. 0.5 × 3 = 1.5 gives key mode 2,
    // 0.1667 × 4 ≈ 0.67 gives 1, and 0.125 × 4 = 0.5 rounds away from zero to 1; 7 and -2 clamp to
    // 3 and 0. A mode without a numeric value stays -1. hasTags is true only for a tags array,
    // which is cleaned of duplicates, non-strings and empty strings.
    const Case cases[] = {
        {"nothing", json::object(), {}},
        {"not an object", json::array(), {}},
        {"key mode 0.5 of 0..3", params({{"patch.keyMode", 0.5}}), {2, -1, false, {}}},
        {"assign mode 0.1667 of 0..4", params({{"patch.assignMode", 0.1667}}), {-1, 1, false, {}}},
        {"halves away from zero", params({{"patch.assignMode", 0.125}}), {-1, 1, false, {}}},
        {"clamped", params({{"patch.keyMode", 7}, {"patch.assignMode", -2}}), {3, 0, false, {}}},
        {"integers count", params({{"patch.keyMode", 1}}), {3, -1, false, {}}},
        {"a string is no value", params({{"patch.keyMode", "0.5"}}), {}},
        {"params not an object", {{"patch", {{"params", json::array({0.5})}}}}, {}},
        {"tags", {{"meta", {{"tags", {"Pad", "Pad", 7, ""}}}}}, {-1, -1, true, {"Pad"}}},
        {"empty tags", {{"meta", {{"tags", json::array()}}}}, {-1, -1, true, {}}},
        {"tags not an array", {{"meta", {{"tags", "Pad"}}}}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExtractPatchSummary(c.document), c.summary) << c.name;
    }
}

TEST(PatchSummary, ComputedFromAFileOnlyForReadablePatchDocuments) {
    test::TempDir dir;
    test::WritePatch(dir / "p.hvp", 1.0, 0.5, std::vector<std::string>{"A"});
    test::WriteText(dir / "tone-format.hvp", R"({"format":"com.halvora.patch","kind":"tone"})");
    test::WriteText(dir / "broken.hvp", R"({"format":"com.halvora.patch",)");
    test::WriteText(dir / "comment.hvp", "/* c */ {\"format\":\"com.halvora.patch\"}");
    test::WriteText(dir / "other.hvp", R"({"format":"com.halvora.patchx"})");
    fs::create_directory(dir / "folder.hvp");
    // 1.0 × 3 = 3 and 0.5 × 4 = 2.
    EXPECT_EQ(ComputePatchSummary(dir / "p.hvp"), (PatchSummary{3, 2, true, {"A"}}));
    EXPECT_EQ(ComputePatchSummary(dir / "tone-format.hvp"), PatchSummary{}) << "kind is not examined";
    // Cut-off JSON, comments, a different format string, a folder and a missing file give no
    // summary at all, unlike a valid document that holds no values.
    for (const char* name : {"broken.hvp", "comment.hvp", "other.hvp", "folder.hvp", "missing.hvp"}) {
        EXPECT_EQ(ComputePatchSummary(dir / name), std::nullopt) << name;
    }
}

// A library file whose content says key mode 0 and a cache that says 3: which one a build
// reports tells whether the cache was used.
struct CacheFixture {
    test::TempDir dir;
    // Members are initialised in declaration order, so dir exists before these paths are built
    // from it.
    fs::path file = dir / "lib" / "p.hvp";
    fs::path cachePath = dir / "cache.json";
    // The file's content gives key mode 0, while the cache entries in these tests say 3.
    CacheFixture() { test::WritePatch(file, 0.0, 0.0); }

    // Reads the cache file into a fresh cache and builds the one file: true when the build
    // took the cached summary.
    bool UsesCache(std::uint64_t& filesRead) {
        // A fresh cache each time, so only the cache file decides.
        PresetSummaryCache cache;
        cache.Read(cachePath);
        const PatchSummaries s = cache.Build({Stamped(file)}, 1, &filesRead);
        return s[0] && s[0]->keyMode == 3;
    }
};

TEST(SummaryCacheFile, IsIgnoredWholeWhenItIsNotOurs) {
    struct Case {
        const char* name;
        std::function<void(json&)> change;
        bool used;
    };
    // version must be the integer 1 and timeUnit must match the tick unit; format, entries and an
    // object root must also be right. Any slip makes the whole file ignored, so p.hvp is read
    // once.
    const Case cases[] = {
        {"valid", [](json&) {}, true},
        {"version 1.0", [](json& d) { d["version"] = 1.0; }, false},
        {"version \"1\"", [](json& d) { d["version"] = "1"; }, false},
        {"version 2", [](json& d) { d["version"] = 2; }, false},
        {"no version", [](json& d) { d.erase("version"); }, false},
        {"another time unit", [](json& d) { d["timeUnit"] = "1/1000"; }, false},
        {"another format", [](json& d) { d["format"] = "com.halvora.patch"; }, false},
        {"no format", [](json& d) { d.erase("format"); }, false},
        {"entries not an array", [](json& d) { d["entries"] = json::object(); }, false},
        {"an array", [](json& d) { d = json::array({d}); }, false},
    };
    for (const Case& c : cases) {
        CacheFixture f;
        // The entry summary [3, 0, null] means key mode 3, assign mode 0 and no tags.
        json document = CacheDocument(json::array({EntryFor(f.file, {3, 0, nullptr})}));
        c.change(document);
        test::WriteText(f.cachePath, document.dump());
        std::uint64_t filesRead = 0;
        EXPECT_EQ(f.UsesCache(filesRead), c.used) << c.name;
        EXPECT_EQ(filesRead, c.used ? 0u : 1u) << c.name;
    }
    struct FileCase {
        const char* name;
        std::function<void(const CacheFixture&)> make;
    };
    const FileCase files[] = {
        {"missing", [](const CacheFixture&) {}},
        {"a folder", [](const CacheFixture& f) { fs::create_directory(f.cachePath); }},
        {"not JSON", [](const CacheFixture& f) { test::WriteText(f.cachePath, "{\"entries\":["); }},
        {"empty", [](const CacheFixture& f) { test::WriteText(f.cachePath, ""); }},
        {"over 64 MiB",
         [](const CacheFixture& f) {
             std::string text = CacheDocument(json::array({EntryFor(f.file, {3, 0, nullptr})})).dump();
             // Spaces after the closing brace keep the text valid JSON, so only its size, one byte
             // past kMaxSummaryCacheBytes, gets it refused.
             text.resize(kMaxSummaryCacheBytes + 1, ' '); // still valid JSON
             test::WriteText(f.cachePath, text);
         }},
    };
    for (const FileCase& c : files) {
        CacheFixture f;
        c.make(f);
        std::uint64_t filesRead = 0;
        EXPECT_FALSE(f.UsesCache(filesRead)) << c.name;
        EXPECT_EQ(filesRead, 1u) << c.name;
    }
}

TEST(SummaryCacheFile, SkipsMalformedEntriesAndLoadsTheOthers) {
    struct Case {
        const char* name;
        std::function<void(json&)> change; // of an entry [key, size, high, low, summary]
        bool accepted;
    };
    // An entry is [path, size, seconds part, tick part, summary] and needs exactly five elements.
    // It needs a string path, a non-negative integer size, and integer time parts whose
    // combination does not overflow. The summary must be null or a triple with integer modes from
    // -1 up to 3 for key and 4 for assign, and tags null or an array.
    const Case cases[] = {
        {"valid", [](json&) {}, true},
        {"no summary", [](json& e) { e[4] = nullptr; }, true},
        {"tags", [](json& e) { e[4][2] = {"A", "B"}; }, true},
        {"four elements", [](json& e) { e.erase(4); }, false},
        {"six elements", [](json& e) { e.push_back(0); }, false},
        {"an object", [](json& e) { e = json::object(); }, false},
        {"key not a string", [](json& e) { e[0] = 7; }, false},
        {"size -1", [](json& e) { e[1] = -1; }, false},
        {"size as a float", [](json& e) { e[1] = e[1].get<double>(); }, false},
        {"time as a float", [](json& e) { e[2] = e[2].get<double>(); }, false},
        {"time as a string", [](json& e) { e[3] = "0"; }, false},
        {"time overflowing", [](json& e) { e[2] = std::numeric_limits<std::int64_t>::max(); }, false},
        {"summary of two", [](json& e) { e[4] = {1, 2}; }, false},
        {"summary a string", [](json& e) { e[4] = "x"; }, false},
        {"key mode 4", [](json& e) { e[4][0] = 4; }, false},
        {"key mode -2", [](json& e) { e[4][0] = -2; }, false},
        {"key mode 0.5", [](json& e) { e[4][0] = 0.5; }, false},
        {"assign mode 5", [](json& e) { e[4][1] = 5; }, false},
        {"assign mode -2", [](json& e) { e[4][1] = -2; }, false},
        {"tags a string", [](json& e) { e[4][2] = "A"; }, false},
    };
    for (const Case& c : cases) {
        CacheFixture f;
        // q.hvp comes first and carries the entry under test; p.hvp's good entry follows, so one
        // bad entry must not spoil the rest.
        const fs::path other = f.dir / "lib" / "q.hvp";
        test::WritePatch(other, 0.0, 0.0);
        json entry = EntryFor(other, {1, 1, nullptr});
        c.change(entry);
        test::WriteText(f.cachePath, CacheDocument(json::array({entry, EntryFor(f.file, {3, 0, nullptr})})).dump());
        PresetSummaryCache cache;
        cache.Read(f.cachePath);
        std::uint64_t filesRead = 0;
        const PatchSummaries s = cache.Build({Stamped(other), Stamped(f.file)}, 1, &filesRead);
        // A rejected entry leaves q.hvp uncached, which costs exactly one read.
        EXPECT_EQ(filesRead, c.accepted ? 0u : 1u) << c.name;
        ASSERT_TRUE(s[1]) << c.name;
        EXPECT_EQ(s[1]->keyMode, 3) << c.name << ": the good entry loads";
        // A null summary stands for a file that is not a readable patch, so only entries with a
        // summary have modes to compare.
        if (c.accepted && !entry[4].is_null()) {
            EXPECT_EQ(s[0]->keyMode, 1) << c.name;
            EXPECT_EQ(s[0]->hasTags, entry[4][2].is_array()) << c.name;
        }
    }
}

TEST(SummaryCacheFile, IsCompactSortedAndSplitsTheTicksInTwo) {
    test::TempDir dir;
    const fs::path a = dir / "a.hvp", b = dir / "b.hvp", c = dir / "c.hvp";
    test::WriteText(a, R"({"format":"com.halvora.patch","meta":{"tags":["Ünï"]}})");
    test::WriteText(b, R"({"format":"com.halvora.patch"})");
    test::WriteText(c, "x");
    SetWriteTime(a, 1'700'000'000, 123'456'789); // 17,000,000,001,234,567 ticks
    SetWriteTime(b, -2, 500'000'000);            // -1.5 s: -15,000,000 ticks
    SetWriteTime(c, 0, 0);
    PresetSummaryCache cache;
    const std::vector<SummaryFile> files = {Stamped(a), Stamped(b), Stamped(c)};
    cache.Build(files, 1);
    std::error_code error;
    // Write creates the missing cache folder.
    ASSERT_TRUE(cache.Write(dir / "cache" / "summary.json", files, error)) << error.message();
    const auto size = [](const fs::path& p) { return std::to_string(fs::file_size(p)); };
    // Ticks are split by 10^9 with truncating division, the remainder keeping the sign.
    // 17,000,000,001,234,567 gives 17000000 and 1234567, and -15,000,000 gives 0 and -15000000.
    // The output is compact with object members sorted, and c.hvp, not a patch, stores a null
    // summary.
    const std::string expected = "{\"entries\":[[\"" + a.string() + "\"," + size(a) +
                                 ",17000000,1234567,[-1,-1,[\"Ünï\"]]],[\"" + b.string() + "\"," + size(b) +
                                 ",0,-15000000,[-1,-1,null]],[\"" + c.string() +
                                 "\",1,0,0,null]],\"format\":\"com.halvora.patchSummaryCache\","
                                 "\"timeUnit\":\"1/10000000\",\"version\":1}";
    EXPECT_EQ(test::ReadText(dir / "cache" / "summary.json"), expected);

    // Another process reads it back whole: nothing to compute, nothing to write.
    PresetSummaryCache next;
    next.Read(dir / "cache" / "summary.json");
    // filesRead starts at 1, so the check shows that Build sets it rather than leaving it alone.
    std::uint64_t filesRead = 1;
    const PatchSummaries s = next.Build(files, 1, &filesRead);
    EXPECT_EQ(filesRead, 0u);
    EXPECT_EQ(s[0], (PatchSummary{-1, -1, true, {"Ünï"}}));
    EXPECT_EQ(s[2], std::nullopt);
    // Write returns false with no error when nothing differs from what was read.
    EXPECT_FALSE(next.Write(dir / "cache" / "summary.json", files, error));
    EXPECT_FALSE(error);
}

// Bytes plus stat data, so a rewrite with identical bytes still shows through a new inode or write
// time.
struct FileState {
    std::string bytes;
    struct stat status {};
};

FileState StateOf(const fs::path& path) {
    FileState s{test::ReadText(path), {}};
    ::stat(path.c_str(), &s.status);
    return s;
}

bool Unchanged(const FileState& a, const FileState& b) {
    return a.bytes == b.bytes && a.status.st_ino == b.status.st_ino &&
           a.status.st_mtim.tv_sec == b.status.st_mtim.tv_sec && a.status.st_mtim.tv_nsec == b.status.st_mtim.tv_nsec;
}

TEST(SummaryCache, RecomputesOnlyWhatChangedAndRewritesOnlyWhenNeeded) {
    test::TempDir dir;
    const fs::path cachePath = dir / "cache.json";
    std::vector<fs::path> paths;
    for (const char* name : {"a.hvp", "b.hvp", "c.hvp"}) {
        paths.push_back(dir / name);
        test::WritePatch(paths.back());
    }
    PresetSummaryCache cache;
    // Each pass re-reads the cache file into the same cache, builds the current paths and writes
    // back. It returns the summaries and whether Write rewrote the file.
    const auto pass = [&](std::uint64_t& filesRead) {
        std::vector<SummaryFile> files;
        for (const auto& p : paths) files.push_back(Stamped(p));
        cache.Read(cachePath);
        const PatchSummaries s = cache.Build(files, 1, &filesRead);
        std::error_code error;
        const bool written = cache.Write(cachePath, files, error);
        EXPECT_FALSE(error);
        return std::make_pair(s, written);
    };
    std::uint64_t filesRead = 0;
    EXPECT_TRUE(pass(filesRead).second);
    EXPECT_EQ(filesRead, 3u);

    const FileState before = StateOf(cachePath);
    EXPECT_FALSE(pass(filesRead).second);
    EXPECT_EQ(filesRead, 0u);
    // No read and no write: the cache file keeps its bytes, inode and write time.
    EXPECT_TRUE(Unchanged(before, StateOf(cachePath)));

    // Touching one file (same content, new time) recomputes that one alone.
    test::WritePatch(paths[1], 1.0, 0.0);
    // 1,600,000,000 s is 16,000,000,000,000,000 ticks, whose part above 10^9 is 16,000,000, as
    // checked below.
    SetWriteTime(paths[1], 1'600'000'000, 0);
    const auto [summaries, written] = pass(filesRead);
    EXPECT_EQ(filesRead, 1u);
    EXPECT_TRUE(written);
    EXPECT_EQ(summaries[1]->keyMode, 3);
    EXPECT_EQ(json::parse(test::ReadText(cachePath))["entries"][1][2], 16'000'000);

    // A deleted file leaves the file, not the memory.
    fs::remove(paths[0]);
    paths.erase(paths.begin());
    // The deleted file's entry leaves the cache file, so the file is rewritten, yet no patch is
    // read.
    EXPECT_TRUE(pass(filesRead).second);
    EXPECT_EQ(filesRead, 0u);
    const json entries = json::parse(test::ReadText(cachePath))["entries"];
    ASSERT_EQ(entries.size(), 2u);
    // entries[0] is now b.hvp, the first remaining path.
    EXPECT_EQ(entries[0][0], PathToUtf8(paths[0]));

    // A dropped record is computed again.
    cache.Drop(paths[1]);
    EXPECT_TRUE(pass(filesRead).second);
    EXPECT_EQ(filesRead, 1u);
}

TEST(SummaryCache, FilesWithoutAValidStampAreComputedEveryTimeAndNeverStored) {
    test::TempDir dir;
    const SummaryFile gone{dir / "gone.hvp", 0, 0, false};
    PresetSummaryCache cache;
    for (int pass = 0; pass < 2; ++pass) {
        std::uint64_t filesRead = 0;
        EXPECT_EQ(cache.Build({gone}, 1, &filesRead)[0], std::nullopt);
        EXPECT_EQ(filesRead, 1u);
    }
    std::error_code error;
    // Write still succeeds, but an unstamped file adds no entry.
    ASSERT_TRUE(cache.Write(dir / "cache.json", {gone}, error));
    EXPECT_EQ(json::parse(test::ReadText(dir / "cache.json"))["entries"], json::array());

    // A file the scan could not stat gets one more try and is stored when that works.
    test::WritePatch(dir / "late.hvp", 1.0, 0.0);
    std::uint64_t filesRead = 0;
    cache.Build({SummaryFile{dir / "late.hvp", 0, 0, false}}, 1, &filesRead);
    // The first Build stamps late.hvp itself and stores its record, so this Build with the real
    // stamp reads nothing.
    cache.Build({Stamped(dir / "late.hvp")}, 1, &filesRead);
    EXPECT_EQ(filesRead, 0u);
}

// By the values shown, the cap is half the argument rounded down, at least 1, with 32 giving 8.
TEST(SummaryThreads, OneExtraThreadPer32FilesUpToHalfTheHardware) {
    EXPECT_EQ(SummaryThreadCap(0), 1);
    EXPECT_EQ(SummaryThreadCap(3), 1);
    EXPECT_EQ(SummaryThreadCap(8), 4);
    EXPECT_EQ(SummaryThreadCap(15), 7);
    EXPECT_EQ(SummaryThreadCap(32), 8);

    struct Case {
        int files;
        int threadCap;
        int started; // threads besides the caller
    };
    test::TempDir dir;
    for (int i = 0; i < 400; ++i) test::WritePatch(dir / ("p" + std::to_string(i) + ".hvp"), i % 4 / 3.0);
    // Extra threads grow by one per full 32 files and stay below the cap. 40 files give 1, 64 give
    // 2, 31 give 0, 400 files under cap 8 give 7, and cap 0 starts none.
    for (const Case c : {Case{40, SummaryThreadCap(8), 1}, Case{400, SummaryThreadCap(32), 7}, Case{31, 8, 0},
                         Case{64, 8, 2}, Case{400, 0, 0}}) {
        PresetSummaryCache cache;
        std::atomic<int> started{0};
        cache.SetThreadStarter([&](std::function<void()> body) {
            ++started;
            return std::thread(std::move(body));
        });
        std::vector<SummaryFile> files;
        for (int i = 0; i < c.files; ++i) files.push_back(Stamped(dir / ("p" + std::to_string(i) + ".hvp")));
        const PatchSummaries s = cache.Build(files, c.threadCap);
        EXPECT_EQ(started.load(), c.started) << c.files << " files, cap " << c.threadCap;
        for (int i = 0; i < c.files; ++i) {
            ASSERT_TRUE(s[static_cast<std::size_t>(i)]);
            ASSERT_EQ(s[static_cast<std::size_t>(i)]->keyMode, i % 4) << i;
        }
    }
}

TEST(SummaryThreads, AThreadThatFailsToStartStopsFurtherStartsAndTheWorkGoesOn) {
    test::TempDir dir;
    std::vector<SummaryFile> files;
    for (int i = 0; i < 300; ++i) {
        const fs::path p = dir / ("p" + std::to_string(i) + ".hvp");
        test::WritePatch(p, i % 4 / 3.0);
        files.push_back(Stamped(p));
    }
    for (const int failAt : {0, 2}) {
        PresetSummaryCache cache;
        int attempts = 0;
        cache.SetThreadStarter([&](std::function<void()> body) {
            // resource_unavailable_try_again is the code std::thread raises when no thread can be
            // made; attempt failAt throws it.
            if (attempts++ == failAt) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            return std::thread(std::move(body));
        });
        std::uint64_t filesRead = 0;
        const PatchSummaries s = cache.Build(files, 8, &filesRead);
        // Starting stops at the failing attempt: 1 attempt for failAt 0, and 3 for failAt 2.
        EXPECT_EQ(attempts, failAt + 1);
        // The threads already running and the caller still read all 300 files.
        EXPECT_EQ(filesRead, 300u);
        for (std::size_t i = 0; i < files.size(); ++i) {
            ASSERT_TRUE(s[i]);
            ASSERT_EQ(s[i]->keyMode, static_cast<int>(i % 4)) << i;
        }
    }
}

} // namespace
} // namespace hlv
