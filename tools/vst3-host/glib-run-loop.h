// The plug-in's run loop on GLib's main loop, as Ardour gives it (the host's loop runs GTK 2,
// here vst3-editor-host --gtk2): a descriptor is an IO watch of input, error and hang-up, which
// GLib drops by itself once the descriptor reports an error or a hang-up (the host keeps its
// record of it and removes the watch again when the plug-in unregisters it); a timer is a GLib
// timeout. GLib is reached through the GTK 2 library loaded before (dlsym), and the GLib
// criticals the process logs are kept for the host's user.
#pragma once

#include "tools/vst3-host/host-objects.h"

#include <cstdint>
#include <string>
#include <vector>

namespace hlv::vst3host {

class GlibRunLoop : public Steinberg::Linux::IRunLoop {
public:
    // Finds GLib's calls (GTK 2 loaded them into the process) and starts keeping GLib's
    // criticals; false with `error` set when a call is missing.
    bool Start(std::string& error);

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID queried, void** obj) override;
    Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                       Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                                Steinberg::Linux::TimerInterval ms) override;
    Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;

    // The descriptors GLib still watches, for the host's own wait; GLib's iteration (the GTK
    // window's Pump) dispatches them and the timers.
    std::vector<int> Descriptors() const;
    // Milliseconds until the next timer is due; `cap` without timers.
    int MsToNextTimer(int cap) const;
    // The GLib criticals logged since the last call ("GLib-CRITICAL: <message>").
    std::vector<std::string> TakeCriticals();
    HLV_HOST_REFCOUNT

private:
    struct Watch {
        Steinberg::Linux::IEventHandler* handler;
        int fd;
        unsigned source;
        bool dropped; // GLib dropped it after an error or hang-up
        GlibRunLoop* loop;
    };
    struct Timer {
        Steinberg::Linux::ITimerHandler* handler;
        unsigned source;
        int intervalMs;
        std::int64_t dueMs;
        GlibRunLoop* loop;
    };
    static int OnEvent(void* channel, int condition, void* data);
    static int OnTimer(void* data);
    static void OnLog(const char* domain, int level, const char* message, void* data);

    // Records are kept by address (GLib holds them as its callbacks' data).
    std::vector<Watch*> mWatches;
    std::vector<Timer*> mTimers;
    std::vector<std::string> mCriticals;
};

} // namespace hlv::vst3host
