// The command line: "--screenshot" <path> (which also means no I/O) and "--no-io".
#include "app/app-options.h"

#include <gtest/gtest.h>

namespace hlv {
namespace {

TEST(AppCommandLine, OptionsTable) {
    struct Case {
        std::vector<std::string> args;
        std::string screenshot;
        bool noIo;
    };
    const Case cases[] = {
        {{}, "", false},
        {{"--no-io"}, "", true},
        {{"--screenshot", "/tmp/a.png"}, "/tmp/a.png", true},
        {{"--screenshot"}, "", false}, // no path: the program runs normally, with devices
        {{"--screenshot", "--no-io"}, "--no-io", true},
        {{"--verbose", "x", "--no-io"}, "", true},
        {{"--screenshot", "a b.png", "--screenshot", "c.png"}, "c.png", true},
    };
    for (const auto& c : cases) {
        const AppOptions o = ParseCommandLine(c.args);
        EXPECT_EQ(o.screenshotPath, c.screenshot);
        EXPECT_EQ(o.noIo, c.noIo);
    }
}

TEST(AppCommandLine, ScreenshotLimitIsGenerousUnlessAPositiveNumberOfMillisecondsIsGiven) {
    const struct {
        const char* value;
        int ms;
    } cases[] = {
        {nullptr, kDefaultScreenshotLimitMs}, {"", kDefaultScreenshotLimitMs},   {"250", 250},
        {"1", 1},                             {"0", kDefaultScreenshotLimitMs},  {"-5", kDefaultScreenshotLimitMs},
        {"12x", kDefaultScreenshotLimitMs},   {"99999999999", kDefaultScreenshotLimitMs},
    };
    for (const auto& c : cases) EXPECT_EQ(ScreenshotLimitMs(c.value), c.ms) << (c.value ? c.value : "(unset)");
    EXPECT_GE(kDefaultScreenshotLimitMs, 60000);
}

} // namespace
} // namespace hlv
