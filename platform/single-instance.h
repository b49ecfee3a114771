// One running copy of a program per user: an exclusive flock on "<name>.lock" decides
// atomically which process is first (the kernel drops the lock when that process ends, however
// it ends). The first copy then listens on the UNIX socket "<name>.sock" in the same folder,
// so a later start can ask it to bring its window forward, or to write a screenshot to a file
// the later start names and say when it is written, before exiting.
#pragma once

#include "platform/instance-requests.h"

#include <filesystem>
#include <string>
#include <vector>

namespace hlv::platform {

class SingleInstance {
  public:
    enum class Role {
        kFirst, // this process holds the lock
        kOther, // another process holds it
        kError, // the lock could not be taken or asked for (error text says why)
    };

    SingleInstance() = default;
    explicit SingleInstance(const RequestListener::Limits& limits) : mLimits(limits) {}
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Creates `folder` (mode 0700) when missing, takes the lock without waiting and, when it
    // is ours, opens the listening socket (a socket that cannot be opened only leaves the
    // first copy unreachable: still kFirst, with `error` set).
    Role Acquire(const std::filesystem::path& folder, const std::string& name, std::string& error);

    // The descriptor to watch for readability (see RequestListener); -1 when nothing listens.
    int WatchFd() const { return mListener.WatchFd(); }

    // The requests that have come whole, from processes of this user only; never waits for a
    // peer. `trouble` as RequestListener::TakeRequests gives it.
    std::vector<InstanceRequest> TakeRequests(std::string& trouble) { return mListener.TakeRequests(trouble); }

    // Asks the first copy to come forward, retrying while it has the lock but is not yet
    // listening, for up to timeoutMs. False (with the reason) when nobody answered.
    static bool SendRaiseRequest(const std::filesystem::path& folder, const std::string& name, int timeoutMs,
                                 std::string& error);

    // Asks the first copy to write a screenshot to `file` (an absolute path, best as
    // ResolveForAnotherProcess gives it) and waits for its answer: connecting as SendRaiseRequest
    // does within connectTimeoutMs, then at most answerTimeoutMs for the answer. True once the
    // first copy says the file is written; false with its reason, or with why no answer came.
    static bool SendScreenshotRequest(const std::filesystem::path& folder, const std::string& name,
                                      const std::filesystem::path& file, int connectTimeoutMs,
                                      int answerTimeoutMs, std::string& error);

    // Gives up the lock and the socket (the destructor does the same).
    void Release();

  private:
    RequestListener::Limits mLimits;
    int mLockFd = -1;
    RequestListener mListener;
    std::filesystem::path mSocketPath;
};

// The name by which another process opens the file that `file` names in this one: every link
// followed, /dev/stdout and /proc/self/fd/1 included, so that a picture asked for there lands in
// the file this process would write; for a file not there yet, its folder resolved. False with
// the reason when the file has no such name: a pipe, a socket, or a file removed while open,
// reached here through a descriptor only.
bool ResolveForAnotherProcess(const std::filesystem::path& file, std::filesystem::path& resolved,
                              std::string& error);

} // namespace hlv::platform
