// SIGTERM in the standalone application's main loop, each case in a child process of its own: a
// running loop closes the window (here: quits) and the program ends normally; a loop blocked
// in a call that never returns is ended by the signal's default action all the same; a signal
// the loop never came to ends the program once the loop is over.
#include "app/terminate-signals.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <csignal>
#include <functional>

#include <sys/wait.h>
#include <unistd.h>

namespace hlv {
namespace {

// What happened to a child: its exit code, or 128 + the signal that ended it.
int TerminateTestOutcome(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

// Runs `body` in a child that writes a byte to `ready` when the parent may send SIGTERM, sends
// it then and waits for the child's end (the child ends by itself or by the signal, within the
// grace time: no waiting on the clock here).
int TerminateTestRun(const std::function<void(int ready)>& body) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        body(pipeFds[1]);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    char byte = 0;
    const bool ready = ::read(pipeFds[0], &byte, 1) == 1;
    ::close(pipeFds[0]);
    if (ready) ::kill(child, SIGTERM);
    int status = 0;
    ::waitpid(child, &status, 0);
    return ready ? TerminateTestOutcome(status) : -1;
}

void TerminateTestReady(int ready) {
    const char byte = 1;
    (void)!::write(ready, &byte, 1);
}

TEST(TerminateSignals, ARunningLoopClosesTheWindowAndTheProgramEndsNormally) {
    const int outcome = TerminateTestRun([](int ready) {
        GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
        int handled = 0;
        {
            TerminateSignals terminate([&] { g_main_loop_quit(loop); });
            g_idle_add_once([](gpointer fd) { TerminateTestReady(*static_cast<int*>(fd)); }, &ready);
            g_main_loop_run(loop);
            handled = terminate.Handled();
        }
        ::_exit(handled == SIGTERM ? 7 : 3);
    });
    EXPECT_EQ(outcome, 7);
}

TEST(TerminateSignals, ALoopBlockedForEverIsEndedByTheSignalAllTheSame) {
    const int outcome = TerminateTestRun([](int ready) {
        GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
        TerminateSignals terminate([&] { g_main_loop_quit(loop); });
        struct Fds {
            int ready;
            int never[2];
        } fds{ready, {-1, -1}};
        if (::pipe(fds.never) != 0) ::_exit(4);
        g_idle_add_once(
            [](gpointer data) {
                const auto* f = static_cast<const Fds*>(data);
                TerminateTestReady(f->ready);
                char byte = 0;
                (void)!::read(f->never[0], &byte, 1); // as an open() of a FIFO without a writer
            },
            &fds);
        g_main_loop_run(loop);
        ::_exit(5);
    });
    EXPECT_EQ(outcome, 128 + SIGTERM);
}

TEST(TerminateSignals, ASignalTheLoopNeverCameToEndsTheProgramAfterIt) {
    const int outcome = TerminateTestRun([](int ready) {
        {
            TerminateSignals terminate([] { ::_exit(6); });
            TerminateTestReady(ready);
            ::pause(); // the signal comes; no loop runs to take it
        }
        ::_exit(5);
    });
    EXPECT_EQ(outcome, 128 + SIGTERM);
}

} // namespace
} // namespace hlv
