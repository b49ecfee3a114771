// Copying the factory files into a library root: additive and never destructive. Missing files
// are created atomically without replacing anything; an existing file is left as it is, except
// that a user's copy of a tagged factory patch without tags gets the factory tags. A manifest
// in the settings folder records per root the version installed completely, so later starts
// skip the work; a lock file beside it keeps two processes (or modules) from installing at once.
#pragma once

#include "presets/factory-presets.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>

namespace hlv {

inline constexpr const char* kFactoryManifestName = "factory-presets.json";
inline constexpr int kFactoryManifestSchema = 2;

struct FactoryInstallResult {
    bool attempted = false; // an install pass ran
    std::uint64_t copied = 0;
    std::uint64_t kept = 0;
    std::uint64_t failed = 0;
    std::uint64_t tagged = 0;
    std::uint64_t tagFailed = 0;
    std::string error; // the first failure: "<path>: <reason>"; empty when none
};

// Installs `rows` under `root`. Unforced, a root already handled in this process, or recorded
// in the manifest with `version`, is skipped (attempted false). One pass at a time per
// process; another process's pass makes this one fail at once against the manifest path.
FactoryInstallResult InstallFactoryPresets(const std::filesystem::path& root, const std::filesystem::path& manifestPath,
                                           const std::string& version, std::span<const FactoryPresetFile> rows,
                                           bool force);

// The program's own table into `root`, with the manifest in the settings folder; a pass that
// ran is logged ("FactoryPresets: copied=...").
FactoryInstallResult FactoryPresets(const std::filesystem::path& root, bool force);

// failed += 1; the first error becomes "<path>: <reason>".
void RecordInstallError(FactoryInstallResult& result, const std::filesystem::path& path, const std::error_code& error);

// +1 when the row's tags were added to `target` (a patch file without tags of its own), -1
// when rewriting it failed, 0 when there was nothing to do.
int MergeFactoryTags(const std::filesystem::path& target, const FactoryPresetFile& row);

// Whether the file name's extension is ".hvp", ASCII letters compared lower-cased.
bool IsPatchFileName(const std::filesystem::path& path);

// Creates the manifest's folders and replaces it atomically (two-blank indentation, one final
// line feed). Text that is not valid UTF-8 (a root path that is not) is an error, not a throw.
bool WriteManifest(const std::filesystem::path& manifestPath, const nlohmann::json& document, std::error_code& error);

} // namespace hlv
