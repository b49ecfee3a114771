// Crash handler; see crash-handler.h. Everything a handler needs (paths, the log's descriptor,
// the time-zone offset, an alternate signal stack, the unwinder) is prepared at installation,
// so the handlers themselves use only write, open, close, clock_gettime and backtrace.
#include "app/crash-handler.h"

#include "core/files.h"
#include "plugin/halvora.h"
#include "core/logger.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <mutex>
#include <string>

#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace hlv {

namespace {

constexpr std::size_t kPathBytes = 1024;
constexpr int kMaxFrames = 64;
constexpr std::size_t kAltStackBytes = 64 * 1024; // room for the handler after a stack overflow

std::atomic<bool> gReportWritten{false};
char gReportPath[kPathBytes] = {};
int gLogFd = -1;
long gUtcOffsetSeconds = 0;
std::filesystem::path gReportPathValue;

// A fixed buffer that signal handlers format into without the C library's printf.
struct SignalText {
    char buf[1536];
    std::size_t n = 0;
    void Add(const char* s) {
        while (s != nullptr && *s != '\0' && n + 1 < sizeof buf)
            buf[n++] = *s++;
    }
    void AddHex(std::uintptr_t v, int digits) {
        Add("0x");
        char tmp[2 * sizeof v];
        int k = 0;
        do {
            tmp[k++] = "0123456789ABCDEF"[v & 0xF];
            v >>= 4;
        } while ((v != 0 || k < digits) && k < static_cast<int>(sizeof tmp));
        while (k > 0 && n + 1 < sizeof buf)
            buf[n++] = tmp[--k];
    }
    void AddDec(long v, int width) {
        char tmp[24];
        int k = 0;
        const bool neg = v < 0;
        unsigned long u = neg ? 0ul - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
        do {
            tmp[k++] = static_cast<char>('0' + u % 10);
            u /= 10;
        } while ((u != 0 || k < width) && k < static_cast<int>(sizeof tmp));
        if (neg) Add("-");
        while (k > 0 && n + 1 < sizeof buf)
            buf[n++] = tmp[--k];
    }
};

void WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t w = ::write(fd, data, size);
        if (w < 0) {
            if (errno == EINTR) continue;
            return;
        }
        data += w;
        size -= static_cast<std::size_t>(w);
    }
}

// "[hh:mm:ss.mmm] " in local time, from the offset taken at installation.
void AddStamp(SignalText& t) {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    long secs = static_cast<long>(ts.tv_sec % 86400) + gUtcOffsetSeconds;
    secs = ((secs % 86400) + 86400) % 86400;
    t.Add("[");
    t.AddDec(secs / 3600, 2);
    t.Add(":");
    t.AddDec(secs / 60 % 60, 2);
    t.Add(":");
    t.AddDec(secs % 60, 2);
    t.Add(".");
    t.AddDec(ts.tv_nsec / 1000000, 3);
    t.Add("] ");
}

const char* SignalName(int sig) {
    switch (sig) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "signal";
    }
}

void OnFatalSignal(int sig, siginfo_t* info, void*) {
    SignalText message;
    message.Add("unhandled ");
    message.Add(SignalName(sig));
    message.Add(" code=");
    message.AddHex(static_cast<std::uintptr_t>(static_cast<unsigned>(info != nullptr ? info->si_code : 0)),
                   8);
    message.Add(" addr=");
    message.AddHex(reinterpret_cast<std::uintptr_t>(info != nullptr ? info->si_addr : nullptr), 1);
    message.buf[message.n] = '\0';
    WriteCrashReport(message.buf);
    // SA_RESETHAND has put the default action back; raising again ends the process with the
    // signal's own status (a fault would also recur on return, a sent signal would not).
    ::raise(sig);
}

void OnAbortSignal(int, siginfo_t*, void*) {
    WriteCrashReport("abort() called (SIGABRT)");
    // The default action is back (SA_RESETHAND); abort() raises again and the process ends.
}

void OnTerminate() {
    std::string message = "std::terminate (no active exception)";
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            message = std::string("std::terminate \xE2\x80\x94 uncaught exception: ") + e.what();
        } catch (...) {
            message = "std::terminate \xE2\x80\x94 uncaught non-std exception";
        }
    }
    WriteCrashReport(message.c_str());
    std::abort();
}

void Install() {
    gReportPathValue = TempFolder() / kCrashReportName;
    const std::string path = gReportPathValue.string();
    std::strncpy(gReportPath, path.c_str(), kPathBytes - 1);

    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    gUtcOffsetSeconds = local.tm_gmtoff;

    // backtrace() loads the unwinder on first use, which may allocate: do it now.
    void* frames[4];
    (void)::backtrace(frames, 4);

    static char altStack[kAltStackBytes];
    stack_t ss{};
    ss.ss_sp = altStack;
    ss.ss_size = sizeof altStack;
    ::sigaltstack(&ss, nullptr);

    struct sigaction fatal {};
    fatal.sa_sigaction = OnFatalSignal;
    fatal.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_ONSTACK;
    sigemptyset(&fatal.sa_mask);
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE})
        ::sigaction(sig, &fatal, nullptr);
    struct sigaction abortAction = fatal;
    abortAction.sa_sigaction = OnAbortSignal;
    ::sigaction(SIGABRT, &abortAction, nullptr);
    std::set_terminate(OnTerminate);

    HLV_LOG("AppCrashHandler installed (v%s, dump: %s)", kVersion, path.c_str());
    // The handler appends to the log through its own descriptor: the logger's mutex may be
    // held by the very thread that crashed.
    const auto logPath = Logger::Instance().Path();
    if (!logPath.empty()) gLogFd = ::open(logPath.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
}

} // namespace

void InstallCrashHandler() {
    static std::once_flag once;
    std::call_once(once, Install);
}

std::filesystem::path CrashReportPath() {
    return gReportPathValue;
}

void WriteCrashReport(const char* message) {
    if (gReportWritten.exchange(true)) return;

    if (gReportPath[0] != '\0') {
        const int fd = ::open(gReportPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) {
            SignalText head;
            head.Add("Halvora crash report\nversion: ");
            head.Add(kVersion);
            head.Add("\npid: ");
            head.AddDec(static_cast<long>(::getpid()), 1);
            head.Add("\nmessage: ");
            head.Add(message);
            head.Add("\nbacktrace:\n");
            WriteAll(fd, head.buf, head.n);
            void* frames[kMaxFrames];
            const int count = ::backtrace(frames, kMaxFrames);
            ::backtrace_symbols_fd(frames, count, fd);
            ::close(fd);
        }
    }

    if (gLogFd >= 0) {
        SignalText line;
        AddStamp(line);
        line.Add("FATAL: ");
        line.Add(message);
        line.Add(" (dump: ");
        line.Add(gReportPath);
        line.Add(")\n");
        WriteAll(gLogFd, line.buf, line.n);
    }
}

} // namespace hlv
