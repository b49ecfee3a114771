// Launching other programs: a watched launch tells how the program ended without ever waiting
// for it, and leaves no zombie once it has told.
#include "platform/launch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

namespace hlv::platform {
namespace {

// Polls until the program has ended (at most ten seconds: it ends on its own time).
std::optional<int> PollUntilEnded(WatchedLaunch& launch) {
    for (int i = 0; i < 1000; ++i) {
        if (const auto status = launch.Poll()) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

TEST(WatchedLaunch, TellsHowTheProgramEndedOnce) {
    struct Row {
        const char* script;
        int status;
    };
    const Row rows[] = {{"exit 0", 0}, {"exit 3", 3}, {"kill -9 $$", 128 + 9}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.script);
        WatchedLaunch launch;
        std::string error;
        ASSERT_TRUE(launch.Start({"sh", "-c", row.script}, &error)) << error;
        EXPECT_EQ(PollUntilEnded(launch), row.status);
        EXPECT_EQ(launch.Poll(), std::nullopt) << "told once, then reaped";
    }
}

TEST(WatchedLaunch, AProgramThatIsNotThereDoesNotStart) {
    WatchedLaunch launch;
    std::string error;
    EXPECT_FALSE(launch.Start({"hlv-no-such-program-here"}, &error));
    EXPECT_EQ(error, "No such file or directory");
    EXPECT_EQ(launch.Poll(), std::nullopt);
}

} // namespace
} // namespace hlv::platform
