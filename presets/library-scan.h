// The listing of the preset library: a breadth-first scan of the folder tree for patch files
// (bounded in folders, safe against link cycles) and the browser's entries built from it with
// each file's summary.
#pragma once

#include "presets/factory-presets.h"
#include "presets/summary-cache.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

namespace hlv {

inline constexpr std::size_t kMaxLibraryFolders = 4096; // folders one scan lists, the root included

// One patch file found by the scan.
struct LibraryScanEntry {
    std::filesystem::path path; // the listed folder's path joined with the file name
    std::string relPath;        // UTF-8, relative to the root, '/' between elements
    std::uint64_t size = 0;
    std::int64_t writeTime = 0; // 100-ns ticks, as the summary cache counts them
    bool statOk = false;        // size and writeTime are valid
};

struct LibraryScanStats {
    std::uint64_t filesRead = 0;        // summaries computed from the files
    FactoryPathSet presentFactoryPaths; // relPaths of the listed factory files
};

// The weakly canonical forms (UTF-8) of the folders a scan has queued.
using VisitedFolders = std::unordered_set<std::string>;

// ".hvp" or ".hlvp", ASCII letters compared lower-cased; "x.hvp.bak" or ".hvp" alone are not.
bool IsLibraryPatchFile(const std::filesystem::path& path);
// True when the folder (its weakly canonical form, or the path itself when that fails) was not
// yet in the set; it is now.
bool MarkFolderVisited(VisitedFolders& visited, const std::filesystem::path& folder);
// "name" under an empty parent, else "parent/name".
std::string JoinRelativePath(const std::string& parentRelPath, const std::filesystem::path& name);

// The patch files below root in discovery order: folders breadth-first (links followed, each
// folder once, at most kMaxLibraryFolders), files in the order the file system lists them.
// Folders that cannot be listed contribute nothing; it never fails.
std::vector<LibraryScanEntry> ScanPresetFolders(const std::filesystem::path& root);

// What one listing works with; ScanPresetLibrary uses the process's own.
struct LibraryListingContext {
    PresetSummaryCache& cache;
    std::filesystem::path cachePath;
    int threadCap;
    const FactoryPathSet& factoryPaths;
};

// The browser's entries ordered by relPath byte by byte: "name", "path", "isWhole", and from a
// known summary "keyMode", "assignMode" and "tags"; "isFactory" for factory files. Reads and
// writes the summary cache file on the way; a failed write is logged and the listing goes on.
nlohmann::json BuildLibraryListing(const std::filesystem::path& root, const LibraryListingContext& context,
                                   LibraryScanStats* stats = nullptr);
// BuildLibraryListing with the process's summary cache, its file in the local data folder, a
// thread cap from the machine's hardware threads and the factory table's paths.
nlohmann::json ScanPresetLibrary(const std::filesystem::path& root, LibraryScanStats* stats = nullptr);

} // namespace hlv
