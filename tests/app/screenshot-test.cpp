// The Screenshot window command's file name: temporary folder, caption, local time.
#include "app/screenshot.h"

#include <gtest/gtest.h>

namespace hlv {
namespace {

TEST(ScreenshotCommand, FileNameIsCaptionAndLocalTimeInTheTemporaryFolder) {
    std::tm t{};
    t.tm_year = 2025 - 1900;
    t.tm_mon = 2; // March
    t.tm_mday = 7;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 3;
    EXPECT_EQ(ScreenshotCommandPath("/tmp/x", "Halvora", t), "/tmp/x/Halvora_screenshot_20250307_090503.png");
    EXPECT_EQ(ScreenshotCommandPath("/run/user/0", "Halvora FX", t),
              "/run/user/0/Halvora FX_screenshot_20250307_090503.png");
}

} // namespace
} // namespace hlv
