// ParseCommandLine; see app-options.h.
#include "app/app-options.h"

#include <charconv>
#include <cstring>

namespace hlv {

AppOptions ParseCommandLine(const std::vector<std::string>& args) {
    AppOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--screenshot") {
            if (i + 1 < args.size()) options.screenshotPath = args[++i];
        } else if (args[i] == "--no-io") {
            options.noIo = true;
        }
    }
    if (!options.screenshotPath.empty()) options.noIo = true;
    return options;
}

int ScreenshotLimitMs(const char* variableValue) {
    if (variableValue == nullptr) return kDefaultScreenshotLimitMs;
    int ms = 0;
    const char* end = variableValue + std::strlen(variableValue);
    const auto result = std::from_chars(variableValue, end, ms);
    return result.ec == std::errc() && result.ptr == end && ms > 0 ? ms : kDefaultScreenshotLimitMs;
}

} // namespace hlv
