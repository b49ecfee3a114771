// One running copy of a program per user: an exclusive flock on "<name>.lock" decides
// atomically which process is first (the kernel drops the lock when that process ends, however
// it ends). The first copy then listens on the UNIX socket "<name>.sock" in the same folder,
// so a later start can ask it to bring its window forward, or to write a screenshot to a file
// the later start names and say when it is written, before exiting.
#pragma once

#include <filesystem>
#include <string>

namespace hlv::platform {

// What a later start asked the first copy for. A screenshot request keeps its connection open
// until it is answered; the asking process waits for that answer.
class InstanceRequest {
  public:
    enum class Kind {
        kNone,       // nothing usable arrived (another user, a malformed or unknown request)
        kRaise,      // bring the window forward
        kScreenshot, // write a picture of the editor to Path()
    };

    InstanceRequest() = default;
    InstanceRequest(Kind kind, std::filesystem::path path, int fd);
    ~InstanceRequest(); // closes the connection: an unanswered start learns the copy gave up
    InstanceRequest(InstanceRequest&& other) noexcept;
    InstanceRequest& operator=(InstanceRequest&& other) noexcept;
    InstanceRequest(const InstanceRequest&) = delete;
    InstanceRequest& operator=(const InstanceRequest&) = delete;

    Kind GetKind() const { return mKind; }
    // kScreenshot: the file, an absolute path as the asking process resolved it.
    const std::filesystem::path& Path() const { return mPath; }
    // kScreenshot: tells the waiting start whether the file was written, or why not, and closes
    // the connection. Later calls do nothing.
    void Answer(bool written, const std::string& why);

  private:
    void Close();

    Kind mKind = Kind::kNone;
    std::filesystem::path mPath;
    int mFd = -1;
};

class SingleInstance {
  public:
    enum class Role {
        kFirst, // this process holds the lock
        kOther, // another process holds it
        kError, // the lock could not be taken or asked for (error text says why)
    };

    SingleInstance() = default;
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Creates `folder` (mode 0700) when missing, takes the lock without waiting and, when it
    // is ours, opens the listening socket (a socket that cannot be opened only leaves the
    // first copy unreachable: still kFirst, with `error` set).
    Role Acquire(const std::filesystem::path& folder, const std::string& name, std::string& error);

    // The listening socket's descriptor to watch for readability; -1 when there is none.
    int ListenFd() const { return mListenFd; }

    // Takes one pending connection and reads its request, from a process of this user only.
    // Waits at most 200 ms for the request's bytes.
    InstanceRequest AcceptRequest();

    // Asks the first copy to come forward, retrying while it has the lock but is not yet
    // listening, for up to timeoutMs. False (with the reason) when nobody answered.
    static bool SendRaiseRequest(const std::filesystem::path& folder, const std::string& name, int timeoutMs,
                                 std::string& error);

    // Asks the first copy to write a screenshot to `file` (an absolute path) and waits for its
    // answer: connecting as SendRaiseRequest does within connectTimeoutMs, then at most
    // answerTimeoutMs for the answer. True once the first copy says the file is written; false
    // with its reason, or with why no answer came.
    static bool SendScreenshotRequest(const std::filesystem::path& folder, const std::string& name,
                                      const std::filesystem::path& file, int connectTimeoutMs,
                                      int answerTimeoutMs, std::string& error);

    // Gives up the lock and the socket (the destructor does the same).
    void Release();

  private:
    int mLockFd = -1;
    int mListenFd = -1;
    std::filesystem::path mSocketPath;
};

} // namespace hlv::platform
