// GlibRunLoop; see glib-run-loop.h.
#include "tools/vst3-host/glib-run-loop.h"

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <unistd.h>

namespace hlv::vst3host {

using namespace Steinberg;

namespace {

// GLib's numbers, as its headers define them.
constexpr int kIoIn = 1, kIoErr = 8, kIoHup = 16;
// Start passes both flag bits with the critical level, so criticals are caught whether GLib marks
// them fatal or recursive.
constexpr int kLogFlags = 1 | 2, kLogCritical = 8;

// The few GLib calls the loop needs, looked up by name.
struct Glib {
    // Each pointer stays null until Load finds it, and the register calls check their own pointer,
    // so before a successful Start they return kInvalidArgument.
    void* (*io_channel_unix_new)(int) = nullptr;
    unsigned (*io_add_watch)(void*, int, int (*)(void*, int, void*), void*) = nullptr;
    void (*io_channel_unref)(void*) = nullptr;
    unsigned (*timeout_add)(unsigned, int (*)(void*), void*) = nullptr;
    int (*source_remove)(unsigned) = nullptr;
    unsigned (*log_set_handler)(const char*, int, void (*)(const char*, int, const char*, void*), void*) = nullptr;

    // Casts the looked-up address to the field's own pointer type, so one template fills every
    // signature; true when the name was found.
    template <typename F> bool Find(void* lib, F& f, const char* name) {
        f = reinterpret_cast<F>(dlsym(lib, name));
        return f != nullptr;
    }
    // The && chain stops at the first missing name: pointers found before it stay set, later ones
    // stay null, and Start reports the failure.
    bool Load(void* lib) {
        return Find(lib, io_channel_unix_new, "g_io_channel_unix_new") &&
               Find(lib, io_add_watch, "g_io_add_watch") && Find(lib, io_channel_unref, "g_io_channel_unref") &&
               Find(lib, timeout_add, "g_timeout_add") && Find(lib, source_remove, "g_source_remove") &&
               Find(lib, log_set_handler, "g_log_set_handler");
    }
};

// One table for the process; Start fills it.
Glib gGlib;

// Steady clock, so a change of wall-clock time does not shift timers; only differences between
// readings are used.
std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

bool GlibRunLoop::Start(std::string& error) {
    // RTLD_DEFAULT searches the global scope, so GLib must already be loaded globally, as
    // Gtk2Window::Start does with RTLD_GLOBAL.
    if (!gGlib.Load(RTLD_DEFAULT)) {
        error = "GLib lacks a call this host uses";
        return false;
    }
    // The handler's id is not kept, and this loop is its data, so OnLog reaches it for as long as
    // the handler stays installed.
    gGlib.log_set_handler("GLib", kLogCritical | kLogFlags, &OnLog, this);
    return true;
}

tresult PLUGIN_API GlibRunLoop::queryInterface(const TUID queried, void** obj) {
    if (obj == nullptr) return kInvalidArgument;
    *obj = nullptr;
    // Only FUnknown and IRunLoop are answered; a success adds a reference that the caller
    // releases.
    if (!SameIid(queried, FUnknown_iid) && !SameIid(queried, Linux::IRunLoop_iid)) return kNoInterface;
    addRef();
    *obj = this;
    return kResultOk;
}

// Ardour's way: the handler hears the descriptor, and a condition other than input ends the
// watch (GLib removes the source when this returns false).
int GlibRunLoop::OnEvent(void*, int condition, void* data) {
    // The Watch record handed to io_add_watch comes back here as the data.
    auto* watch = static_cast<Watch*>(data);
    watch->handler->onFDIsSet(watch->fd);
    // The handler may have unregistered itself: its record is gone then, and GLib's source too.
    const auto& watches = watch->loop->mWatches;
    if (std::find(watches.begin(), watches.end(), watch) == watches.end()) return 0;
    // Example: input with hang-up gives 1|16 = 17, and 17 & ~1 = 16, so the watch is marked
    // dropped and 0 lets GLib remove its source; the record stays until unregisterEventHandler.
    if ((condition & ~kIoIn) != 0) {
        watch->dropped = true;
        return 0;
    }
    return 1;
}

int GlibRunLoop::OnTimer(void* data) {
    auto* timer = static_cast<Timer*>(data);
    // The due time is set before the handler runs; with a 16 ms interval at 1000 it becomes 1016,
    // which MsToNextTimer reads.
    timer->dueMs = NowMs() + timer->intervalMs;
    timer->handler->onTimer();
    // Always 1, so the timeout repeats until unregisterTimer removes it.
    return 1;
}

void GlibRunLoop::OnLog(const char* domain, int, const char* message, void* data) {
    // Example: domain "GLib" and message "x" give "GLib-CRITICAL: x"; a null domain or message
    // counts as empty.
    const std::string line = std::string(domain != nullptr ? domain : "") + "-CRITICAL: " + (message ? message : "");
    static_cast<GlibRunLoop*>(data)->mCriticals.push_back(line);
    std::fprintf(stderr, "(vst3-editor-host:%d): %s\n", static_cast<int>(::getpid()), line.c_str());
}

tresult PLUGIN_API GlibRunLoop::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) {
    // A null io_add_watch means Start has not loaded GLib.
    if (handler == nullptr || fd < 0 || gGlib.io_add_watch == nullptr) return kInvalidArgument;
    // One handler per descriptor, as Ardour keeps them.
    for (const Watch* w : mWatches)
        if (w->fd == fd) return kInvalidArgument;
    // The reference is held until unregisterEventHandler releases it.
    handler->addRef();
    auto* watch = new Watch{handler, fd, 0, false, this};
    void* channel = gGlib.io_channel_unix_new(fd);
    watch->source = gGlib.io_add_watch(channel, kIoIn | kIoErr | kIoHup, &OnEvent, watch);
    gGlib.io_channel_unref(channel); // the watch holds its own reference
    mWatches.push_back(watch);
    return kResultOk;
}

tresult PLUGIN_API GlibRunLoop::unregisterEventHandler(Linux::IEventHandler* handler) {
    // A handler is found by pointer; the first record with it is removed.
    const auto it = std::find_if(mWatches.begin(), mWatches.end(), [&](const Watch* w) { return w->handler == handler; });
    if (it == mWatches.end()) return kInvalidArgument;
    Watch* watch = *it;
    mWatches.erase(it);
    // Whether GLib dropped the watch or not, as Ardour does: a dropped one is not found.
    gGlib.source_remove(watch->source);
    handler->release();
    delete watch;
    return kResultOk;
}

tresult PLUGIN_API GlibRunLoop::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval ms) {
    if (handler == nullptr || gGlib.timeout_add == nullptr) return kInvalidArgument;
    handler->addRef();
    // An interval of 0 becomes 1 ms, so the timeout is never zero.
    const int interval = static_cast<int>(std::max<Linux::TimerInterval>(1, ms));
    auto* timer = new Timer{handler, 0, interval, NowMs() + interval, this};
    timer->source = gGlib.timeout_add(static_cast<unsigned>(interval), &OnTimer, timer);
    mTimers.push_back(timer);
    return kResultOk;
}

tresult PLUGIN_API GlibRunLoop::unregisterTimer(Linux::ITimerHandler* handler) {
    const auto it = std::find_if(mTimers.begin(), mTimers.end(), [&](const Timer* t) { return t->handler == handler; });
    if (it == mTimers.end()) return kInvalidArgument;
    Timer* timer = *it;
    mTimers.erase(it);
    gGlib.source_remove(timer->source);
    handler->release();
    delete timer;
    return kResultOk;
}

std::vector<int> GlibRunLoop::Descriptors() const {
    std::vector<int> fds;
    for (const Watch* w : mWatches)
        if (!w->dropped) fds.push_back(w->fd);
    return fds;
}

int GlibRunLoop::MsToNextTimer(int cap) const {
    // Example: cap 50, timers due in 20 ms and 5 ms overdue give min(50, 20, 0) = 0; overdue
    // timers count as due now.
    std::int64_t next = cap;
    const std::int64_t now = NowMs();
    for (const Timer* t : mTimers) next = std::min(next, std::max<std::int64_t>(0, t->dueMs - now));
    return static_cast<int>(next);
}

std::vector<std::string> GlibRunLoop::TakeCriticals() {
    std::vector<std::string> taken;
    // The swap leaves mCriticals empty, so each critical is returned once.
    taken.swap(mCriticals);
    return taken;
}

} // namespace hlv::vst3host
