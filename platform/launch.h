// Starting other programs: always with an argument vector, never through a shell.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace hlv::platform {

// Starts argv[0] (looked up in PATH) detached from this process and does not wait for it.
// False when it could not be started; `error` then holds the reason.
bool LaunchDetached(const std::vector<std::string>& argv, std::string* error = nullptr);

// Opens a document, folder or URL with the desktop's default handler (xdg-open).
bool OpenWithDesktop(const std::string& target, std::string* error = nullptr);

// A program started as LaunchDetached does whose end the caller learns without waiting for it
// (the desktop's opener says by its exit status whether a program took the document).
class WatchedLaunch {
  public:
    WatchedLaunch() = default;
    // A child still running is left to be reaped by a later launch.
    ~WatchedLaunch();
    WatchedLaunch(WatchedLaunch&& other) noexcept;
    WatchedLaunch& operator=(WatchedLaunch&& other) noexcept;
    WatchedLaunch(const WatchedLaunch&) = delete;
    WatchedLaunch& operator=(const WatchedLaunch&) = delete;

    // False (with the reason) when it could not be started.
    bool Start(const std::vector<std::string>& argv, std::string* error = nullptr);
    // Never waits: nothing while the program runs (or none was started); once it has ended,
    // its exit status (128 + the signal that ended it), given once, the child reaped; -1 when
    // its status is lost (a host that ignores SIGCHLD has its children reaped by the system).
    std::optional<int> Poll();

  private:
    void HandOver();

    int mPid = -1;
};

// Documents, folders and URLs handed to the desktop's opener (xdg-open), each opener watched until
// it ends: xdg-open ends with 0 once a program has the target (or, without a desktop of its own,
// once the program it ran closes) and with another status when nothing could open it (3: no
// program for it). UI thread only.
class WatchedOpeners {
  public:
    // Why nothing opened the target: "xdg-open could not start: <reason>" or "xdg-open ended with
    // status <n>".
    using Failure = std::function<void(const std::string& why)>;

    // Starts the opener for `target` as one argument; `failed` is called at once when it cannot
    // be started, else by the Poll that finds it ended without a program for the target.
    void Open(const std::string& target, Failure failed);
    // Never waits (the idle tick): reaps the openers that have ended and calls `failed` for each
    // that ended with a failure. An opener whose status is lost is not reported.
    void Poll();
    std::size_t Running() const { return mOpeners.size(); }

  private:
    struct Opener {
        WatchedLaunch launch;
        Failure failed;
    };
    std::vector<Opener> mOpeners;
};

} // namespace hlv::platform
