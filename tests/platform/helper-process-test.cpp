// Starting and collecting an editor helper: the connection on descriptor 3, signals as a fresh
// program has them whatever the host did to its own, no zombie after it ends however it ended,
// also with nothing left to tick, a missing program reported instead of started, and how often
// one that ended is started again.
#include "platform/helper-process.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace hlv::platform {
namespace {

// Everything the helper wrote until it closed its end.
std::string ReadAll(int fd) {
    std::string out;
    char buf[512];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0) break;
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

bool WaitUntilCollected(int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        ReapHelperProcesses();
        if (UnreapedHelperProcesses() == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(HelperProcess, TheHelperStartsCleanWithItsConnection) {
    // A host's thread that blocks signals and a process that ignores SIGPIPE.
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGTERM);
    sigaddset(&block, SIGCHLD);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &block, &old), 0);
    auto previous = std::signal(SIGPIPE, SIG_IGN);
    std::string error;
    // A host that points the library path at libraries of its own.
    ::setenv("HLV_TEST_HOST_LIBRARIES", "/opt/host/lib", 1);
    const HelperProcess helper = StartHelperProcess(
        "/bin/sh",
        {"-c", "grep -E '^Sig(Blk|Ign)' /proc/self/status >&3; read line || echo stdin-empty >&3; "
               "echo \"libraries=$HLV_TEST_HOST_LIBRARIES home=${HOME:+set}\" >&3"},
        {"HLV_TEST_HOST_LIBRARIES"}, error);
    ::unsetenv("HLV_TEST_HOST_LIBRARIES");
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    std::signal(SIGPIPE, previous);
    ASSERT_GT(helper.pid, 0) << error;
    const std::string said = ReadAll(helper.fd);
    // The masks are hexadecimal, bit n - 1 for signal n.
    const auto mask = [&](const char* name) {
        const auto at = said.find(name);
        return at == std::string::npos ? ~0ull
                                       : std::stoull(said.substr(at + std::strlen(name)), nullptr, 16);
    };
    const auto bit = [](int signal) { return 1ull << (signal - 1); };
    EXPECT_EQ(mask("SigBlk:\t"), 0ull) << said;
    EXPECT_EQ(mask("SigIgn:\t") & bit(SIGPIPE), 0ull) << said;
    EXPECT_NE(said.find("stdin-empty"), std::string::npos) << said;
    // The variables it was told to leave out are gone; the rest of the environment is there.
    EXPECT_NE(said.find("libraries= home=set"), std::string::npos) << said;
    ::close(helper.fd);
    ReleaseHelperProcess(helper.pid);
    EXPECT_TRUE(WaitUntilCollected(10000));
}

TEST(HelperProcess, AHelperEndsWhenItsConnectionClosesAndLeavesNoZombie) {
    std::string error;
    // The helper waits on its connection, as the editor helper does.
    const HelperProcess helper = StartHelperProcess("/bin/sh", {"-c", "cat <&3 >/dev/null"}, {}, error);
    ASSERT_GT(helper.pid, 0) << error;
    ReleaseHelperProcess(helper.pid);
    EXPECT_EQ(UnreapedHelperProcesses(), 1u); // still running: collected later, never waited on
    ::close(helper.fd);
    EXPECT_TRUE(WaitUntilCollected(10000));
    EXPECT_NE(::kill(helper.pid, 0), 0) << "the helper is still there";
}

// True once `pid` is gone altogether: ended and collected (a zombie still answers kill 0).
bool WaitUntilGone(pid_t pid, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(HelperProcess, AReleasedHelperIsCollectedHoweverItEndsThoughNothingTicksAnyMore) {
    // A host that deletes the editor with its instance: the helper is released while it still
    // runs, and no view or instance is left to call ReapHelperProcesses.
    struct Ending {
        const char* how;
        int endLimitMs;
        std::function<void(const HelperProcess&)> end;
    };
    const Ending endings[] = {
        {"its connection closes", kHelperEndLimitMs, [](const HelperProcess& h) { ::close(h.fd); }},
        {"killed", kHelperEndLimitMs,
         [](const HelperProcess& h) {
             ::kill(h.pid, SIGKILL);
             ::close(h.fd);
         }},
        {"crashes", kHelperEndLimitMs,
         [](const HelperProcess& h) {
             ::kill(h.pid, SIGSEGV);
             ::close(h.fd);
         }},
        // Stopped (or hung), it never notices its connection closing: killed at the end limit.
        {"outlives its connection", 300,
         [](const HelperProcess& h) {
             ::kill(h.pid, SIGSTOP);
             ::close(h.fd);
         }},
    };
    for (const Ending& e : endings) {
        std::string error;
        const HelperProcess helper = StartHelperProcess("/bin/sh", {"-c", "cat <&3 >/dev/null"}, {}, error);
        ASSERT_GT(helper.pid, 0) << error;
        ReleaseHelperProcess(helper.pid, e.endLimitMs);
        e.end(helper);
        EXPECT_TRUE(WaitUntilGone(helper.pid, 20000)) << e.how << ": left a zombie, or still runs";
    }
    EXPECT_EQ(UnreapedHelperProcesses(), 0u);
}

TEST(HelperProcess, AMissingProgramIsReportedNotStarted) {
    std::string error;
    const HelperProcess helper = StartHelperProcess("/nonexistent/halvora-editor", {}, {}, error);
    EXPECT_EQ(helper.pid, -1);
    EXPECT_EQ(helper.fd, -1);
    EXPECT_NE(error.find("/nonexistent/halvora-editor"), std::string::npos) << error;
}

TEST(HelperProcess, AHelperIsStartedAgainAtMostThreeTimesWithinAnyMinute) {
    RestartLimit limit(3, 60000);
    struct Step {
        std::int64_t atMs;
        bool allowed;
    };
    // Three quick crashes use the minute up; each start leaves it a minute after it was made.
    const Step steps[] = {{0, true},      {10, true},     {20, true},     {30, false},    {59999, false},
                          {60000, true},  {60005, false}, {60010, true},  {60020, true},  {60021, false},
                          {200000, true}, {200001, true}, {200002, true}, {200003, false}};
    for (const Step& step : steps)
        EXPECT_EQ(limit.Take(step.atMs), step.allowed) << "at " << step.atMs << " ms";
    // A new opening of the editor starts counting afresh.
    limit.Reset();
    EXPECT_TRUE(limit.Take(200004));
}

} // namespace
} // namespace hlv::platform
