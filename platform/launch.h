// Starting other programs: always with an argument vector, never through a shell.
#pragma once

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

} // namespace hlv::platform
