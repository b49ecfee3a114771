// TerminateSignals; see terminate-signals.h. The handlers only write a byte to a pipe that the
// loop watches and arm an alarm, both async-signal-safe; the alarm's handler gives the signal
// its default action and sends it again, so a blocked loop cannot hold the program.
#include "app/terminate-signals.h"

#include "core/logger.h"

#include <glib-unix.h>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace hlv {

namespace {

constexpr int kTerminateSignals[] = {SIGTERM, SIGINT};

int gWakeFd = -1;                    // the pipe's write end while an object lives
volatile sig_atomic_t gReceived = 0; // the last terminate signal caught

void SetAction(int signal, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

void OnTerminateSignal(int signal) {
    const int saved = errno;
    gReceived = signal;
    const char byte = 1;
    if (gWakeFd >= 0) (void)!::write(gWakeFd, &byte, 1);
    ::alarm(TerminateSignals::kLoopGraceSeconds);
    errno = saved;
}

// The loop did not come to the signal in time: its default action ends the program. Sent to the
// process, not the thread, since this thread may block it.
void OnLoopTooLate(int) {
    const int signal = gReceived;
    if (signal == 0) return;
    SetAction(signal, SIG_DFL, 0);
    ::kill(::getpid(), signal);
}

gboolean OnWakeCb(gint, GIOCondition, gpointer self) {
    static_cast<TerminateSignals*>(self)->OnWake();
    return G_SOURCE_CONTINUE;
}

} // namespace

TerminateSignals::TerminateSignals(std::function<void()> onTerminate) : mOnTerminate(std::move(onTerminate)) {
    if (::pipe2(mPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        HLV_LOG("TerminateSignals: no pipe (%d); SIGTERM and SIGINT keep their default action", errno);
        mPipe[0] = mPipe[1] = -1;
        return;
    }
    gReceived = 0;
    gWakeFd = mPipe[1];
    mSource = g_unix_fd_add(mPipe[0], G_IO_IN, OnWakeCb, this);
    SetAction(SIGALRM, OnLoopTooLate, 0);
    // Once: a second signal finds the default action.
    for (const int signal : kTerminateSignals)
        SetAction(signal, OnTerminateSignal, SA_RESTART | SA_RESETHAND);
    HLV_LOG("TerminateSignals: SIGTERM and SIGINT close the window from now on");
}

TerminateSignals::~TerminateSignals() {
    if (mPipe[0] < 0) return;
    for (const int signal : kTerminateSignals)
        SetAction(signal, SIG_DFL, 0);
    ::alarm(0);
    SetAction(SIGALRM, SIG_DFL, 0);
    gWakeFd = -1;
    g_source_remove(mSource);
    char byte = 0;
    const bool unhandled = ::read(mPipe[0], &byte, 1) == 1;
    ::close(mPipe[0]);
    ::close(mPipe[1]);
    // Caught after the loop had ended: it ends the program now, as it would have uncaught.
    if (unhandled && gReceived != 0) ::kill(::getpid(), gReceived);
}

void TerminateSignals::OnWake() {
    char bytes[16];
    while (::read(mPipe[0], bytes, sizeof bytes) > 0) {
    }
    ::alarm(0); // the loop has come to it
    mHandled = gReceived;
    HLV_LOG("main: %s received; closing the window", mHandled == SIGINT ? "SIGINT" : "SIGTERM");
    if (mOnTerminate) mOnTerminate();
}

} // namespace hlv
