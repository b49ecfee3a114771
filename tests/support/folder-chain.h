// A chain of folders "d/d/.../d" with one file at the bottom, made and removed one level at a
// time from the folder above (or, going back up, through ".."): by full paths, making it would
// cost depth squared, and past PATH_MAX it could not be made or removed at all.
#pragma once

#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hlv::test {

// The folder `depth` levels below root (opened), or -1.
inline int OpenChainBottom(const std::filesystem::path& root, int depth, bool make) {
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < depth && fd >= 0; ++i) {
        if (make) ::mkdirat(fd, "d", 0755);
        const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    return fd;
}

// True when the chain and its file `name` holding `text` were made.
inline bool MakeFolderChain(const std::filesystem::path& root, int depth, const char* name,
                            const std::string& text) {
    const int fd = OpenChainBottom(root, depth, true);
    if (fd < 0) return false;
    const int file = ::openat(fd, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool written =
        file >= 0 && ::write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (file >= 0) ::close(file);
    ::close(fd);
    return written;
}

inline void RemoveFolderChain(const std::filesystem::path& root, int depth, const char* name) {
    int fd = OpenChainBottom(root, depth, false);
    if (fd < 0) return;
    ::unlinkat(fd, name, 0);
    for (int i = 0; i < depth && fd >= 0; ++i) {
        const int up = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = up;
        if (fd >= 0 && ::unlinkat(fd, "d", AT_REMOVEDIR) != 0) break;
    }
    if (fd >= 0) ::close(fd);
}

} // namespace hlv::test
