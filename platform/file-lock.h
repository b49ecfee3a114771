// An exclusive, non-waiting lock on the first byte of a lock file, shared by processes and by
// several modules in one process: it is an open-file-description lock, owned by the open file
// rather than by the process, so a second descriptor of this same process is refused too (a
// classic POSIX record lock would let two modules of one host both "hold" it).
#pragma once

#include <filesystem>
#include <system_error>

namespace hlv::platform {

class FileLock {
  public:
    FileLock() = default;
    ~FileLock() { Close(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Opens (creating when missing, never deleting) `path` for reading and writing and locks
    // its first byte without waiting. False with the system's error (EAGAIN or EACCES while
    // someone else holds it); the file is closed again then.
    bool TryLock(const std::filesystem::path& path, std::error_code& error);
    // Closing releases the lock; nothing when no file is open.
    void Close();
    bool Held() const { return mFd >= 0; }

  private:
    int mFd = -1;
};

} // namespace hlv::platform
