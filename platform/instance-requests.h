// The first copy's side of the single-instance socket: what a later start asked for
// (InstanceRequest), and RequestListener, which takes connections and reads their requests on the
// UI thread without ever waiting for a peer. One descriptor stands for all of it: it is readable
// when a connection comes, a request's bytes arrive or a deadline passes.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace hlv::platform {

// The words on the socket. A request ends where its sender ends its side.
inline constexpr char kInstanceRaiseRequest[] = "raise\n";
inline constexpr char kInstanceScreenshotRequest[] = "screenshot\n"; // then the file's path
inline constexpr char kInstanceWrittenAnswer[] = "written\n";
inline constexpr char kInstanceFailedAnswer[] = "failed\n"; // then the reason

// Sends all of `bytes`; false when the peer has gone (no SIGPIPE).
bool SendWholeOnSocket(int fd, const std::string& bytes);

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
    // `open` counts the listener's connections; the request gives its one back when it closes.
    InstanceRequest(Kind kind, std::filesystem::path path, int fd, std::shared_ptr<int> open = nullptr);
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
    std::shared_ptr<int> mOpen;
};

class RequestListener {
  public:
    struct Limits {
        // How long a connection may take to send its whole request; a peer writes it as soon as
        // it is connected, so this only bounds the descriptors a silent one holds.
        int requestMs = 2000;
        // How long the socket goes unwatched when taking a connection failed (out of
        // descriptors) or the connections below are all open.
        int pauseMs = 250;
        // Connections open at once, being read or waiting for their answer; the rest wait in
        // the socket's queue, and the process keeps its descriptors for its own work.
        int maxConnections = 64;
    };

    RequestListener() = default;
    ~RequestListener();
    RequestListener(const RequestListener&) = delete;
    RequestListener& operator=(const RequestListener&) = delete;

    // Takes over the listening socket (non-blocking); false with the reason when the descriptor
    // to watch could not be made (the socket is closed then).
    bool Start(int listenFd, const Limits& limits, std::string& error);
    // Closes the socket and every connection still being read.
    void Stop();

    // The descriptor to watch for readability; -1 when not started.
    int WatchFd() const { return mEpollFd; }

    // Does what is due without waiting: takes waiting connections (from this user only), reads
    // what has arrived, ends connections whose request did not come whole in time, and returns
    // the requests that are complete. `trouble` says why no connection could be taken, the
    // first time it happens after one could.
    std::vector<InstanceRequest> TakeRequests(std::string& trouble);

  private:
    struct Reading {
        int fd = -1;
        std::string text;
        std::chrono::steady_clock::time_point deadline;
    };
    using Clock = std::chrono::steady_clock;

    void AcceptWaiting(Clock::time_point now, std::string& trouble);
    void Pause(Clock::time_point now);
    void Watch(int fd, bool on);
    void ArmTimer();
    InstanceRequest Finish(Reading& reading, bool ended);

    Limits mLimits;
    int mListenFd = -1;
    int mEpollFd = -1;
    int mTimerFd = -1;
    std::vector<Reading> mReading;
    std::shared_ptr<int> mOpen = std::make_shared<int>(0); // connections open, read or held
    bool mPaused = false;
    Clock::time_point mResumeAt;
    bool mAcceptFailing = false;
};

} // namespace hlv::platform
