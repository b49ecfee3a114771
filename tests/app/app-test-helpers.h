// Helpers for the application's integration tests: a private X server (Xvfb) started by the
// test and ended by process id, and what the tests ask of its windows. Child processes and the
// private JACK server are in tests/support.
#pragma once

#include "tests/support/jack-server.h"
#include "tests/support/process.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

namespace hlv::test {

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

// A private X server with this process's GTK started on it (X11 back end, GTK settings kept in
// memory), made at the first call and ended when the program exits: GTK starts once per
// process, so every suite of a program shares it. Null when either could not start.
const Xvfb* GtkDisplay();

// Runs this process's GTK main loop until `done` holds or `limit` has passed, sleeping in the
// loop between events (a web process on a loaded machine gets the CPU a spinning wait would
// take); `done` is looked at after every event and at least every 20 ms.
bool RunMainLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

// Grows the top-level window titled `title` on the X display by (dw, dh) pixels, as a user
// dragging its frame would. False when no such window exists.
bool ResizeXWindowBy(const std::string& display, const std::string& title, int dw, int dh);

// True when a window titled `title` exists on the display.
bool XWindowExists(const std::string& display, const std::string& title);
// How many windows titled `title` exist on the display.
int XWindowCount(const std::string& display, const std::string& title);
// Presses and releases Ctrl + the key named by `keysym` (an X keysym name such as "comma")
// through the XTEST extension, as a user's keyboard would.
bool PressCtrlKey(const std::string& display, const char* keysym);

// Presses and releases each key named by an X keysym ("s", "Return", "Escape") in turn, through
// the XTEST extension; the focused window gets them. False when a name has no key.
bool TypeKeys(const std::string& display, const std::vector<std::string>& keysyms);

// Width and height of a PNG file from its header; {0, 0} when it is not a PNG.
std::pair<int, int> PngSize(const std::filesystem::path& path);
// How many different colours a PNG file's pixels have; 0 when it cannot be decoded. The drawn
// editor has thousands, its loading picture a few hundred (a gradient and three lines).
std::size_t PngColours(const std::filesystem::path& path);

} // namespace hlv::test
