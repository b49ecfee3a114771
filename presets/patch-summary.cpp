// Patch summaries and file stamps; see patch-summary.h.
#include "presets/patch-summary.h"

#include "core/files.h"
#include "core/json-limits.h"
#include "presets/summary-reader.h"

#include <algorithm>
#include <cmath>
#include <sys/stat.h>

namespace hlv {

namespace fs = std::filesystem;

namespace {
constexpr std::int64_t kTicksPerSecond = 10'000'000; // the cache's 100-ns tick
constexpr long kNanosecondsPerTick = 100;
} // namespace

std::optional<FileStamp> FileStampOf(const struct stat& status) {
    // st_mtim, not the library's file clock: that one counts from 2174 and goes negative.
    std::int64_t ticks = 0;
    if (__builtin_mul_overflow(static_cast<std::int64_t>(status.st_mtim.tv_sec), kTicksPerSecond, &ticks) ||
        __builtin_add_overflow(ticks, status.st_mtim.tv_nsec / kNanosecondsPerTick, &ticks) ||
        status.st_size < 0) {
        return std::nullopt;
    }
    return FileStamp{static_cast<std::uint64_t>(status.st_size), ticks};
}

std::optional<FileStamp> QueryFileStamp(const fs::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return FileStampOf(status);
}

std::int32_t ChoiceIndex(double v, int count) {
    return static_cast<std::int32_t>(std::round(std::clamp(v, 0.0, 1.0) * count));
}

std::int32_t NormalizedChoiceIndex(const nlohmann::json& object, const char* key, int count) {
    if (!object.is_object()) return -1;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number()) return -1;
    return ChoiceIndex(it->get<double>(), count);
}

PatchSummary ExtractPatchSummary(const nlohmann::json& document) {
    PatchSummary summary;
    if (!document.is_object()) return summary;
    if (const auto patch = document.find("patch"); patch != document.end() && patch->is_object()) {
        if (const auto params = patch->find("params"); params != patch->end() && params->is_object()) {
            summary.keyMode = NormalizedChoiceIndex(*params, "patch.keyMode", 3);
            summary.assignMode = NormalizedChoiceIndex(*params, "patch.assignMode", 4);
        }
    }
    if (const auto meta = document.find("meta"); meta != document.end() && meta->is_object()) {
        if (const auto tags = meta->find("tags"); tags != meta->end() && tags->is_array()) {
            summary.hasTags = true;
            summary.tags = TagsFromJson(*tags);
        }
    }
    return summary;
}

std::optional<PatchSummary> ComputePatchSummary(const fs::path& path) {
    std::string error;
    const FileHandle file = OpenRegularFile(path, error);
    if (!file) return std::nullopt;
    // Several of these run at once on the summary threads: a stream, never a whole document,
    // keeps each to one read buffer however large the file.
    struct stat status {};
    if (::fstat(file.Get(), &status) != 0 || static_cast<std::uintmax_t>(status.st_size) > kMaxJsonTextBytes)
        return std::nullopt;
    return SummaryOfPatchFile(file.Get());
}

} // namespace hlv
