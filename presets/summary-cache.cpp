// The summary cache and its file; see summary-cache.h.
#include "presets/summary-cache.h"

#include "core/atomic-write.h"
#include "core/files.h"

#include <algorithm>
#include <atomic>
#include <limits>

namespace hlv {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A write time is stored as two numbers: ticks / 10^9 and the signed remainder. They are
// 100-ns ticks split in two, not seconds and nanoseconds.
constexpr std::int64_t kWriteTimeSplit = 1'000'000'000;

bool IsSummaryCacheDocument(const json& document) {
    if (!document.is_object()) return false;
    const auto version = document.find("version");
    return JsonStringMember(document, "format", "") == kSummaryCacheFormat &&
           JsonStringMember(document, "timeUnit", "") == kFileClockTimeUnit && version != document.end() &&
           version->is_number_integer() && version->get<std::int64_t>() == kSummaryCacheVersion;
}

// An integer that fits a signed 64-bit number.
bool SignedInteger(const json& value, std::int64_t& out) {
    if (!value.is_number_integer()) return false;
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::numeric_limits<std::int64_t>::max()) {
        return false;
    }
    out = value.get<std::int64_t>();
    return true;
}

struct ParsedEntry {
    std::string key;
    std::uint64_t size = 0;
    std::int64_t writeTime = 0;
    std::optional<PatchSummary> summary;
};

bool ParseSummaryCacheEntry(const json& entry, ParsedEntry& out) {
    if (!entry.is_array() || entry.size() != 5 || !entry[0].is_string() || !entry[1].is_number_unsigned()) {
        return false;
    }
    std::int64_t high = 0, low = 0;
    if (!SignedInteger(entry[2], high) || !SignedInteger(entry[3], low)) return false;
    // Values no file can have would overflow here; such an entry is not ours.
    if (__builtin_mul_overflow(high, kWriteTimeSplit, &out.writeTime) ||
        __builtin_add_overflow(out.writeTime, low, &out.writeTime)) {
        return false;
    }
    const json& summary = entry[4];
    out.summary.reset();
    if (!summary.is_null()) {
        std::int64_t keyMode = 0, assignMode = 0;
        if (!summary.is_array() || summary.size() != 3 || !SignedInteger(summary[0], keyMode) ||
            !SignedInteger(summary[1], assignMode) || keyMode < -1 || keyMode > 3 || assignMode < -1 ||
            assignMode > 4) {
            return false;
        }
        PatchSummary s;
        s.keyMode = static_cast<std::int32_t>(keyMode);
        s.assignMode = static_cast<std::int32_t>(assignMode);
        if (summary[2].is_array()) {
            s.hasTags = true;
            s.tags = TagsFromJson(summary[2]);
        } else if (!summary[2].is_null()) {
            return false;
        }
        out.summary = std::move(s);
    }
    out.key = entry[0].get<std::string>();
    out.size = entry[1].get<std::uint64_t>();
    return true;
}

json SummaryCacheEntry(const std::string& key, std::uint64_t size, std::int64_t writeTime,
                       const std::optional<PatchSummary>& summary) {
    json s = nullptr;
    if (summary) {
        s = json::array({summary->keyMode, summary->assignMode,
                         summary->hasTags ? json(summary->tags) : json(nullptr)});
    }
    return json::array({key, size, writeTime / kWriteTimeSplit, writeTime % kWriteTimeSplit, std::move(s)});
}

} // namespace

int SummaryThreadCap(unsigned hardwareThreads) {
    return static_cast<int>(std::clamp<unsigned>(hardwareThreads / 2, 1, kMaxSummaryThreads));
}

int SummaryWorkerCount(std::size_t toCompute, int threadCap) {
    const std::size_t wanted = toCompute / kFilesPerSummaryThread + 1;
    return static_cast<int>(std::min<std::size_t>(wanted, static_cast<std::size_t>(std::max(threadCap, 1))));
}

PresetSummaryCache& PresetSummaryCache::Instance() {
    static PresetSummaryCache cache;
    return cache;
}

PresetSummaryCache::PresetSummaryCache()
    : mStartThread([](std::function<void()> body) { return std::thread(std::move(body)); }) {}

void PresetSummaryCache::SetThreadStarter(ThreadStarter starter) {
    std::lock_guard lock(mMutex);
    mStartThread = std::move(starter);
}

void PresetSummaryCache::Read(const fs::path& cachePath) {
    const std::string cacheKey = PathToUtf8(cachePath);
    {
        std::lock_guard lock(mMutex);
        if (!mLoadedCachePaths.insert(cacheKey).second) return;
    }
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(cachePath, ec);
    if (ec || size > kMaxSummaryCacheBytes) return;
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!ReadFileBytes(cachePath, bytes, error)) return;
    const json document = json::parse(bytes.begin(), bytes.end(), nullptr, false, false);
    if (!IsSummaryCacheDocument(document)) return;
    const auto entries = document.find("entries");
    if (entries == document.end() || !entries->is_array()) return;

    std::vector<ParsedEntry> parsed;
    parsed.reserve(entries->size());
    ParsedEntry entry;
    for (const auto& element : *entries) {
        if (ParseSummaryCacheEntry(element, entry)) parsed.push_back(std::move(entry));
    }
    std::lock_guard lock(mMutex);
    for (auto& p : parsed) {
        mRecords.try_emplace(std::move(p.key), Record{p.size, p.writeTime, std::move(p.summary)});
    }
    if (mSavedPath.empty()) {
        mSavedPath = cacheKey;
        mSavedEntryCount = parsed.size();
        mSavedCounter = mChangeCounter;
    }
}

PatchSummaries PresetSummaryCache::Build(const std::vector<SummaryFile>& files, int threadCap,
                                         std::uint64_t* filesRead) {
    // Files the scan could not stat get one more try; without a valid stamp they are computed
    // every time and never stored.
    std::vector<SummaryFile> stamped = files;
    std::vector<std::string> keys;
    keys.reserve(files.size());
    for (auto& file : stamped) {
        if (!file.statOk) {
            if (const auto stamp = QueryFileStamp(file.path)) {
                file.size = stamp->size;
                file.writeTime = stamp->writeTime;
                file.statOk = true;
            }
        }
        keys.push_back(PathToUtf8(file.path));
    }

    PatchSummaries results(files.size());
    std::vector<std::size_t> toCompute;
    {
        std::lock_guard lock(mMutex);
        for (std::size_t i = 0; i < stamped.size(); ++i) {
            const auto it = stamped[i].statOk ? mRecords.find(keys[i]) : mRecords.end();
            if (it != mRecords.end() && it->second.size == stamped[i].size &&
                it->second.writeTime == stamped[i].writeTime) {
                results[i] = it->second.summary;
            } else {
                toCompute.push_back(i);
            }
        }
    }

    ComputeOnThreads(stamped, toCompute, threadCap, results);

    {
        std::lock_guard lock(mMutex);
        bool stored = false;
        for (const std::size_t i : toCompute) {
            if (!stamped[i].statOk) continue;
            mRecords.insert_or_assign(keys[i], Record{stamped[i].size, stamped[i].writeTime, results[i]});
            stored = true;
        }
        if (stored) ++mChangeCounter;
    }
    if (filesRead != nullptr) *filesRead = toCompute.size();
    return results;
}

void PresetSummaryCache::ComputeOnThreads(const std::vector<SummaryFile>& files,
                                          const std::vector<std::size_t>& toCompute, int threadCap,
                                          PatchSummaries& results) {
    if (toCompute.empty()) return;
    ThreadStarter start;
    {
        std::lock_guard lock(mMutex);
        start = mStartThread;
    }
    std::atomic<std::size_t> next{0};
    // Every thread takes the next file until none is left; each result slot has one writer.
    // Nothing may escape a worker (that would end the process): a file that fails in any
    // way, running out of memory included, summarises as none.
    const auto work = [&]() noexcept {
        for (;;) {
            const std::size_t position = next.fetch_add(1, std::memory_order_relaxed);
            if (position >= toCompute.size()) return;
            auto& slot = results[toCompute[position]];
            try {
                slot = ComputePatchSummary(files[toCompute[position]].path);
            } catch (...) {
                slot.reset();
            }
        }
    };
    std::vector<std::thread> threads;
    try {
        const int extra = SummaryWorkerCount(toCompute.size(), threadCap) - 1;
        threads.reserve(static_cast<std::size_t>(extra));
        for (int t = 0; t < extra; ++t) {
            std::thread thread = start(work);
            if (thread.joinable()) threads.push_back(std::move(thread)); // reserved: cannot throw
        }
    } catch (...) {
        // A thread that cannot start: carry on with those that did.
    }
    work();
    for (auto& thread : threads) thread.join();
}

bool PresetSummaryCache::Write(const fs::path& cachePath, const std::vector<SummaryFile>& files,
                               std::error_code& error) {
    error.clear();
    const std::string cacheKey = PathToUtf8(cachePath);
    std::vector<std::string> keys;
    keys.reserve(files.size());
    for (const auto& file : files) keys.push_back(PathToUtf8(file.path));

    json entries = json::array();
    std::uint64_t counter = 0;
    {
        std::lock_guard lock(mMutex);
        const auto present = static_cast<std::uint64_t>(
            std::count_if(keys.begin(), keys.end(), [&](const std::string& k) { return mRecords.contains(k); }));
        if (mChangeCounter == mSavedCounter && cacheKey == mSavedPath && present == mSavedEntryCount) return false;
        // Records of files no longer listed stay in memory but leave the file.
        for (const auto& key : keys) {
            const auto it = mRecords.find(key);
            if (it == mRecords.end()) continue;
            entries.push_back(SummaryCacheEntry(key, it->second.size, it->second.writeTime, it->second.summary));
        }
        counter = mChangeCounter;
    }
    const std::size_t written = entries.size();
    const json document = {{"entries", std::move(entries)},
                           {"format", kSummaryCacheFormat},
                           {"timeUnit", kFileClockTimeUnit},
                           {"version", kSummaryCacheVersion}};
    const std::string text = document.dump(-1, ' ', false, json::error_handler_t::replace);
    if (const fs::path parent = cachePath.parent_path(); !parent.empty()) {
        fs::create_directories(parent, error);
        if (error) return false;
    }
    if (!WriteFileAtomicReplace(cachePath, text, error)) return false;

    std::lock_guard lock(mMutex);
    mSavedPath = cacheKey;
    mSavedEntryCount = written;
    mSavedCounter = counter;
    return true;
}

void PresetSummaryCache::Drop(const fs::path& file) {
    const std::string key = PathToUtf8(file);
    std::lock_guard lock(mMutex);
    mRecords.erase(key);
}

fs::path SummaryCachePath() { return LocalDataFolder() / kSummaryCacheFileName; }

void ReadSummaryCache(const fs::path& cachePath) { PresetSummaryCache::Instance().Read(cachePath); }

PatchSummaries BuildPatchSummaries(const std::vector<SummaryFile>& files, int threadCap, std::uint64_t* filesRead) {
    return PresetSummaryCache::Instance().Build(files, threadCap, filesRead);
}

bool WriteSummaryCache(const fs::path& cachePath, const std::vector<SummaryFile>& files, std::error_code& error) {
    return PresetSummaryCache::Instance().Write(cachePath, files, error);
}

void DropSummaryCacheEntry(const fs::path& file) { PresetSummaryCache::Instance().Drop(file); }

} // namespace hlv
