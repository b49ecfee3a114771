// The process-wide cache of patch summaries, keyed by the file's full path and valid while the
// file's size and write time stay the same, and its file "preset-summary-cache.json" that every
// deliverable shares. Missing or stale summaries are computed by the caller and up to seven
// worker threads.
#pragma once

#include "presets/patch-summary.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace hlv {

inline constexpr const char* kSummaryCacheFileName = "preset-summary-cache.json";
inline constexpr const char* kSummaryCacheFormat = "com.halvora.patchSummaryCache";
inline constexpr const char* kFileClockTimeUnit = "1/10000000"; // one write-time tick in seconds
inline constexpr int kSummaryCacheVersion = 1;
inline constexpr std::uint64_t kMaxSummaryCacheBytes = 64u * 1024u * 1024u; // larger files are ignored
inline constexpr int kMaxSummaryThreads = 8;                 // the calling thread included
inline constexpr std::size_t kFilesPerSummaryThread = 32;    // files to compute per extra thread

// One file to summarise; statOk tells whether size and writeTime are valid.
struct SummaryFile {
    std::filesystem::path path;
    std::uint64_t size = 0;
    std::int64_t writeTime = 0;
    bool statOk = false;
};

using PatchSummaries = std::vector<std::optional<PatchSummary>>;

// Threads for a machine with `hardwareThreads` (0: unknown): half of them, 1..8.
int SummaryThreadCap(unsigned hardwareThreads);
// Threads that compute `toCompute` summaries: one per 32 files, at most the cap.
int SummaryWorkerCount(std::size_t toCompute, int threadCap);

class PresetSummaryCache {
public:
    // The process's cache, made on first use.
    static PresetSummaryCache& Instance();

    PresetSummaryCache();
    PresetSummaryCache(const PresetSummaryCache&) = delete;
    PresetSummaryCache& operator=(const PresetSummaryCache&) = delete;

    // Loads the records of a cache file, at most once per path and process. A missing,
    // oversized, unparsable or foreign file is ignored; malformed entries are skipped; records
    // already in memory win.
    void Read(const std::filesystem::path& cachePath);
    // One summary per file, in order. Files whose record matches size and write time are not
    // read; the others are computed (filesRead counts them) and, when their stamp is valid,
    // stored.
    PatchSummaries Build(const std::vector<SummaryFile>& files, int threadCap, std::uint64_t* filesRead = nullptr);
    // Writes the records of `files` to the cache file when something changed since it was last
    // read or written. False with a zero error: nothing needed writing.
    bool Write(const std::filesystem::path& cachePath, const std::vector<SummaryFile>& files, std::error_code& error);
    // Forgets the record of one file.
    void Drop(const std::filesystem::path& file);

    // Starts one worker thread. Tests replace it to make starts fail; a start that throws
    // ends further starts and the work goes on.
    using ThreadStarter = std::function<std::thread(std::function<void()>)>;
    void SetThreadStarter(ThreadStarter starter);

private:
    struct Record {
        std::uint64_t size = 0;
        std::int64_t writeTime = 0;
        std::optional<PatchSummary> summary; // none is cached too
    };
    void ComputeOnThreads(const std::vector<SummaryFile>& files, const std::vector<std::size_t>& toCompute,
                          int threadCap, PatchSummaries& results);

    std::mutex mMutex; // guards every member below
    std::unordered_map<std::string, Record> mRecords; // key: the file's full path in UTF-8
    std::unordered_set<std::string> mLoadedCachePaths;
    std::uint64_t mChangeCounter = 0; // builds that stored a record
    std::uint64_t mSavedCounter = 0;  // the change count the cache file reflects
    std::string mSavedPath;           // the cache file last read or written
    std::uint64_t mSavedEntryCount = 0;
    ThreadStarter mStartThread;
};

// LocalDataFolder()/"preset-summary-cache.json"; nothing is created.
std::filesystem::path SummaryCachePath();

// The process's cache (PresetSummaryCache::Instance()).
void ReadSummaryCache(const std::filesystem::path& cachePath);
PatchSummaries BuildPatchSummaries(const std::vector<SummaryFile>& files, int threadCap,
                                   std::uint64_t* filesRead = nullptr);
bool WriteSummaryCache(const std::filesystem::path& cachePath, const std::vector<SummaryFile>& files,
                       std::error_code& error);
void DropSummaryCacheEntry(const std::filesystem::path& file);

} // namespace hlv
