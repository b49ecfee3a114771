// A FIFO where a test's reader expects a file, and a bound on calls that would wait on it for
// ever: the call runs on a thread of its own; when it has not returned within the limit, the
// FIFO is opened for writing and closed again (which ends any read waiting on it) until the
// call comes back, so a failing test still ends.
#pragma once

#include <chrono>
#include <filesystem>
#include <future>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hlv::test {

inline constexpr std::chrono::seconds kHangLimit{10}; // generous: the calls take milliseconds

class Fifo {
  public:
    explicit Fifo(std::filesystem::path path) : mPath(std::move(path)) {
        std::filesystem::create_directories(mPath.parent_path());
        mMade = ::mkfifo(mPath.c_str(), 0600) == 0;
    }
    ~Fifo() { ::unlink(mPath.c_str()); }
    Fifo(const Fifo&) = delete;
    Fifo& operator=(const Fifo&) = delete;

    bool Made() const { return mMade; }
    const std::filesystem::path& Path() const { return mPath; }

    // Lets a reader blocked in open() or read() go on: it sees a writer come and go (EOF).
    void Release() const {
        const int fd = ::open(mPath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
    }

  private:
    std::filesystem::path mPath;
    bool mMade = false;
};

// True when `call` returned within kHangLimit; false when it had to be released from `fifo`.
template <typename Call> bool ReturnsWithoutWaiting(const Fifo& fifo, Call&& call) {
    auto done = std::async(std::launch::async, std::forward<Call>(call));
    if (done.wait_for(kHangLimit) == std::future_status::ready) {
        done.get();
        return true;
    }
    while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
        fifo.Release();
    done.get();
    return false;
}

} // namespace hlv::test
