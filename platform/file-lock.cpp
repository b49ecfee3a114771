// The open-file-description lock of file-lock.h.
#include "platform/file-lock.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace hlv::platform {

bool FileLock::TryLock(const std::filesystem::path& path, std::error_code& error) {
    // Any lock this object already holds is dropped first, so a second TryLock never leaves a
    // descriptor open, even when the new attempt fails.
    Close();
    error.clear();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = std::error_code(errno, std::generic_category());
        return false;
    }
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 1;
    range.l_pid = 0; // required for open-file-description locks
    // F_OFD_SETLK never waits: a conflicting lock on that byte, through any other open of the
    // file, fails at once.
    if (::fcntl(fd, F_OFD_SETLK, &range) != 0) {
        error = std::error_code(errno, std::generic_category());
        ::close(fd);
        return false;
    }
    mFd = fd;
    return true;
}

void FileLock::Close() {
    if (mFd >= 0) {
        ::close(mFd);
        mFd = -1;
    }
}

} // namespace hlv::platform
