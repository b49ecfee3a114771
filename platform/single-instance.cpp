// SingleInstance; see single-instance.h.
#include "platform/single-instance.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace hlv::platform {

namespace {

constexpr std::size_t kMaxAnswerBytes = 4096;
constexpr int kMaxLinksFollowed = 40; // as the kernel follows them in one path
constexpr char kNoSharedName[] =
    "it names no file another process can open (a pipe, a socket, or a file removed while open)";

std::string ErrnoText(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

bool FillAddress(const std::filesystem::path& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    if (text.size() >= sizeof address.sun_path) return false; // would be cut: refuse
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

bool EnsurePrivateFolder(const std::filesystem::path& folder, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        error = "cannot create " + folder.string() + ": " + ec.message();
        return false;
    }
    ::chmod(folder.c_str(), 0700); // best effort: the folder may be shared by other files of ours
    return true;
}

bool StartsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// Reads until the peer ends its side, `limit` bytes have come or the deadline passes; false
// when the deadline passed first.
bool ReadUntilEnd(int fd, std::string& text, std::size_t limit,
                  std::chrono::steady_clock::time_point deadline) {
    char buf[1024];
    while (text.size() < limit) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count())));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const ssize_t n = ::read(fd, buf, std::min(sizeof buf, limit - text.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return true;
        text.append(buf, static_cast<std::size_t>(n));
    }
    return true;
}

// A connection to the first copy's socket, retried while it holds the lock but does not listen
// yet; -1 (with the reason) when none came within timeoutMs.
int ConnectToFirst(const std::filesystem::path& folder, const std::string& name, int timeoutMs,
                   std::string& error) {
    sockaddr_un address;
    if (!FillAddress(folder / (name + ".sock"), address)) {
        error = "socket path too long";
        return -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            error = ErrnoText("socket");
            return -1;
        }
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
        error = ErrnoText("connect");
        ::close(fd);
        if (std::chrono::steady_clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace

SingleInstance::~SingleInstance() {
    Release();
}

SingleInstance::Role SingleInstance::Acquire(const std::filesystem::path& folder, const std::string& name,
                                             std::string& error) {
    Release();
    if (!EnsurePrivateFolder(folder, error)) return Role::kError;
    const auto lockPath = folder / (name + ".lock");
    // Close-on-exec: a program we launch must not inherit (and so keep) the lock.
    mLockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (mLockFd < 0) {
        error = ErrnoText(("open " + lockPath.string()).c_str());
        return Role::kError;
    }
    while (::flock(mLockFd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        const bool held = errno == EWOULDBLOCK;
        if (!held) error = ErrnoText(("flock " + lockPath.string()).c_str());
        ::close(mLockFd);
        mLockFd = -1;
        return held ? Role::kOther : Role::kError;
    }

    // The lock is ours, so any socket file left there belongs to a copy that has ended.
    mSocketPath = folder / (name + ".sock");
    sockaddr_un address;
    if (!FillAddress(mSocketPath, address)) {
        error = "socket path too long: " + mSocketPath.string();
        mSocketPath.clear();
        return Role::kFirst;
    }
    ::unlink(mSocketPath.c_str());
    const int listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listenFd < 0 || ::bind(listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd, 4) != 0) {
        error = ErrnoText(("listen on " + mSocketPath.string()).c_str());
        if (listenFd >= 0) ::close(listenFd);
        ::unlink(mSocketPath.c_str());
        mSocketPath.clear();
    } else if (!mListener.Start(listenFd, mLimits, error)) {
        ::unlink(mSocketPath.c_str());
        mSocketPath.clear();
    }
    return Role::kFirst;
}

bool SingleInstance::SendRaiseRequest(const std::filesystem::path& folder, const std::string& name,
                                      int timeoutMs, std::string& error) {
    const int fd = ConnectToFirst(folder, name, timeoutMs, error);
    if (fd < 0) return false;
    const bool sent = SendWholeOnSocket(fd, kInstanceRaiseRequest);
    if (!sent) error = ErrnoText("send");
    ::close(fd);
    return sent;
}

bool SingleInstance::SendScreenshotRequest(const std::filesystem::path& folder, const std::string& name,
                                           const std::filesystem::path& file, int connectTimeoutMs,
                                           int answerTimeoutMs, std::string& error) {
    const int fd = ConnectToFirst(folder, name, connectTimeoutMs, error);
    if (fd < 0) return false;
    // The end of our side marks the end of the path, whatever bytes it holds.
    if (!SendWholeOnSocket(fd, kInstanceScreenshotRequest + file.string()) || ::shutdown(fd, SHUT_WR) != 0) {
        error = ErrnoText("send");
        ::close(fd);
        return false;
    }
    std::string answer;
    const bool ended =
        ReadUntilEnd(fd, answer, kMaxAnswerBytes,
                     std::chrono::steady_clock::now() + std::chrono::milliseconds(answerTimeoutMs));
    ::close(fd);
    if (answer == kInstanceWrittenAnswer) return true;
    if (StartsWith(answer, kInstanceFailedAnswer)) {
        error = answer.substr(sizeof kInstanceFailedAnswer - 1);
    } else if (!ended) {
        error = "the running copy did not answer within " + std::to_string(answerTimeoutMs / 1000) + " s";
    } else {
        error = "the running copy ended before it wrote the picture";
    }
    return false;
}

void SingleInstance::Release() {
    mListener.Stop();
    // The socket file goes while the lock is still held, so it never removes a successor's.
    if (!mSocketPath.empty()) {
        ::unlink(mSocketPath.c_str());
        mSocketPath.clear();
    }
    if (mLockFd >= 0) {
        ::close(mLockFd);
        mLockFd = -1;
    }
}

bool ResolveForAnotherProcess(const std::filesystem::path& file, std::filesystem::path& resolved,
                              std::string& error) {
    std::filesystem::path current = file;
    for (int links = 0; links <= kMaxLinksFollowed; ++links) {
        char name[PATH_MAX];
        if (::realpath(current.c_str(), name) != nullptr) {
            // A link to a descriptor reads as a name even when the file has none ("pipe:[12]",
            // "/tmp/a.png (deleted)"): the name counts only when it is the same file.
            struct stat here {};
            struct stat there {};
            if (::stat(current.c_str(), &here) != 0 || ::stat(name, &there) != 0 || here.st_dev != there.st_dev ||
                here.st_ino != there.st_ino) {
                error = kNoSharedName;
                return false;
            }
            resolved = name;
            return true;
        }
        if (errno != ENOENT) {
            error = ErrnoText("cannot resolve the path");
            return false;
        }
        struct stat status {};
        if (::stat(current.c_str(), &status) == 0) {
            error = kNoSharedName; // there, yet only through a descriptor
            return false;
        }
        // Not there yet: its folder's name and its own. When that is a link to nothing, the file
        // is made where the link leads, so the link is followed as the kernel would.
        if (::realpath(current.parent_path().c_str(), name) == nullptr) {
            error = ErrnoText("cannot resolve the folder");
            return false;
        }
        const std::filesystem::path folder = name;
        resolved = folder / current.filename();
        const ssize_t n = ::readlink(resolved.c_str(), name, sizeof name - 1);
        if (n < 0) return true;
        name[n] = '\0';
        current = folder / std::filesystem::path(name); // an absolute link target replaces the folder
    }
    errno = ELOOP;
    error = ErrnoText("cannot resolve the path");
    return false;
}

} // namespace hlv::platform
