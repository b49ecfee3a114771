// StartHelperProcess and the collection of helpers; see helper-process.h.
#include "platform/helper-process.h"

#include "platform/folders.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string_view>
#include <system_error>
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

// Released helpers, collected by a thread of their own while any is left: the plug-in's views
// and instances that would tick may all be gone (a host that deletes the editor with its
// instance). At the module's end the collector stops, and each helper left gets a moment to end
// by itself, then is stopped.
class Released {
  public:
    ~Released() {
        std::unique_lock<std::mutex> lock(mMutex);
        mStop = true;
        mWake.notify_all();
        if (mCollector.joinable()) {
            lock.unlock();
            mCollector.join();
            lock.lock();
        }
        const auto deadline = Clock::now() + std::chrono::milliseconds(500);
        while (!mHelpers.empty() && Clock::now() < deadline) {
            std::erase_if(mHelpers, [](const Helper& h) { return Collected(h.pid); });
            if (!mHelpers.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        for (const Helper& h : mHelpers) {
            ::kill(h.pid, SIGKILL);
            while (::waitpid(h.pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
    void Add(pid_t pid, int endLimitMs) {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mStop) return;
        mHelpers.push_back({pid, Clock::now() + std::chrono::milliseconds(endLimitMs), false});
        if (mCollecting) {
            mWake.notify_all();
            return;
        }
        // The last collector found nothing left and is ending or has ended.
        if (mCollector.joinable()) mCollector.join();
        try {
            mCollector = std::thread([this] { Collect(); });
            mCollecting = true;
        } catch (const std::system_error&) {
            // No thread to be had: the views' and instances' ticks collect it (ReapHelperProcesses).
        }
    }
    void Reap() {
        std::lock_guard<std::mutex> lock(mMutex);
        std::erase_if(mHelpers, [](const Helper& h) { return Collected(h.pid); });
    }
    std::size_t Count() {
        std::lock_guard<std::mutex> lock(mMutex);
        return mHelpers.size();
    }

  private:
    using Clock = std::chrono::steady_clock;
    struct Helper {
        pid_t pid;
        Clock::time_point endBy; // killed when it has not ended by then
        bool killed;
    };

    // Looks for ended helpers every few milliseconds (a helper ends within a moment of its
    // connection closing) until none is left; one past its end limit is killed and collected
    // at the next look.
    void Collect() {
        std::unique_lock<std::mutex> lock(mMutex);
        while (!mStop) {
            std::erase_if(mHelpers, [](const Helper& h) { return Collected(h.pid); });
            if (mHelpers.empty()) break;
            const auto now = Clock::now();
            for (Helper& h : mHelpers) {
                if (h.killed || now < h.endBy) continue;
                ::kill(h.pid, SIGKILL);
                h.killed = true;
            }
            mWake.wait_for(lock, std::chrono::milliseconds(10));
        }
        mCollecting = false;
    }

    std::mutex mMutex;
    std::condition_variable mWake;
    std::vector<Helper> mHelpers;
    std::thread mCollector;
    bool mCollecting = false; // the collector runs and will look again
    bool mStop = false;       // the module ends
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

void ReleaseHelperProcess(pid_t pid, int endLimitMs) {
    if (pid <= 0 || Collected(pid)) return;
    ReleasedHelpers().Add(pid, endLimitMs);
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
