// The library scan and listing; see library-scan.h.
#include "presets/library-scan.h"

#include "core/atomic-write.h"
#include "core/files.h"
#include "core/logger.h"
#include "presets/patch-document.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <memory>
#include <numeric>
#include <sys/stat.h>
#include <thread>

namespace hlv {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Folders kept open so that the folders queued below them are opened relative to them (one name
// looked up, whatever the depth). Past this many, a folder is opened by its full path instead.
constexpr long kMaxOpenParents = 64;

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// An open folder that queued folders below it are opened from; counted while it lives.
struct OpenFolder {
    OpenFolder(FileHandle h, long& count) : handle(std::move(h)), openCount(count) { ++openCount; }
    ~OpenFolder() { --openCount; }
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;
    FileHandle handle;
    long& openCount;
};

// Paths are kept as plain text while scanning: a filesystem path holds each of its elements
// apart, which would make every folder cost as much as its depth.
struct QueuedFolder {
    std::string path;
    std::string name; // in its parent
    std::string relPath;
    std::shared_ptr<const OpenFolder> parent; // none: opened by its full path
};

std::string JoinPath(const std::string& folder, std::string_view name) {
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path = folder;
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

class FolderScan {
public:
    explicit FolderScan(LibraryScanReport& report) : mReport(report) {}

    std::vector<LibraryScanEntry> Run(const fs::path& root) {
        struct stat status {};
        if (::stat(root.c_str(), &status) == 0) MarkFolderVisited(mVisited, status);
        mQueue.push_back({root.native(), {}, {}, nullptr});
        // Folders still queued at the limit are not listed.
        for (std::size_t taken = 0; !mQueue.empty() && taken < kMaxLibraryFolders; ++taken) {
            const QueuedFolder folder = std::move(mQueue.front());
            mQueue.pop_front();
            List(folder, taken == 0);
        }
        mReport.foldersOverLimit += mQueue.size();
        return std::move(mEntries);
    }

private:
    FileHandle Open(const QueuedFolder& folder) {
        constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC;
        if (folder.parent) {
            ++mReport.folderLookups;
            return FileHandle(::openat(folder.parent->handle.Get(), folder.name.c_str(), kFlags));
        }
        const fs::path path(folder.path);
        mReport.folderLookups += static_cast<std::uint64_t>(std::distance(path.begin(), path.end()));
        return FileHandle(::open(folder.path.c_str(), kFlags));
    }

    // Lists one folder: patch files go to the entries, folders not seen before to the queue.
    void List(const QueuedFolder& folder, bool isRoot) {
        FileHandle handle = Open(folder);
        // A root that cannot be read is the snapshot's access error; a folder that vanished
        // since it was found held nothing to leave out.
        const bool gone = !handle && errno == ENOENT;
        const int listFd = handle ? ::fcntl(handle.Get(), F_DUPFD_CLOEXEC, 0) : -1;
        const std::unique_ptr<DIR, DirCloser> dir(listFd >= 0 ? ::fdopendir(listFd) : nullptr);
        if (!dir) {
            if (listFd >= 0) ::close(listFd);
            if (!isRoot && !gone) ++mReport.unreadableFolders;
            return;
        }
        const auto self = std::make_shared<const OpenFolder>(std::move(handle), mOpenParents);
        const int fd = self->handle.Get();
        std::vector<std::string> leftovers;
        bool refused = false;
        for (;;) {
            errno = 0;
            const dirent* item = ::readdir(dir.get());
            if (item == nullptr) {
                // The end, or an error: either way the folder is done, keeping what it gave.
                refused = refused || errno != 0;
                break;
            }
            const std::string_view name(item->d_name);
            if (name == "." || name == "..") continue;
            if (IsWriteFolderName(name)) {
                leftovers.emplace_back(name);
                continue;
            }
            // Status through links: a link to a folder is a folder; a broken link has none. A
            // folder that may be read but not searched refuses every status.
            struct stat status {};
            if (::fstatat(fd, item->d_name, &status, 0) != 0) {
                refused = refused || errno == EACCES;
                continue;
            }
            const bool isFolder = S_ISDIR(status.st_mode);
            if (!isFolder && !(S_ISREG(status.st_mode) && IsLibraryPatchFile(item->d_name))) continue;
            std::string path = JoinPath(folder.path, name);
            // A name that cannot go to the page and back, a path too long to open, or a top
            // folder named as a drive ("C:", whose page paths "C:/..." read as absolute) would be
            // listed and then fail to load: it is left out and counted instead.
            const bool driveFolder = isFolder && folder.relPath.empty() && name.size() == 2 &&
                                     StartsWithDrive(std::string(name) + '/');
            if (!IsUsableLibraryName(name) || path.size() >= PATH_MAX || driveFolder) {
                ++mReport.unusableNames;
                continue;
            }
            if (isFolder) {
                if (!MarkFolderVisited(mVisited, status)) continue;
                const bool share = self.use_count() > 1 || mOpenParents <= kMaxOpenParents;
                mQueue.push_back({std::move(path), std::string(name), JoinRelativePath(folder.relPath, item->d_name),
                                  share ? self : nullptr});
                continue;
            }
            LibraryScanEntry entry;
            entry.relPath = JoinRelativePath(folder.relPath, item->d_name);
            entry.path = fs::path(std::move(path));
            if (const auto stamp = FileStampOf(status)) {
                entry.size = stamp->size;
                entry.writeTime = stamp->writeTime;
                entry.statOk = true;
            }
            mEntries.push_back(std::move(entry));
        }
        if (refused) ++mReport.unreadableFolders;
        for (const auto& name : leftovers) RemoveStaleWriteFolder(fd, name.c_str());
    }

    LibraryScanReport& mReport;
    VisitedFolders mVisited;
    std::deque<QueuedFolder> mQueue;
    std::vector<LibraryScanEntry> mEntries;
    long mOpenParents = 0;
};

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

bool MarkFolderVisited(VisitedFolders& visited, const struct stat& status) {
    return visited.insert({static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)})
        .second;
}

bool IsUsableLibraryName(std::string_view name) {
    return name.find('\\') == std::string_view::npos && IsValidUtf8(name);
}

std::string JoinRelativePath(const std::string& parentRelPath, const fs::path& name) {
    if (parentRelPath.empty()) return PathToUtf8(name);
    return parentRelPath + "/" + PathToUtf8(name);
}

std::vector<LibraryScanEntry> ScanPresetFolders(const fs::path& root, LibraryScanReport* report) {
    LibraryScanReport local;
    return FolderScan(report != nullptr ? *report : local).Run(root);
}

json BuildLibraryListing(const fs::path& root, const LibraryListingContext& context, LibraryScanStats* stats) {
    LibraryScanReport scan;
    const std::vector<LibraryScanEntry> scanned = ScanPresetFolders(root, &scan);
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
    if (stats != nullptr) {
        stats->filesRead = filesRead;
        stats->scan = scan;
    }
    return listing;
}

json ScanPresetLibrary(const fs::path& root, LibraryScanStats* stats) {
    const LibraryListingContext context{PresetSummaryCache::Instance(), SummaryCachePath(),
                                        SummaryThreadCap(std::thread::hardware_concurrency()),
                                        FactoryPresetPaths()};
    return BuildLibraryListing(root, context, stats);
}

} // namespace hlv
