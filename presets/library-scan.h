// The listing of the preset library: a breadth-first scan of the folder tree for patch files
// (bounded in folders, safe against link cycles) and the browser's entries built from it with
// each file's summary.
#pragma once

#include "presets/factory-presets.h"
#include "presets/summary-cache.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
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

// What a scan left out, so the browser can say so, and the work it took.
struct LibraryScanReport {
    std::uint64_t foldersOverLimit = 0;  // found but not searched: the kMaxLibraryFolders bound was reached
    std::uint64_t unreadableFolders = 0; // folders that could not be opened, listed to the end or searched
    std::uint64_t unusableNames = 0;     // patch files and folders whose names or paths the browser cannot carry
    std::uint64_t folderLookups = 0;     // path elements the system looked up to open the folders
    bool LeftSomethingOut() const { return foldersOverLimit + unreadableFolders + unusableNames > 0; }
};

struct LibraryScanStats {
    std::uint64_t filesRead = 0;        // summaries computed from the files
    FactoryPathSet presentFactoryPaths; // relPaths of the listed factory files
    LibraryScanReport scan;
};

// A folder by its device and inode: the same folder however it is reached (a link, a bind
// mount), found in constant time whatever its depth.
struct FolderId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FolderId&) const = default;
};
struct FolderIdHash {
    std::size_t operator()(const FolderId& id) const noexcept {
        return std::hash<std::uint64_t>()(id.inode * 0x9E3779B97F4A7C15ull ^ id.device);
    }
};
using VisitedFolders = std::unordered_set<FolderId, FolderIdHash>;

// ".hvp" or ".hlvp", ASCII letters compared lower-cased; "x.hvp.bak" or ".hvp" alone are not.
bool IsLibraryPatchFile(const std::filesystem::path& path);
// True when the folder of this status (taken through links) was not yet in the set; it is now.
bool MarkFolderVisited(VisitedFolders& visited, const struct stat& status);
// A name the browser can carry to the page and back: valid UTF-8 without a backslash (page
// paths take a backslash for a separator, as Windows does).
bool IsUsableLibraryName(std::string_view name);
// "name" under an empty parent, else "parent/name".
std::string JoinRelativePath(const std::string& parentRelPath, const std::filesystem::path& name);

// The patch files below root in discovery order: folders breadth-first (links followed, each
// folder once, at most kMaxLibraryFolders), files in the order the file system lists them.
// Names the browser cannot carry, paths too long to open and top folders named as a drive
// ("C:") are left out. Folders that cannot be listed contribute nothing; it never fails.
// `report`, when given, counts what was left out.
// Leftovers of killed writes (RemoveStaleWriteFolder) are cleared in every folder listed.
std::vector<LibraryScanEntry> ScanPresetFolders(const std::filesystem::path& root,
                                                LibraryScanReport* report = nullptr);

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
