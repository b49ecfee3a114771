// What the preset browser shows of a patch file without loading it: key mode, assign mode and
// tags, read from the document; and the size and write time by which a summary is known to be
// current.
#pragma once

#include "presets/patch-tags.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>

struct stat;

namespace hlv {

struct PatchSummary {
    std::int32_t keyMode = -1;    // -1 not given, else 0..3 (Whole, Split-2, Split-1, Dual)
    std::int32_t assignMode = -1; // -1 not given, else 0..4
    bool hasTags = false;         // the document carries a tag list (possibly empty)
    TagList tags;                 // meaningful when hasTags
    bool operator==(const PatchSummary&) const = default;
};

// A file's size and last write time; the time counts 100-ns ticks from 1970-01-01 UTC.
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t writeTime = 0;
};

// From a status already queried; none for a time beyond what the ticks can hold.
std::optional<FileStamp> FileStampOf(const struct stat& status);
// Queries the file following links; none when that fails.
std::optional<FileStamp> QueryFileStamp(const std::filesystem::path& path);

// round(v x count) with halves away from zero, v clamped to 0..1.
std::int32_t ChoiceIndex(double v, int count);
// ChoiceIndex of the number member `key` of `object`; -1 when the member is missing or not a
// number.
std::int32_t NormalizedChoiceIndex(const nlohmann::json& object, const char* key, int count);
// "patch"."params" "patch.keyMode" (of 0..3) and "patch.assignMode" (of 0..4), and the tags of
// "meta"."tags"; what is absent stays -1 / no tags.
PatchSummary ExtractPatchSummary(const nlohmann::json& document);
// The summary of a patch file, read as a stream (summary-reader.h): none when the file is no
// regular file or cannot be read, is over the JSON size limit, is not JSON or is no patch
// document. Opening never waits (a FIFO is refused).
std::optional<PatchSummary> ComputePatchSummary(const std::filesystem::path& path);

} // namespace hlv
