// A helper program started by a plug-in inside a host's process, connected by a socket pair:
// started with posix_spawn (no shell, an argument vector, signals back at their defaults, the
// socket as its descriptor 3), and collected without the caller ever waiting on it. A released
// helper is collected as soon as it has ended, however it ended, also when no view or instance
// of the plug-in is left to tick (a host that deletes the editor and its instance together): a
// collector thread runs while released helpers are still to be collected, and ends with the
// last. One that outlives its connection by the end limit (hung, or stopped) is killed; at the
// module's end what is left is stopped.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

namespace hlv::platform {

// The descriptor number a helper finds its end of the connection on.
inline constexpr int kHelperChannelFd = 3;

struct HelperProcess {
    pid_t pid = -1;
    int fd = -1; // this process's end of the connection (non-blocking, close-on-exec)
};

// Starts `program` with `args` (after the program's own name) in this process's environment
// without the variables named in `unset`; pid -1 with `error` set when it cannot start
// (missing, not executable, no sockets).
HelperProcess StartHelperProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                                 const std::vector<std::string>& unset, std::string& error);

// How long a released helper may take to end (its clipboard handed to the desktop's manager
// takes GTK up to 10 s) before it is killed.
inline constexpr int kHelperEndLimitMs = 15000;

// The helper is no longer wanted (its connection is closed already): it is collected now when
// it has ended, else by the collector as soon as it ends; after `endLimitMs` it is killed.
void ReleaseHelperProcess(pid_t pid, int endLimitMs = kHelperEndLimitMs);

// Collects released helpers that have ended, without waiting. Any thread.
void ReapHelperProcesses();

// Released helpers not yet collected.
std::size_t UnreapedHelperProcesses();

// How often a helper that ended is started again: at most `count` starts within any `windowMs`,
// so a helper that crashes as it starts is tried a few times and then left alone.
class RestartLimit {
  public:
    RestartLimit(int count, std::int64_t windowMs) : mCount(count), mWindowMs(windowMs) {}
    // True, and counted, when one more start fits at `nowMs` (a steady clock's milliseconds).
    bool Take(std::int64_t nowMs);
    void Reset() { mStarts.clear(); }

  private:
    int mCount;
    std::int64_t mWindowMs;
    std::deque<std::int64_t> mStarts; // within the last window, oldest first
};

// The folder of the shared object (or program) that holds this code.
std::filesystem::path ThisModuleFolder();

} // namespace hlv::platform
