// posix_spawn-based launching; see launch.h.
#include "platform/launch.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <utility>

extern char** environ;

namespace hlv::platform {

namespace {
// Children we started and have not reaped yet. They are collected, without waiting, at the
// next launch, so desktop helpers never pile up as zombies and no thread is needed.
std::mutex gChildrenMutex;
std::vector<pid_t> gChildren;

void ReapFinishedChildren() {
    std::lock_guard<std::mutex> lock(gChildrenMutex);
    std::erase_if(gChildren, [](pid_t p) { return ::waitpid(p, nullptr, WNOHANG) != 0; });
}

void KeepForReaping(pid_t pid) {
    std::lock_guard<std::mutex> lock(gChildrenMutex);
    gChildren.push_back(pid);
}

bool Spawn(const std::vector<std::string>& argv, pid_t& pid, std::string* error) {
    if (argv.empty()) {
        if (error) *error = "no program given";
        return false;
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A new process group keeps the child out of our terminal's signals.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    const int rc = posix_spawnp(&pid, args[0], nullptr, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        if (error) *error = std::strerror(rc);
        return false;
    }
    ReapFinishedChildren();
    return true;
}
} // namespace

bool LaunchDetached(const std::vector<std::string>& argv, std::string* error) {
    pid_t pid = 0;
    if (!Spawn(argv, pid, error)) return false;
    KeepForReaping(pid);
    return true;
}

bool OpenWithDesktop(const std::string& target, std::string* error) {
    return LaunchDetached({"xdg-open", target}, error);
}

WatchedLaunch::~WatchedLaunch() {
    HandOver();
}

WatchedLaunch::WatchedLaunch(WatchedLaunch&& other) noexcept : mPid(std::exchange(other.mPid, -1)) {}

WatchedLaunch& WatchedLaunch::operator=(WatchedLaunch&& other) noexcept {
    if (this != &other) {
        HandOver();
        mPid = std::exchange(other.mPid, -1);
    }
    return *this;
}

bool WatchedLaunch::Start(const std::vector<std::string>& argv, std::string* error) {
    HandOver();
    pid_t pid = 0;
    if (!Spawn(argv, pid, error)) return false;
    mPid = pid;
    return true;
}

std::optional<int> WatchedLaunch::Poll() {
    if (mPid <= 0) return std::nullopt;
    int status = 0;
    pid_t done = ::waitpid(mPid, &status, WNOHANG);
    while (done < 0 && errno == EINTR)
        done = ::waitpid(mPid, &status, WNOHANG);
    if (done == 0) return std::nullopt;
    mPid = -1;
    if (done < 0) return -1; // reaped elsewhere: its status is lost
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

void WatchedLaunch::HandOver() {
    if (mPid > 0) KeepForReaping(mPid);
    mPid = -1;
}

void WatchedOpeners::Open(const std::string& target, Failure failed) {
    Opener opener{{}, std::move(failed)};
    std::string error;
    // An argument vector, never a shell string: the target cannot become a command.
    if (!opener.launch.Start({"xdg-open", target}, &error)) {
        if (opener.failed) opener.failed("xdg-open could not start: " + error);
        return;
    }
    mOpeners.push_back(std::move(opener));
}

void WatchedOpeners::Poll() {
    std::vector<std::pair<Failure, int>> ended;
    for (auto it = mOpeners.begin(); it != mOpeners.end();) {
        const auto status = it->launch.Poll();
        if (!status) {
            ++it;
            continue;
        }
        // -1: how it ended is not known, so nothing is claimed.
        if (*status > 0 && it->failed) ended.emplace_back(std::move(it->failed), *status);
        it = mOpeners.erase(it);
    }
    // Reported once the list is settled: a report that shows a box spins the main loop, whose
    // idle tick may poll again.
    for (const auto& [failed, status] : ended) failed("xdg-open ended with status " + std::to_string(status));
}

} // namespace hlv::platform
