// WriteFileAtomic; see atomic-write.h.
#include "core/atomic-write.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace hlv {

namespace fs = std::filesystem;

namespace {

std::atomic<unsigned long long> gAttemptCounter{0};

class AtomicWriteCategoryImpl : public std::error_category {
public:
    const char* name() const noexcept override { return "hlv.atomic-write"; }
    std::string message(int value) const override {
        return value == static_cast<int>(AtomicWriteError::kNoTemporaryFolder)
                   ? "no fresh temporary folder could be made"
                   : "unknown atomic-write error";
    }
};

std::error_code Errno(int e) { return {e, std::generic_category()}; }

// Writes all bytes to a new file and makes them durable before the rename publishes them.
bool WriteContent(const fs::path& file, std::string_view bytes, AtomicSync sync) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    bool ok = true;
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (ok && sync == AtomicSync::kNow && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    return ok;
}

// Makes a rename in the folder durable: until its folder is synced, a power cut may still
// bring the old name back. Some file systems cannot sync a folder; the rename stands anyway.
void SyncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

// Moves without ever replacing: renameat2(RENAME_NOREPLACE) where the file system has it,
// otherwise link + unlink, which fails with EEXIST just the same.
int RenameNoReplace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    const int e = errno;
    if (e != EINVAL && e != ENOSYS && e != ENOTSUP) return e;
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

// The file that opening `path` would reach through links in its last element: each link is
// read and resolved against the folder that holds it. A missing file is its own target.
bool FinalLinkTarget(const fs::path& path, fs::path& target, std::error_code& error) {
    fs::path current = path;
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 && errno != ENOENT) {
            error = Errno(errno);
            return false;
        }
        if (!S_ISLNK(st.st_mode)) {
            target = current;
            return true;
        }
        const fs::path next = fs::read_symlink(current, error);
        if (error) return false;
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    error = Errno(ELOOP);
    return false;
}

constexpr std::string_view kWriteFolderPrefix = ".hlv-install-";

bool AllDigits(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Changed kStaleWriteFolderAge ago or earlier; a time in the future (a skewed clock) is fresh.
bool IsStale(const struct stat& status) {
    timespec now {};
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
    const auto age = std::chrono::seconds(now.tv_sec - status.st_mtim.tv_sec) +
                     std::chrono::nanoseconds(now.tv_nsec - status.st_mtim.tv_nsec);
    return age >= kStaleWriteFolderAge;
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

} // namespace

bool IsWriteFolderName(std::string_view name) {
    if (name.substr(0, kWriteFolderPrefix.size()) != kWriteFolderPrefix) return false;
    std::string_view rest = name.substr(kWriteFolderPrefix.size());
    if (!rest.empty() && rest.front() == '-') rest.remove_prefix(1);
    const auto dash = rest.find('-');
    return dash != std::string_view::npos && AllDigits(rest.substr(0, dash)) && AllDigits(rest.substr(dash + 1));
}

bool RemoveStaleWriteFolder(int folderFd, const char* name) {
    struct stat status {};
    if (!IsWriteFolderName(name) || ::fstatat(folderFd, name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(status.st_mode) || !IsStale(status)) {
        return false;
    }
    // Opened without following a link, so nothing outside this folder is ever removed.
    const int fd = ::openat(folderFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd));
    if (!dir) {
        ::close(fd);
        return false;
    }
    bool onlyContent = true;
    while (const dirent* item = ::readdir(dir.get())) {
        const std::string_view entry(item->d_name);
        if (entry != "." && entry != ".." && entry != "content") onlyContent = false;
    }
    if (!onlyContent) return false; // something we did not put there: left alone
    struct stat content {};
    if (::fstatat(fd, "content", &content, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(content.st_mode) || !IsStale(content) || ::unlinkat(fd, "content", 0) != 0) return false;
    }
    return ::unlinkat(folderFd, name, AT_REMOVEDIR) == 0;
}

std::size_t RemoveStaleWriteFolders(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 0;
    std::vector<std::string> names;
    {
        const int listFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        const std::unique_ptr<DIR, DirCloser> dir(listFd >= 0 ? ::fdopendir(listFd) : nullptr);
        if (!dir && listFd >= 0) ::close(listFd);
        if (dir) {
            while (const dirent* item = ::readdir(dir.get()))
                if (IsWriteFolderName(item->d_name)) names.emplace_back(item->d_name);
        }
    }
    std::size_t removed = 0;
    for (const auto& name : names)
        if (RemoveStaleWriteFolder(fd, name.c_str())) ++removed;
    ::close(fd);
    return removed;
}

const std::error_category& AtomicWriteCategory() {
    static const AtomicWriteCategoryImpl category;
    return category;
}

std::error_code make_error_code(AtomicWriteError e) { return {static_cast<int>(e), AtomicWriteCategory()}; }

bool WriteFileAtomic(const fs::path& target, std::string_view bytes, bool replace, std::error_code& error,
                     AtomicSync sync) {
    error.clear();
    const fs::path parent = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    // A write killed midway leaves its folder behind; the next write here clears such leftovers.
    RemoveStaleWriteFolders(parent);
    fs::path folder;
    for (int attempt = 0; attempt < kAtomicWriteAttempts; ++attempt) {
        const auto ns = std::chrono::steady_clock::now().time_since_epoch().count();
        const auto counter = gAttemptCounter.fetch_add(1);
        const fs::path candidate =
            parent / (".hlv-install-" + std::to_string(static_cast<long long>(ns)) + "-" + std::to_string(counter));
        if (::mkdir(candidate.c_str(), 0700) == 0) {
            folder = candidate;
            break;
        }
        if (errno != EEXIST) {
            error = Errno(errno);
            return false;
        }
    }
    if (folder.empty()) {
        error = AtomicWriteError::kNoTemporaryFolder;
        return false;
    }

    const fs::path content = folder / "content";
    if (!WriteContent(content, bytes, sync)) {
        error = Errno(EIO);
    } else if (replace) {
        if (::rename(content.c_str(), target.c_str()) != 0) error = Errno(errno);
    } else if (const int e = RenameNoReplace(content, target); e != 0) {
        error = Errno(e);
    }
    if (!error && sync == AtomicSync::kNow) SyncFolder(parent);

    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return !error;
}

bool SyncFileSystem(const fs::path& path, std::error_code& error) {
    error.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = Errno(errno);
        return false;
    }
    if (::syncfs(fd) != 0) error = Errno(errno);
    ::close(fd);
    return !error;
}

bool WriteFileAtomicReplaceThroughLink(const fs::path& target, std::string_view bytes, std::error_code& error) {
    error.clear();
    fs::path file;
    if (!FinalLinkTarget(target, file, error)) return false;
    return WriteFileAtomic(file, bytes, true, error);
}

} // namespace hlv
