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

constexpr char kRaiseRequest[] = "raise\n";
constexpr char kScreenshotRequest[] = "screenshot\n"; // followed by the file's path, then EOF
constexpr char kWrittenAnswer[] = "written\n";
constexpr char kFailedAnswer[] = "failed\n"; // followed by the reason
constexpr int kRequestReadMs = 200; // a well-behaved peer has written before it connects' end
constexpr std::size_t kMaxRequestBytes = sizeof kScreenshotRequest + PATH_MAX;
constexpr std::size_t kMaxAnswerBytes = 4096;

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

bool SendAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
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

InstanceRequest::InstanceRequest(Kind kind, std::filesystem::path path, int fd)
    : mKind(kind), mPath(std::move(path)), mFd(fd) {}

InstanceRequest::~InstanceRequest() {
    Close();
}

InstanceRequest::InstanceRequest(InstanceRequest&& other) noexcept
    : mKind(other.mKind), mPath(std::move(other.mPath)), mFd(std::exchange(other.mFd, -1)) {}

InstanceRequest& InstanceRequest::operator=(InstanceRequest&& other) noexcept {
    if (this != &other) {
        Close();
        mKind = other.mKind;
        mPath = std::move(other.mPath);
        mFd = std::exchange(other.mFd, -1);
    }
    return *this;
}

void InstanceRequest::Answer(bool written, const std::string& why) {
    if (mFd < 0) return;
    // The asking process may have gone meanwhile: no SIGPIPE, nothing to report.
    (void)SendAll(mFd, written ? std::string(kWrittenAnswer) : kFailedAnswer + why);
    Close();
}

void InstanceRequest::Close() {
    if (mFd >= 0) ::close(mFd);
    mFd = -1;
}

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
    mListenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (mListenFd < 0 || ::bind(mListenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(mListenFd, 4) != 0) {
        error = ErrnoText(("listen on " + mSocketPath.string()).c_str());
        if (mListenFd >= 0) ::close(mListenFd);
        mListenFd = -1;
        ::unlink(mSocketPath.c_str());
        mSocketPath.clear();
    }
    return Role::kFirst;
}

InstanceRequest SingleInstance::AcceptRequest() {
    using Kind = InstanceRequest::Kind;
    if (mListenFd < 0) return {};
    const int fd = ::accept4(mListenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return {};
    ucred peer{};
    socklen_t peerSize = sizeof peer;
    std::string text;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) != 0 || peer.uid != ::getuid()) {
        ::close(fd);
        return {};
    }
    // A raise request may come without its end (an older copy's); what came in time counts.
    ReadUntilEnd(fd, text, kMaxRequestBytes,
                 std::chrono::steady_clock::now() + std::chrono::milliseconds(kRequestReadMs));
    if (text == kRaiseRequest) {
        ::close(fd);
        return {Kind::kRaise, {}, -1};
    }
    if (!StartsWith(text, kScreenshotRequest)) {
        ::close(fd);
        return {};
    }
    // Written where the asking process resolved it, or not at all: a relative path would be
    // resolved against this copy's working folder.
    const std::string path = text.substr(sizeof kScreenshotRequest - 1);
    InstanceRequest request(Kind::kScreenshot, path, fd);
    if (path.empty() || path.size() >= PATH_MAX || path.find('\0') != std::string::npos ||
        !std::filesystem::path(path).is_absolute()) {
        request.Answer(false, "the request named no absolute path");
        return {};
    }
    return request;
}

bool SingleInstance::SendRaiseRequest(const std::filesystem::path& folder, const std::string& name,
                                      int timeoutMs, std::string& error) {
    const int fd = ConnectToFirst(folder, name, timeoutMs, error);
    if (fd < 0) return false;
    const bool sent = SendAll(fd, kRaiseRequest);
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
    if (!SendAll(fd, kScreenshotRequest + file.string()) || ::shutdown(fd, SHUT_WR) != 0) {
        error = ErrnoText("send");
        ::close(fd);
        return false;
    }
    std::string answer;
    const bool ended =
        ReadUntilEnd(fd, answer, kMaxAnswerBytes,
                     std::chrono::steady_clock::now() + std::chrono::milliseconds(answerTimeoutMs));
    ::close(fd);
    if (answer == kWrittenAnswer) return true;
    if (StartsWith(answer, kFailedAnswer)) {
        error = answer.substr(sizeof kFailedAnswer - 1);
    } else if (!ended) {
        error = "the running copy did not answer within " + std::to_string(answerTimeoutMs / 1000) + " s";
    } else {
        error = "the running copy ended before it wrote the picture";
    }
    return false;
}

void SingleInstance::Release() {
    if (mListenFd >= 0) {
        ::close(mListenFd);
        mListenFd = -1;
    }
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

} // namespace hlv::platform
