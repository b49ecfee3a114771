// Helpers for the application's integration tests: child processes with their own
// environment, a private X server (Xvfb) and a private JACK server on the dummy driver, each
// started by the test and ended by process id.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace hlv::test {

using EnvOverrides = std::map<std::string, std::string>; // an empty value unsets the variable

// Starts argv (argv[0] a path or a name in PATH) with this process's environment changed by
// `env`; stdout and stderr go to `output` when given. -1 when it could not start.
pid_t Spawn(const std::vector<std::string>& argv, const EnvOverrides& env = {},
            const std::filesystem::path& output = {});
// The exit code; 128 + signal for a signalled child; -1 when it did not end within timeoutMs
// (it is then killed).
int WaitExit(pid_t pid, int timeoutMs);
// True while the process runs (not yet reaped).
bool Running(pid_t pid);
// Sends the signal and reaps the child (SIGKILL after timeoutMs). The exit code as WaitExit.
int Stop(pid_t pid, int signal, int timeoutMs = 5000);
// Runs to the end and returns its stdout; exitCode gets the code.
std::string RunCapture(const std::vector<std::string>& argv, const EnvOverrides& env, int timeoutMs,
                       int* exitCode = nullptr);
std::string ReadText(const std::filesystem::path& path);
// Polls `done` every 50 ms for up to timeoutMs.
bool WaitFor(const std::function<bool()>& done, int timeoutMs);

class Xvfb {
  public:
    Xvfb();
    ~Xvfb();
    bool Ok() const { return !mDisplay.empty(); }
    const std::string& Display() const { return mDisplay; }

  private:
    pid_t mPid = -1;
    std::string mDisplay;
};

class JackServer {
  public:
    explicit JackServer(std::string name);
    ~JackServer();
    bool Ok() const { return mOk; }
    const std::string& Name() const { return mName; }
    // "jack_lsp" output (one port per line), or with flags such as "-c".
    std::string Ports(const std::vector<std::string>& flags = {}) const;
    EnvOverrides Env() const;
    // What the server printed so far, for failure messages.
    std::string Log() const;

  private:
    std::string mName;
    pid_t mPid = -1;
    bool mOk = false;
};

// A private X server with this process's GTK started on it (X11 back end, GTK settings kept in
// memory), made at the first call and ended when the program exits: GTK starts once per
// process, so every suite of a program shares it. Null when either could not start.
const Xvfb* GtkDisplay();

// Grows the top-level window titled `title` on the X display by (dw, dh) pixels, as a user
// dragging its frame would. False when no such window exists.
bool ResizeXWindowBy(const std::string& display, const std::string& title, int dw, int dh);

// True when a window titled `title` exists on the display.
bool XWindowExists(const std::string& display, const std::string& title);
// Presses and releases Ctrl + the key named by `keysym` (an X keysym name such as "comma")
// through the XTEST extension, as a user's keyboard would.
bool PressCtrlKey(const std::string& display, const char* keysym);

// Presses and releases each key named by an X keysym ("s", "Return", "Escape") in turn, through
// the XTEST extension; the focused window gets them. False when a name has no key.
bool TypeKeys(const std::string& display, const std::vector<std::string>& keysyms);

// Width and height of a PNG file from its header; {0, 0} when it is not a PNG.
std::pair<int, int> PngSize(const std::filesystem::path& path);

} // namespace hlv::test
