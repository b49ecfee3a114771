// InstanceRequest and RequestListener; see instance-requests.h.
#include "platform/instance-requests.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace hlv::platform {

namespace {

constexpr std::size_t kMaxRequestBytes = sizeof kInstanceScreenshotRequest + PATH_MAX;

bool RequestStartsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// Reads what has arrived, never waiting; true once the request is over: the peer ended its side
// (or the connection failed), or the most a request may hold has come.
bool ReadArrived(int fd, std::string& text) {
    char buf[1024];
    while (text.size() < kMaxRequestBytes) {
        const ssize_t n = ::recv(fd, buf, std::min(sizeof buf, kMaxRequestBytes - text.size()), MSG_DONTWAIT);
        if (n > 0) {
            text.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return !(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
    }
    return true;
}

} // namespace

bool SendWholeOnSocket(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

InstanceRequest::InstanceRequest(Kind kind, std::filesystem::path path, int fd, std::shared_ptr<int> open)
    : mKind(kind), mPath(std::move(path)), mFd(fd), mOpen(std::move(open)) {}

InstanceRequest::~InstanceRequest() {
    Close();
}

InstanceRequest::InstanceRequest(InstanceRequest&& other) noexcept
    : mKind(other.mKind), mPath(std::move(other.mPath)), mFd(std::exchange(other.mFd, -1)),
      mOpen(std::move(other.mOpen)) {}

InstanceRequest& InstanceRequest::operator=(InstanceRequest&& other) noexcept {
    if (this != &other) {
        Close();
        mKind = other.mKind;
        mPath = std::move(other.mPath);
        mFd = std::exchange(other.mFd, -1);
        mOpen = std::move(other.mOpen);
    }
    return *this;
}

void InstanceRequest::Answer(bool written, const std::string& why) {
    if (mFd < 0) return;
    // The asking process may have gone meanwhile: nothing to report.
    (void)SendWholeOnSocket(mFd, written ? std::string(kInstanceWrittenAnswer) : kInstanceFailedAnswer + why);
    Close();
}

void InstanceRequest::Close() {
    if (mFd < 0) return;
    ::close(mFd);
    mFd = -1;
    if (mOpen) --*mOpen;
    mOpen.reset();
}

RequestListener::~RequestListener() {
    Stop();
}

bool RequestListener::Start(int listenFd, const Limits& limits, std::string& error) {
    Stop();
    mLimits = limits;
    mListenFd = listenFd;
    mEpollFd = ::epoll_create1(EPOLL_CLOEXEC);
    mTimerFd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    epoll_event timer{};
    timer.events = EPOLLIN;
    timer.data.fd = mTimerFd;
    if (mEpollFd < 0 || mTimerFd < 0 || ::epoll_ctl(mEpollFd, EPOLL_CTL_ADD, mTimerFd, &timer) != 0) {
        error = std::string("cannot watch the socket: ") + std::strerror(errno);
        Stop();
        return false;
    }
    Watch(mListenFd, true);
    return true;
}

void RequestListener::Stop() {
    for (Reading& reading : mReading) {
        ::close(reading.fd);
        --*mOpen;
    }
    mReading.clear();
    for (int* fd : {&mListenFd, &mEpollFd, &mTimerFd}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
    mPaused = false;
    mAcceptFailing = false;
}

std::vector<InstanceRequest> RequestListener::TakeRequests(std::string& trouble) {
    std::vector<InstanceRequest> requests;
    if (mEpollFd < 0) return requests;
    std::uint64_t expirations = 0;
    (void)::read(mTimerFd, &expirations, sizeof expirations); // it is re-armed below
    const auto now = Clock::now();
    if (mPaused && now >= mResumeAt) {
        mPaused = false;
        Watch(mListenFd, true);
    }
    if (!mPaused) AcceptWaiting(now, trouble);
    for (Reading& reading : mReading) {
        const bool ended = ReadArrived(reading.fd, reading.text);
        if (ended || now >= reading.deadline) requests.push_back(Finish(reading, ended));
    }
    std::erase_if(mReading, [](const Reading& reading) { return reading.fd < 0; });
    ArmTimer();
    return requests;
}

void RequestListener::AcceptWaiting(Clock::time_point now, std::string& trouble) {
    while (*mOpen < mLimits.maxConnections) {
        const int fd = ::accept4(mListenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                mAcceptFailing = false;
                return;
            }
            // Out of descriptors or memory: the connection stays queued and the socket readable,
            // so watching it now would bring us back at once, for as long as the shortage lasts.
            if (!mAcceptFailing)
                trouble = std::string("accept: ") + std::strerror(errno) + "; new requests wait";
            mAcceptFailing = true;
            Pause(now);
            return;
        }
        mAcceptFailing = false;
        ucred peer{};
        socklen_t peerSize = sizeof peer;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) != 0 || peer.uid != ::getuid()) {
            ::close(fd);
            continue;
        }
        ++*mOpen;
        mReading.push_back({fd, {}, now + std::chrono::milliseconds(mLimits.requestMs)});
        Watch(fd, true);
    }
    Pause(now); // the rest wait in the socket's queue until a connection closes
}

void RequestListener::Pause(Clock::time_point now) {
    mPaused = true;
    mResumeAt = now + std::chrono::milliseconds(mLimits.pauseMs);
    Watch(mListenFd, false);
}

void RequestListener::Watch(int fd, bool on) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    // A connection that cannot be watched is still read at its deadline.
    (void)::epoll_ctl(mEpollFd, on ? EPOLL_CTL_ADD : EPOLL_CTL_DEL, fd, &event);
}

void RequestListener::ArmTimer() {
    std::optional<Clock::time_point> due;
    if (mPaused) due = mResumeAt;
    for (const Reading& reading : mReading)
        due = due ? std::min(*due, reading.deadline) : reading.deadline;
    itimerspec spec{}; // all zero: disarmed
    if (due) {
        // At least a nanosecond: zero would disarm a timer that is due now.
        const auto left =
            std::max<std::chrono::nanoseconds>(*due - Clock::now(), std::chrono::nanoseconds(1));
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
        spec.it_value.tv_sec = static_cast<time_t>(seconds.count());
        spec.it_value.tv_nsec = static_cast<long>((left - seconds).count());
    }
    (void)::timerfd_settime(mTimerFd, 0, &spec, nullptr);
}

InstanceRequest RequestListener::Finish(Reading& reading, bool ended) {
    using Kind = InstanceRequest::Kind;
    Watch(reading.fd, false);
    const bool screenshot = RequestStartsWith(reading.text, kInstanceScreenshotRequest);
    // Written where the asking process resolved it, or not at all: a relative path would be
    // resolved against this copy's working folder, and a path cut short names another file.
    const std::string path = screenshot ? reading.text.substr(sizeof kInstanceScreenshotRequest - 1) : "";
    // Closes the connection, unless it is handed on to wait for its answer.
    InstanceRequest request(Kind::kScreenshot, path, std::exchange(reading.fd, -1), mOpen);
    // A raise request may come without its end (an older copy's); what came in time counts.
    if (reading.text == kInstanceRaiseRequest) return {Kind::kRaise, {}, -1};
    if (!screenshot) return {};
    if (!ended) {
        request.Answer(false, "the request did not arrive whole in time");
        return {};
    }
    if (path.empty() || path.size() >= PATH_MAX || path.find('\0') != std::string::npos ||
        !std::filesystem::path(path).is_absolute()) {
        request.Answer(false, "the request named no absolute path");
        return {};
    }
    return request;
}

} // namespace hlv::platform
