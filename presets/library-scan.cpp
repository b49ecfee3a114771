// The library scan and listing; see library-scan.h.
#include "presets/library-scan.h"

#include "core/files.h"
#include "core/logger.h"
#include "presets/patch-document.h"

#include <algorithm>
#include <deque>
#include <dirent.h>
#include <memory>
#include <numeric>
#include <sys/stat.h>
#include <thread>

namespace hlv {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

struct QueuedFolder {
    fs::path path;
    std::string relPath;
};

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// Lists one folder: patch files go to `entries`, folders not seen before to the queue.
void ListFolder(const QueuedFolder& folder, VisitedFolders& visited, std::deque<QueuedFolder>& queue,
                std::vector<LibraryScanEntry>& entries) {
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.path.c_str()));
    if (!dir) return; // unreadable or gone: nothing from here
    const int fd = ::dirfd(dir.get());
    // readdir gives NULL at the end and on an error alike: either way the folder is done.
    while (const dirent* item = ::readdir(dir.get())) {
        const std::string_view name(item->d_name);
        if (name == "." || name == "..") continue;
        // Status through links: a link to a folder is a folder; a broken link has none.
        struct stat status {};
        if (::fstatat(fd, item->d_name, &status, 0) != 0) continue;
        fs::path path = folder.path / item->d_name;
        if (S_ISDIR(status.st_mode)) {
            if (MarkFolderVisited(visited, path)) {
                queue.push_back({std::move(path), JoinRelativePath(folder.relPath, item->d_name)});
            }
        } else if (S_ISREG(status.st_mode) && IsLibraryPatchFile(path)) {
            LibraryScanEntry entry;
            entry.relPath = JoinRelativePath(folder.relPath, item->d_name);
            entry.path = std::move(path);
            if (const auto stamp = FileStampOf(status)) {
                entry.size = stamp->size;
                entry.writeTime = stamp->writeTime;
                entry.statOk = true;
            }
            entries.push_back(std::move(entry));
        }
    }
}

json ListingEntry(const LibraryScanEntry& file, const std::optional<PatchSummary>& summary) {
    json entry = json::object();
    entry["name"] = PatchDisplayName(file.path);
    entry["path"] = file.relPath;
    entry["isWhole"] = summary.has_value() && summary->keyMode == 0;
    if (summary) {
        if (summary->keyMode != -1) entry["keyMode"] = summary->keyMode;
        if (summary->assignMode != -1) entry["assignMode"] = summary->assignMode;
        if (summary->hasTags) entry["tags"] = summary->tags;
    }
    return entry;
}

} // namespace

bool IsLibraryPatchFile(const fs::path& path) { return HasPatchExtension(path, kPatchFileKind); }

bool MarkFolderVisited(VisitedFolders& visited, const fs::path& folder) {
    std::error_code ec;
    const fs::path canonical = fs::weakly_canonical(folder, ec);
    return visited.insert(PathToUtf8(ec ? folder : canonical)).second;
}

std::string JoinRelativePath(const std::string& parentRelPath, const fs::path& name) {
    if (parentRelPath.empty()) return PathToUtf8(name);
    return parentRelPath + "/" + PathToUtf8(name);
}

std::vector<LibraryScanEntry> ScanPresetFolders(const fs::path& root) {
    std::vector<LibraryScanEntry> entries;
    VisitedFolders visited;
    std::deque<QueuedFolder> queue;
    MarkFolderVisited(visited, root);
    queue.push_back({root, {}});
    // Folders still queued at the limit are not listed.
    for (std::size_t taken = 0; !queue.empty() && taken < kMaxLibraryFolders; ++taken) {
        const QueuedFolder folder = std::move(queue.front());
        queue.pop_front();
        ListFolder(folder, visited, queue, entries);
    }
    return entries;
}

json BuildLibraryListing(const fs::path& root, const LibraryListingContext& context, LibraryScanStats* stats) {
    const std::vector<LibraryScanEntry> scanned = ScanPresetFolders(root);
    std::vector<SummaryFile> files;
    files.reserve(scanned.size());
    for (const auto& entry : scanned) files.push_back({entry.path, entry.size, entry.writeTime, entry.statOk});

    context.cache.Read(context.cachePath);
    std::uint64_t filesRead = 0;
    const PatchSummaries summaries = context.cache.Build(files, context.threadCap, &filesRead);
    std::error_code error;
    context.cache.Write(context.cachePath, files, error);
    if (error) {
        HLV_LOG("PresetLibrary summary cache write failed: %s (%d) file=%s", SystemErrorText(error).c_str(),
                error.value(), PathToUtf8(context.cachePath).c_str());
    }

    // std::string compares as unsigned bytes, a prefix first: "B.hvp" < "Z/c.hvp" < "a.hvp".
    std::vector<std::size_t> order(scanned.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return scanned[a].relPath < scanned[b].relPath; });

    json listing = json::array();
    for (const std::size_t i : order) {
        json entry = ListingEntry(scanned[i], summaries[i]);
        if (context.factoryPaths.contains(scanned[i].relPath)) {
            entry["isFactory"] = true;
            if (stats != nullptr) stats->presentFactoryPaths.insert(scanned[i].relPath);
        }
        listing.push_back(std::move(entry));
    }
    if (stats != nullptr) stats->filesRead = filesRead;
    return listing;
}

json ScanPresetLibrary(const fs::path& root, LibraryScanStats* stats) {
    const LibraryListingContext context{PresetSummaryCache::Instance(), SummaryCachePath(),
                                        SummaryThreadCap(std::thread::hardware_concurrency()),
                                        FactoryPresetPaths()};
    return BuildLibraryListing(root, context, stats);
}

} // namespace hlv
