// Host objects for tests and tools; see host-objects.h.
#include "tools/vst3-host/host-objects.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace hlv::vst3host {

using namespace Steinberg;

namespace {
// Sum over every HostRef of the references currently held, read by OutstandingHostReferences so a
// test can check the plug-in released everything it took.
std::atomic<int> gOutstanding{0};

// Shared queryInterface: it answers for FUnknown and the object's own interface only, clears
// `*obj` before any refusal so the caller never sees a stale pointer, and counts one reference on
// success, as COM-style callers expect to release it.
template <typename I>
tresult Answer(I* self, const TUID queried, const TUID own, void** obj) {
    if (obj == nullptr) return kInvalidArgument;
    *obj = nullptr;
    if (!SameIid(queried, FUnknown_iid) && !SameIid(queried, own)) return kNoInterface;
    self->addRef();
    *obj = self;
    return kResultOk;
}
} // namespace

// Compares the 16 bytes of two interface ids; a null on either side never matches.
bool SameIid(const void* a, const void* b) {
    return a != nullptr && b != nullptr && std::memcmp(a, b, sizeof(TUID)) == 0;
}

int OutstandingHostReferences() {
    return gOutstanding.load();
}

// References the plug-in still holds when the object dies are taken out of the global sum, so one
// leaked object does not keep later tests failing.
HostRef::~HostRef() {
    gOutstanding -= mHeld.load(); // a host object that goes while still held stops counting
}

// The returned count is one above what the plug-in holds, standing for the host's own ownership:
// the first addRef returns 2 and the matching release returns 1, never 0, so no caller treats the
// object as freed.
uint32 HostRef::Add() {
    ++gOutstanding;
    return static_cast<uint32>(++mHeld + 1);
}

uint32 HostRef::Drop() {
    --gOutstanding;
    return static_cast<uint32>(--mHeld + 1);
}

tresult PLUGIN_API HostApplication::queryInterface(const TUID queried, void** obj) {
    return Answer(this, queried, Vst::IHostApplication_iid, obj);
}

// Each byte of the name is widened on its own to one UTF-16 unit, so only ASCII names come out
// intact. At most 127 units are copied, leaving room for the terminator in the 128-unit buffer.
tresult PLUGIN_API HostApplication::getName(Vst::String128 name) {
    std::size_t i = 0;
    for (; i < mName.size() && i < 127; ++i) name[i] = static_cast<char16>(static_cast<unsigned char>(mName[i]));
    name[i] = 0;
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::queryInterface(const TUID queried, void** obj) {
    return Answer(this, queried, Vst::IComponentHandler_iid, obj);
}

// Each edit call appends under the mutex because plug-ins may report edits from any thread; Edits
// returns a copy for the same reason.
tresult PLUGIN_API ComponentHandler::beginEdit(Vst::ParamID id) {
    std::lock_guard<std::mutex> lock(mMutex);
    mEdits.push_back({'b', id, 0.0});
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::performEdit(Vst::ParamID id, Vst::ParamValue value) {
    std::lock_guard<std::mutex> lock(mMutex);
    mEdits.push_back({'p', id, value});
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::endEdit(Vst::ParamID id) {
    std::lock_guard<std::mutex> lock(mMutex);
    mEdits.push_back({'e', id, 0.0});
    return kResultOk;
}

std::vector<ComponentHandler::Edit> ComponentHandler::Edits() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mEdits;
}

void ComponentHandler::Clear() {
    std::lock_guard<std::mutex> lock(mMutex);
    mEdits.clear();
}

tresult PLUGIN_API MemoryStream::queryInterface(const TUID queried, void** obj) {
    return Answer(this, queried, IBStream_iid, obj);
}

// The count is cut to the request, to `mMaxRead` and to what lies past `mPos`. With 10 bytes,
// `mPos` 8 and a request for 5, n is 2; with `mPos` past the end, n is 0 and nothing is copied,
// but the call still succeeds.
tresult PLUGIN_API MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
    if (numBytesRead != nullptr) *numBytesRead = 0;
    if (buffer == nullptr || numBytes < 0) return kInvalidArgument;
    const std::size_t n = std::min({static_cast<std::size_t>(numBytes), static_cast<std::size_t>(mMaxRead),
                                    mBytes.size() - std::min(mPos, mBytes.size())});
    if (n > 0) std::memcpy(buffer, mBytes.data() + mPos, n);
    mPos += n;
    if (numBytesRead != nullptr) *numBytesRead = static_cast<int32>(n);
    return kResultOk;
}

// Writes at `mPos`, growing the buffer when needed, so a write after a seek past the end leaves
// zero-filled bytes in the gap.
tresult PLUGIN_API MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten) {
    if (numBytesWritten != nullptr) *numBytesWritten = 0;
    if (buffer == nullptr || numBytes < 0) return kInvalidArgument;
    // A host stream that takes at most 1000 bytes a call: writers must loop.
    const auto n = static_cast<std::size_t>(std::min(numBytes, 1000));
    // Growth happens before the copy so the memcpy always stays within the buffer.
    if (mPos + n > mBytes.size()) mBytes.resize(mPos + n);
    std::memcpy(mBytes.data() + mPos, buffer, n);
    mPos += n;
    if (numBytesWritten != nullptr) *numBytesWritten = static_cast<int32>(n);
    return kResultOk;
}

// Any mode other than current or end is measured from 0, as set. Positions past the end are
// accepted, and only a negative target is refused.
tresult PLUGIN_API MemoryStream::seek(int64 pos, int32 mode, int64* result) {
    int64 base = 0;
    if (mode == kIBSeekCur) base = static_cast<int64>(mPos);
    if (mode == kIBSeekEnd) base = static_cast<int64>(mBytes.size());
    const int64 to = base + pos;
    if (to < 0) return kInvalidArgument;
    mPos = static_cast<std::size_t>(to);
    if (result != nullptr) *result = to;
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::tell(int64* pos) {
    if (pos == nullptr) return kInvalidArgument;
    *pos = static_cast<int64>(mPos);
    return kResultOk;
}

tresult PLUGIN_API EventList::queryInterface(const TUID queried, void** obj) {
    return Answer(this, queried, Vst::IEventList_iid, obj);
}

tresult PLUGIN_API EventList::getEvent(int32 index, Vst::Event& e) {
    // Indexes are checked against the current count, so an out-of-range index returns
    // kInvalidArgument and leaves `e` untouched.
    if (index < 0 || index >= getEventCount()) return kInvalidArgument;
    e = mEvents[static_cast<std::size_t>(index)];
    return kResultOk;
}

tresult PLUGIN_API EventList::addEvent(Vst::Event& e) {
    mEvents.push_back(e);
    return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::queryInterface(const TUID queried, void** obj) {
    return Answer(this, queried, Vst::IParamValueQueue_iid, obj);
}

tresult PLUGIN_API ParamValueQueue::getPoint(int32 index, int32& offset, Vst::ParamValue& value) {
    if (index < 0 || index >= getPointCount()) return kInvalidArgument;
    offset = mPoints[static_cast<std::size_t>(index)].first;
    value = mPoints[static_cast<std::size_t>(index)].second;
    return kResultOk;
}

// Points are appended in call order, with no sorting by offset, and `index` is the new point's
// position.
tresult PLUGIN_API ParamValueQueue::addPoint(int32 offset, Vst::ParamValue value, int32& index) {
    index = static_cast<int32>(mPoints.size());
    mPoints.emplace_back(offset, value);
    return kResultOk;
}

tresult PLUGIN_API ParameterChanges::queryInterface(const TUID queried, void** obj) {
    return Answer(this, queried, Vst::IParameterChanges_iid, obj);
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData(int32 index) {
    if (index < 0 || index >= getParameterCount()) return nullptr;
    return mQueues[static_cast<std::size_t>(index)].get();
}

// One queue per parameter id: asking again for an id returns its existing queue and index, so Add
// for the same id twice puts two points in one queue.
Vst::IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData(const Vst::ParamID& id, int32& index) {
    for (std::size_t i = 0; i < mQueues.size(); ++i) {
        if (mQueues[i]->getParameterId() == id) {
            index = static_cast<int32>(i);
            return mQueues[i].get();
        }
    }
    index = static_cast<int32>(mQueues.size());
    mQueues.push_back(std::make_unique<ParamValueQueue>(id));
    return mQueues.back().get();
}

void ParameterChanges::Add(Vst::ParamID id, int32 offset, double value) {
    int32 index = 0;
    int32 point = 0;
    addParameterData(id, index)->addPoint(offset, value, point);
}

// Finds the first queue for `id` that has points and gives its last point's value. It returns
// false when there are no points, and `value` is then left as it was.
bool ParameterChanges::Last(Vst::ParamID id, double& value) {
    for (auto& q : mQueues) {
        if (q->getParameterId() == id && !q->Points().empty()) {
            value = q->Points().back().second;
            return true;
        }
    }
    return false;
}

tresult PLUGIN_API RunLoop::queryInterface(const TUID queried, void** obj) {
    return Answer(this, queried, Linux::IRunLoop_iid, obj);
}

namespace {
// Steady-clock milliseconds, so timer due times do not jump when the wall clock changes.
std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

// The measurement is in microseconds and only the maximum is kept, which LongestCallMs reports in
// milliseconds.
template <typename Call>
void RunLoop::Timed(Call&& call) {
    const auto start = std::chrono::steady_clock::now();
    call();
    const auto us =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
    mLongestCallUs = std::max<std::int64_t>(mLongestCallUs, us);
}

// The run loop keeps a reference to each handler until it is unregistered. Registering the same
// handler twice adds two entries and two references.
tresult PLUGIN_API RunLoop::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) {
    if (handler == nullptr || fd < 0) return kInvalidArgument;
    handler->addRef();
    mHandlers.push_back({handler, fd});
    return kResultOk;
}

// Removes only the first entry for the handler and drops the one reference taken for it; an
// unknown handler gets kInvalidArgument.
tresult PLUGIN_API RunLoop::unregisterEventHandler(Linux::IEventHandler* handler) {
    const auto it = std::find_if(mHandlers.begin(), mHandlers.end(), [&](const Handler& h) { return h.handler == handler; });
    if (it == mHandlers.end()) return kInvalidArgument;
    mHandlers.erase(it);
    handler->release();
    return kResultOk;
}

// A zero interval is raised to 1 ms, so a timer is never due again at the moment it fired. The
// first due time is one interval from now.
tresult PLUGIN_API RunLoop::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval ms) {
    if (handler == nullptr) return kInvalidArgument;
    handler->addRef();
    const int interval = static_cast<int>(std::max<Linux::TimerInterval>(1, ms));
    mTimers.push_back({handler, interval, NowMs() + interval});
    return kResultOk;
}

tresult PLUGIN_API RunLoop::unregisterTimer(Linux::ITimerHandler* handler) {
    const auto it = std::find_if(mTimers.begin(), mTimers.end(), [&](const Timer& t) { return t.handler == handler; });
    if (it == mTimers.end()) return kInvalidArgument;
    mTimers.erase(it);
    handler->release();
    return kResultOk;
}

void RunLoop::FireTimers() {
    // A timer may unregister timers while it runs: fire a copy, each still registered.
    const auto timers = mTimers;
    for (const auto& t : timers) {
        // Lookup in the live list, so a timer that an earlier callback in this pass removed is
        // skipped, and the one being changed is the stored entry rather than the copy.
        const auto it = std::find_if(mTimers.begin(), mTimers.end(), [&](const Timer& r) { return r.handler == t.handler; });
        if (it == mTimers.end()) continue;
        // The next due time is set before the call, so the interval runs from when firing started,
        // and a callback that reads or replaces its own entry sees the new time.
        it->dueMs = NowMs() + it->intervalMs;
        Timed([&] { t.handler->onTimer(); });
    }
}

// The same pass as FireTimers, but entries whose due time lies ahead are skipped. A timer overdue
// by several intervals fires once, then is due one interval after now.
void RunLoop::FireDueTimers() {
    const auto timers = mTimers;
    for (const auto& t : timers) {
        const auto it = std::find_if(mTimers.begin(), mTimers.end(), [&](const Timer& r) { return r.handler == t.handler; });
        if (it == mTimers.end() || it->dueMs > NowMs()) continue;
        it->dueMs = NowMs() + it->intervalMs;
        Timed([&] { t.handler->onTimer(); });
    }
}

// Example: with cap 100 and timers due in 30 and 250 ms, the result is 30. An overdue timer gives
// 0, and with no timers the result is the cap itself.
int RunLoop::MsToNextTimer(int cap) const {
    std::int64_t next = cap;
    const std::int64_t now = NowMs();
    for (const auto& t : mTimers) next = std::min(next, std::max<std::int64_t>(0, t.dueMs - now));
    return static_cast<int>(next);
}

std::vector<int> RunLoop::Descriptors() const {
    std::vector<int> fds;
    for (const auto& h : mHandlers) fds.push_back(h.fd);
    return fds;
}

// Iterates a copy, because a handler can unregister itself or others while running and that would
// invalidate iterators into `mHandlers`.
void RunLoop::Dispatch(const std::vector<int>& readable) {
    const auto handlers = mHandlers;
    for (const auto& h : handlers) {
        if (std::find(readable.begin(), readable.end(), h.fd) == readable.end()) continue;
        // A handler may unregister handlers while it runs.
        const bool registered = std::any_of(mHandlers.begin(), mHandlers.end(),
                                            [&](const Handler& r) { return r.handler == h.handler; });
        // Called with the descriptor as registered; liveness is checked by handler pointer, so
        // only handlers still present are called.
        if (registered) Timed([&] { h.handler->onFDIsSet(h.fd); });
    }
}

void RunLoop::WaitAndDispatch(int timeoutMs) {
    std::vector<pollfd> fds;
    for (const int fd : Descriptors()) fds.push_back({fd, POLLIN, 0});
    // poll with no descriptors would simply wait, so sleeping gives the same timeout.
    if (fds.empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
        return;
    }
    // A timeout or a poll error dispatches nothing.
    if (::poll(fds.data(), fds.size(), timeoutMs) <= 0) return;
    std::vector<int> readable;
    for (const auto& p : fds) {
        // Any returned event counts as readable, including hang-up or error, so the handler is
        // called for those too.
        if (p.revents != 0) readable.push_back(p.fd);
    }
    Dispatch(readable);
}

tresult PLUGIN_API PlugFrame::queryInterface(const TUID queried, void** obj) {
    // IRunLoop requests are passed to the loop's own queryInterface, so that reference is counted
    // on the loop, not on the frame.
    if (mLoop != nullptr && SameIid(queried, Linux::IRunLoop_iid)) return mLoop->queryInterface(queried, obj);
    return Answer(this, queried, IPlugFrame_iid, obj);
}

// The frame records the request and tells `onResize`; it does not itself resize the view.
tresult PLUGIN_API PlugFrame::resizeView(IPlugView* view, ViewRect* rect) {
    if (view == nullptr || rect == nullptr) return kInvalidArgument;
    requests.emplace_back(rect->getWidth(), rect->getHeight());
    if (onResize) onResize(view, rect->getWidth(), rect->getHeight());
    return kResultOk;
}

} // namespace hlv::vst3host
