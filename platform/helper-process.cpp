// StartHelperProcess and the collection of helpers; see helper-process.h.
#include "platform/helper-process.h"

#include "platform/folders.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace hlv::platform {

namespace {

// True when the child has ended and is collected, or is not ours to collect (a host that
// ignores SIGCHLD, or reaps every child itself).
bool Collected(pid_t pid) {
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    return r == pid || (r < 0 && errno != EINTR);
}

// Released helpers. At the module's end each gets a moment to end by itself, then is stopped.
class Released {
  public:
    ~Released() {
        std::lock_guard<std::mutex> lock(mMutex);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        while (!mPids.empty() && std::chrono::steady_clock::now() < deadline) {
            std::erase_if(mPids, Collected);
            if (!mPids.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        for (const pid_t pid : mPids) {
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
    void Add(pid_t pid) {
        std::lock_guard<std::mutex> lock(mMutex);
        mPids.push_back(pid);
    }
    void Reap() {
        std::lock_guard<std::mutex> lock(mMutex);
        std::erase_if(mPids, Collected);
    }
    std::size_t Count() {
        std::lock_guard<std::mutex> lock(mMutex);
        return mPids.size();
    }

  private:
    std::mutex mMutex;
    std::vector<pid_t> mPids;
};

Released& ReleasedHelpers() {
    static Released released;
    return released;
}

} // namespace

HelperProcess StartHelperProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                                 const std::vector<std::string>& unset, std::string& error) {
    ReapHelperProcesses();
    if (::access(program.c_str(), X_OK) != 0) {
        error = "cannot run " + program.string() + ": " + std::strerror(errno);
        return {};
    }
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
        error = std::string("no socket pair: ") + std::strerror(errno);
        return {};
    }
    // The child's end moves to descriptor 3; a dup2 onto itself would keep close-on-exec.
    if (sv[1] == kHelperChannelFd) {
        const int moved = ::fcntl(sv[1], F_DUPFD_CLOEXEC, kHelperChannelFd + 1);
        ::close(sv[1]);
        sv[1] = moved;
    }

    std::vector<std::string> argv;
    argv.push_back(program.string());
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (auto& a : argv)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);

    std::vector<char*> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        const auto name = entry.substr(0, entry.find('='));
        if (std::find(unset.begin(), unset.end(), name) == unset.end()) environment.push_back(*e);
    }
    environment.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, sv[1], kHelperChannelFd);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The host's thread may block signals and its process may ignore some; the helper starts
    // with none blocked and every one at its default.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, pointers.data(), environment.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    ::close(sv[1]);
    if (rc != 0) {
        ::close(sv[0]);
        error = "cannot start " + program.string() + ": " + std::strerror(rc);
        return {};
    }
    return {pid, sv[0]};
}

void ReleaseHelperProcess(pid_t pid) {
    if (pid <= 0 || Collected(pid)) return;
    ReleasedHelpers().Add(pid);
}

void ReapHelperProcesses() {
    ReleasedHelpers().Reap();
}

std::size_t UnreapedHelperProcesses() {
    return ReleasedHelpers().Count();
}

bool RestartLimit::Take(std::int64_t nowMs) {
    while (!mStarts.empty() && nowMs - mStarts.front() >= mWindowMs)
        mStarts.pop_front();
    if (static_cast<int>(mStarts.size()) >= mCount) return false;
    mStarts.push_back(nowMs);
    return true;
}

std::filesystem::path ThisModuleFolder() { return ThisModuleFile().parent_path(); }

} // namespace hlv::platform
