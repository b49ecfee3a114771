// The standalone application's command line: "--screenshot" <path> and "--no-io".
#pragma once

#include <string>
#include <vector>

namespace hlv {

struct AppOptions {
    std::string screenshotPath; // PNG written 500 ms after the page's first full render; then the program ends
    bool noIo = false;          // no audio or MIDI device is opened
};

// How long screenshot mode waits for the page's first full render before it gives up (writing
// nothing, exit code 1): generous, since WebKit can take tens of seconds to start on a loaded
// machine. HLV_SCREENSHOT_LIMIT_MS, a positive number of milliseconds, sets another (tests).
inline constexpr const char* kScreenshotLimitVariable = "HLV_SCREENSHOT_LIMIT_MS";
inline constexpr int kDefaultScreenshotLimitMs = 120000;
int ScreenshotLimitMs(const char* variableValue);

// `args` without the program name. "--screenshot" takes the next argument (nothing when none
// follows); a screenshot path also means no I/O. Other arguments are ignored.
AppOptions ParseCommandLine(const std::vector<std::string>& args);

} // namespace hlv
