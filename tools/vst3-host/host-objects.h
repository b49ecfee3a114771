// The host's side of VST3 for tests and tools: the objects a DAW hands to a plug-in (host
// application, component handler, streams, event lists, parameter changes, plug frame and run
// loop), each counting its references so a test can see that the plug-in released them all.
#pragma once

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace hlv::vst3host {

namespace Steinberg = ::Steinberg;
namespace Vst = ::Steinberg::Vst;

bool SameIid(const void* a, const void* b);

// References the plug-in holds on host objects right now (all kinds together).
int OutstandingHostReferences();

// Reference counting shared by the host objects: they live on the stack or in the test and
// are never deleted through release; a count above 1 means the plug-in holds a reference.
class HostRef {
public:
    HostRef() = default;
    HostRef(const HostRef&) = delete;
    HostRef& operator=(const HostRef&) = delete;
    ~HostRef();
    Steinberg::uint32 Add();
    Steinberg::uint32 Drop();
    int Held() const { return mHeld.load(); }

private:
    std::atomic<int> mHeld{0};
};

#define HLV_HOST_REFCOUNT                                                              \
    Steinberg::uint32 PLUGIN_API addRef() override { return mRef.Add(); }            \
    Steinberg::uint32 PLUGIN_API release() override { return mRef.Drop(); }           \
    HostRef mRef;

class HostApplication : public Vst::IHostApplication {
public:
    explicit HostApplication(std::string name) : mName(std::move(name)) {}
    void SetName(std::string name) { mName = std::move(name); }
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID queried, void** obj) override;
    Steinberg::tresult PLUGIN_API getName(Vst::String128 name) override;
    Steinberg::tresult PLUGIN_API createInstance(Steinberg::TUID, Steinberg::TUID, void** obj) override {
        if (obj != nullptr) *obj = nullptr;
        return Steinberg::kNotImplemented;
    }
    HLV_HOST_REFCOUNT
private:
    std::string mName;
};

// Records every edit the plug-in reports (any thread).
class ComponentHandler : public Vst::IComponentHandler {
public:
    struct Edit {
        char kind; // 'b' begin, 'p' perform, 'e' end
        Vst::ParamID id;
        double value;
    };
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID queried, void** obj) override;
    Steinberg::tresult PLUGIN_API beginEdit(Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API performEdit(Vst::ParamID id, Vst::ParamValue value) override;
    Steinberg::tresult PLUGIN_API endEdit(Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32) override { return Steinberg::kResultOk; }
    std::vector<Edit> Edits() const;
    void Clear();
    HLV_HOST_REFCOUNT
private:
    mutable std::mutex mMutex;
    std::vector<Edit> mEdits;
};

// A memory stream; reads hand out at most `maxRead` bytes a call, as some hosts' streams do.
class MemoryStream : public Steinberg::IBStream {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<std::uint8_t> bytes, int maxRead = 1 << 30)
        : mBytes(std::move(bytes)), mMaxRead(maxRead) {}
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID queried, void** obj) override;
    Steinberg::tresult PLUGIN_API read(void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override;
    Steinberg::tresult PLUGIN_API write(void* buffer, Steinberg::int32 numBytes,
                                        Steinberg::int32* numBytesWritten) override;
    Steinberg::tresult PLUGIN_API seek(Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override;
    Steinberg::tresult PLUGIN_API tell(Steinberg::int64* pos) override;
    const std::vector<std::uint8_t>& Bytes() const { return mBytes; }
    void Rewind() { mPos = 0; }
    HLV_HOST_REFCOUNT
private:
    std::vector<std::uint8_t> mBytes;
    std::size_t mPos = 0;
    int mMaxRead = 1 << 30;
};

class EventList : public Vst::IEventList {
public:
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID queried, void** obj) override;
    Steinberg::int32 PLUGIN_API getEventCount() override { return static_cast<Steinberg::int32>(mEvents.size()); }
    Steinberg::tresult PLUGIN_API getEvent(Steinberg::int32 index, Vst::Event& e) override;
    Steinberg::tresult PLUGIN_API addEvent(Vst::Event& e) override;
    std::vector<Vst::Event>& Events() { return mEvents; }
    void Clear() { mEvents.clear(); }
    HLV_HOST_REFCOUNT
private:
    std::vector<Vst::Event> mEvents;
};

class ParamValueQueue : public Vst::IParamValueQueue {
public:
    explicit ParamValueQueue(Vst::ParamID id) : mId(id) {}
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID queried, void** obj) override;
    Vst::ParamID PLUGIN_API getParameterId() override { return mId; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return static_cast<Steinberg::int32>(mPoints.size()); }
    Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 index, Steinberg::int32& offset, Vst::ParamValue& value) override;
    Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32 offset, Vst::ParamValue value, Steinberg::int32& index) override;
    std::vector<std::pair<Steinberg::int32, double>>& Points() { return mPoints; }
    HLV_HOST_REFCOUNT
private:
    Vst::ParamID mId;
    std::vector<std::pair<Steinberg::int32, double>> mPoints;
};

class ParameterChanges : public Vst::IParameterChanges {
public:
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID queried, void** obj) override;
    Steinberg::int32 PLUGIN_API getParameterCount() override { return static_cast<Steinberg::int32>(mQueues.size()); }
    Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) override;
    Vst::IParamValueQueue* PLUGIN_API addParameterData(const Vst::ParamID& id, Steinberg::int32& index) override;
    // A point for the next block.
    void Add(Vst::ParamID id, Steinberg::int32 offset, double value);
    // The last value given for `id`, if any.
    bool Last(Vst::ParamID id, double& value);
    void Clear() { mQueues.clear(); }
    std::size_t Size() const { return mQueues.size(); }
    HLV_HOST_REFCOUNT
private:
    std::vector<std::unique_ptr<ParamValueQueue>> mQueues;
};

// The host's run loop: timers run when the test says so (all at once, or those due), on the
// test's thread; descriptors the plug-in registers are watched when the test waits on them.
class RunLoop : public Steinberg::Linux::IRunLoop {
public:
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID queried, void** obj) override;
    Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                       Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                                Steinberg::Linux::TimerInterval ms) override;
    Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;
    // Fires every registered timer once.
    void FireTimers();
    // Fires the timers whose interval has passed since they last fired.
    void FireDueTimers();
    // Milliseconds until the next timer is due (0: one is due now); `cap` without timers.
    int MsToNextTimer(int cap) const;
    // The registered descriptors, to wait on with other ones.
    std::vector<int> Descriptors() const;
    // Calls the handler of each descriptor in `readable` still registered.
    void Dispatch(const std::vector<int>& readable);
    // Waits up to timeoutMs for a registered descriptor to turn readable and dispatches it.
    void WaitAndDispatch(int timeoutMs);
    std::size_t TimerCount() const { return mTimers.size(); }
    std::size_t HandlerCount() const { return mHandlers.size(); }
    // The longest time one call into a timer or descriptor handler took since the last reset:
    // what the host's loop waited for the plug-in at a time.
    std::int64_t LongestCallMs() const { return mLongestCallUs / 1000; }
    void ResetLongestCall() { mLongestCallUs = 0; }
    HLV_HOST_REFCOUNT
private:
    // Runs `call` and keeps its time when it is the longest yet.
    template <typename Call>
    void Timed(Call&& call);
    struct Timer {
        Steinberg::Linux::ITimerHandler* handler;
        int intervalMs;
        std::int64_t dueMs;
    };
    struct Handler {
        Steinberg::Linux::IEventHandler* handler;
        int fd;
    };
    std::vector<Timer> mTimers;
    std::vector<Handler> mHandlers;
    std::int64_t mLongestCallUs = 0;
};

// The frame around a view; it answers resize requests through `onResize` and offers the run loop.
class PlugFrame : public Steinberg::IPlugFrame {
public:
    explicit PlugFrame(Steinberg::Linux::IRunLoop* loop) : mLoop(loop) {}
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID queried, void** obj) override;
    Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* rect) override;
    std::function<void(Steinberg::IPlugView*, int, int)> onResize;
    std::vector<std::pair<int, int>> requests;
    HLV_HOST_REFCOUNT
private:
    Steinberg::Linux::IRunLoop* mLoop;
};

} // namespace hlv::vst3host
