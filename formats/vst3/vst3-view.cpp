// Vst3View; see vst3-view.h.
#include "formats/vst3/vst3-view.h"

#include "core/logger.h"
#include "formats/vst3/vst3-plugin.h"
#include "platform/helper-process.h"
#include "platform/watch-relay.h"

#include <chrono>
#include <cmath>
#include <cstring>

namespace hlv::vst3 {

using namespace Steinberg;

namespace {
constexpr const char* kEditorHelperName = "halvora-editor";
// A helper that ends is started again this often within a minute at most; one that keeps
// crashing as it starts leaves the editor closed until the host attaches the view again.
constexpr int kHelperRestartsPerMinute = 3;
constexpr std::int64_t kMinuteMs = 60000;
int Near(double x) {
    return static_cast<int>(std::floor(x + 0.5));
}
std::int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

// What the host's run loop calls (a timer, a descriptor's watch): it calls back into the view
// until the view forgets it; the host may keep its reference longer.
template <typename Interface>
class Vst3View::Callback : public Interface {
public:
    Callback(Vst3View& view, void (Vst3View::*call)(), const void* interfaceId)
        : mView(&view), mCall(call), mIid(interfaceId) {}
    tresult PLUGIN_API queryInterface(const TUID queried, void** obj) override {
        return AnswerQuery<Interface>(this, queried, {mIid}, obj);
    }
    HLV_VST3_REFCOUNTED
    void Forget() { mView = nullptr; }

protected:
    void Call() {
        if (mView != nullptr) (mView->*mCall)();
    }

private:
    Vst3View* mView;
    void (Vst3View::*mCall)();
    const void* mIid;
    RefCount mRefs;
};

class Vst3View::Timer : public Callback<Linux::ITimerHandler> {
public:
    explicit Timer(Vst3View& view) : Callback(view, &Vst3View::OnIdleTimer, Linux::ITimerHandler_iid) {}
    void PLUGIN_API onTimer() override { Call(); }
};

// Watches a descriptor through a relay, which never reports a hang-up of its own: a host whose
// loop drops a watch that hung up (Ardour) would otherwise have it removed twice.
class Vst3View::FdHandler : public Callback<Linux::IEventHandler> {
public:
    FdHandler(Vst3View& view, void (Vst3View::*call)(), int fd)
        : Callback(view, call, Linux::IEventHandler_iid), mRelay(fd) {}
    void PLUGIN_API onFDIsSet(Linux::FileDescriptor) override { Call(); }
    int WatchedFd() const { return mRelay.Fd(); }
    // The descriptor's connection ended: no more calls for it until the watch is removed.
    void Mute() { mRelay.Mute(); }

private:
    platform::WatchRelay mRelay;
};

// The owner's UI mutex, held for each call from the host: no call waits for the helper (a file
// dialog answers later, from the socket), so the host's other threads never wait for the user.
class Vst3View::UiLock {
public:
    explicit UiLock(Vst3View& view) : mView(view) { mView.mOwner->UiMutex().lock(); }
    ~UiLock() { mView.mOwner->UiMutex().unlock(); }
    UiLock(const UiLock&) = delete;
    UiLock& operator=(const UiLock&) = delete;

private:
    Vst3View& mView;
};

// A call under way that may use the editor (its messages, the idle tick): a view closed
// meanwhile drops the editor when the outermost such call returns, not under it.
class Vst3View::EditorUse {
public:
    explicit EditorUse(Vst3View& view) : mView(view) { ++mView.mEditorUses; }
    ~EditorUse() {
        if (--mView.mEditorUses == 0 && mView.mParent == 0) mView.mEditor.reset();
    }
    EditorUse(const EditorUse&) = delete;
    EditorUse& operator=(const EditorUse&) = delete;

private:
    Vst3View& mView;
};

Vst3View::Vst3View(Vst3Plugin& owner) : mOwner(&owner), mRestarts(kHelperRestartsPerMinute, kMinuteMs) {
    mOwner->addRef(); // the view may outlive the host's last reference to the object
}

Vst3View::~Vst3View() {
    if (mOwner != nullptr) {
        {
            UiLock lock(*this);
            Close();
            mOwner->ViewDestroyed(this);
        }
        mOwner->release();
    }
}

tresult PLUGIN_API Vst3View::queryInterface(const TUID queried, void** obj) {
    if (obj == nullptr) return kInvalidArgument;
    *obj = nullptr;
    FUnknown* found = nullptr;
    if (SameIid(queried, FUnknown_iid) || SameIid(queried, IPlugView_iid)) {
        found = static_cast<IPlugView*>(this);
    } else if (SameIid(queried, IPlugViewContentScaleSupport_iid)) {
        found = static_cast<IPlugViewContentScaleSupport*>(this);
    }
    if (found == nullptr) return kNoInterface;
    found->addRef();
    *obj = found;
    return kResultOk;
}

uint32 PLUGIN_API Vst3View::release() {
    const uint32 left = mRefs.Release();
    if (left == 0) delete this;
    return left;
}

tresult PLUGIN_API Vst3View::isPlatformTypeSupported(FIDString type) {
    return type != nullptr && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API Vst3View::attached(void* parent, FIDString type) {
    if (mOwner == nullptr) return kResultFalse;
    UiLock lock(*this);
    Halvora* plugin = mOwner->Plugin();
    if (plugin == nullptr || parent == nullptr || isPlatformTypeSupported(type) != kResultTrue || mParent != 0)
        return kResultFalse;
    // The helper's messages arrive on the host's run loop; a host without one cannot show it.
    if (mFrame == nullptr ||
        mFrame->queryInterface(Linux::IRunLoop_iid, reinterpret_cast<void**>(&mRunLoop)) != kResultOk ||
        mRunLoop == nullptr) {
        mRunLoop = nullptr;
        HLV_LOG("VST3: no editor (the host offers no run loop); the plug-in plays on");
        return kResultFalse;
    }
    mParent = reinterpret_cast<unsigned long>(parent);
    std::string error;
    mWindow = platform::HostChildWindow::Create(mParent, error);
    if (!mWindow || !StartHelper(error)) {
        HLV_LOG("VST3: no editor (%s); the plug-in plays on", error.c_str());
        mWindow.reset();
        mRunLoop->release();
        mRunLoop = nullptr;
        mParent = 0;
        return kResultFalse;
    }
    HLV_LOG("VST3: editor helper %d started for window 0x%lx", static_cast<int>(mEditor->Pid()), mParent);
    mWindowHandler = Watch(mWindow->Fd(), &Vst3View::OnWindowEvents);
    mEditorEnded = false;
    mRestarts.Reset();
    mClosed = Closed::kNo;
    mHiddenSinceMs = -1;
    mHidings = mWindow->Hidings();
    mIdleTimer = new Timer(*this);
    mRunLoop->registerTimer(mIdleTimer, kit::kIdleTimerMs);
    mOwner->ViewAttached(true);
    plugin->OpenEditor(this);
    return kResultOk;
}

bool Vst3View::StartHelper(std::string& error) {
    const kit::WindowSize size = mOwner->Plugin()->EditorSize();
    mEditor = platform::HelperEditor::Start(platform::ThisModuleFolder() / kEditorHelperName, mWindow->Id(),
                                            Near(size.width * mScale), Near(size.height * mScale), mScale, error);
    if (!mEditor) return false;
    mEditor->SetLog([](const std::string& line) { HLV_LOG("VST3: %s", line.c_str()); });
    // Without a watch the idle timer reads the socket.
    mSocketHandler = Watch(mEditor->Fd(), &Vst3View::OnSocketReadable);
    return true;
}

void Vst3View::RestartHelper() {
    Halvora* plugin = mOwner->Plugin();
    // The host destroyed its window (ours with it): there is nothing to show the editor in.
    if (plugin == nullptr || !mWindow || !mWindow->Alive()) return;
    if (!mRestarts.Take(SteadyMs())) {
        HLV_LOG("VST3: the editor ended %d times within a minute; it stays closed until the host shows its "
                "window again or opens it again",
                kHelperRestartsPerMinute + 1);
        StayClosed(kHelperRestartsPerMinute + 1);
        return;
    }
    std::string error;
    if (!StartHelper(error)) {
        HLV_LOG("VST3: the editor could not start again (%s); the plug-in plays on", error.c_str());
        return;
    }
    HLV_LOG("VST3: editor helper %d started again for window 0x%lx", static_cast<int>(mEditor->Pid()), mParent);
    plugin->OpenEditor(this);
}

tresult PLUGIN_API Vst3View::removed() {
    if (mOwner == nullptr) return kResultOk;
    UiLock lock(*this);
    Close();
    return kResultOk;
}

Vst3View::FdHandler* Vst3View::Watch(int fd, void (Vst3View::*call)()) {
    auto* handler = new FdHandler(*this, call, fd);
    if (mRunLoop != nullptr && fd >= 0 && mRunLoop->registerEventHandler(handler, handler->WatchedFd()) == kResultOk)
        return handler;
    handler->Forget();
    handler->release();
    return nullptr;
}

void Vst3View::Unwatch(FdHandler*& handler) {
    if (handler == nullptr) return;
    if (mRunLoop != nullptr) mRunLoop->unregisterEventHandler(handler);
    handler->Forget();
    handler->release();
    handler = nullptr;
}

void Vst3View::Close() {
    Unwatch(mSocketHandler);
    Unwatch(mWindowHandler);
    if (mRunLoop != nullptr) {
        if (mIdleTimer != nullptr) {
            mRunLoop->unregisterTimer(mIdleTimer);
            mIdleTimer->Forget();
            mIdleTimer->release();
            mIdleTimer = nullptr;
        }
        mRunLoop->release();
        mRunLoop = nullptr;
    }
    if (mOwner != nullptr) {
        if (Halvora* plugin = mOwner->Plugin()) plugin->CloseEditor();
        mOwner->ViewAttached(false);
    }
    // Closing the connection ends the helper; destroying the view's window takes the helper's
    // window out of the host's at once.
    if (mEditorUses == 0) mEditor.reset();
    mWindow.reset();
    mParent = 0;
    mEditorEnded = false;
}

void Vst3View::Detach() {
    Close();
}

tresult PLUGIN_API Vst3View::getSize(ViewRect* size) {
    if (size == nullptr || mOwner == nullptr) return kInvalidArgument;
    UiLock lock(*this);
    Halvora* plugin = mOwner->Plugin();
    if (plugin == nullptr) return kResultFalse;
    const kit::WindowSize s = plugin->EditorSize();
    *size = ViewRect(0, 0, s.width, s.height);
    return kResultOk;
}

tresult PLUGIN_API Vst3View::onSize(ViewRect* newSize) {
    if (newSize == nullptr || mOwner == nullptr) return kInvalidArgument;
    UiLock lock(*this);
    if (Halvora* plugin = mOwner->Plugin()) plugin->HostViewResized(newSize->getWidth(), newSize->getHeight());
    return kResultOk;
}

tresult PLUGIN_API Vst3View::setFrame(IPlugFrame* frame) {
    mFrame = frame; // the host owns its frame and keeps it while the view lives
    return kResultOk;
}

tresult PLUGIN_API Vst3View::canResize() {
    if (mOwner == nullptr || mOwner->Plugin() == nullptr) return kResultFalse;
    return mOwner->Plugin()->IsInstrument() ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API Vst3View::checkSizeConstraint(ViewRect* rect) {
    if (rect == nullptr || mOwner == nullptr) return kInvalidArgument;
    UiLock lock(*this);
    Halvora* plugin = mOwner->Plugin();
    if (plugin == nullptr) return kResultFalse;
    int w = rect->getWidth(), h = rect->getHeight();
    plugin->ConstrainEditorSize(w, h);
    rect->right = rect->left + w;
    rect->bottom = rect->top + h;
    return kResultTrue;
}

tresult PLUGIN_API Vst3View::setContentScaleFactor(ScaleFactor factor) {
    if (!(factor > 0.0f) || !std::isfinite(factor)) return kInvalidArgument;
    // Sizes are multiplied by it into whole pixels: a factor beyond sense would overflow them.
    mScale = kit::SaneHostScale(static_cast<double>(factor));
    if (mScale != static_cast<double>(factor))
        HLV_LOG("VST3: the host's scale factor %g is taken as %g", static_cast<double>(factor), mScale);
    return kResultOk;
}

kit::WindowSize Vst3View::ClientSize() const {
    if (!mWindow || !mWindow->Alive()) return {};
    return {mWindow->HostWidth(), mWindow->HostHeight()};
}

kit::ScreenRoom Vst3View::Screen() const {
    if (!mWindow || !mWindow->Alive()) return {};
    const platform::X11ScreenRoom r = mWindow->Room();
    return {{r.screenWidth, r.screenHeight}, {r.roomWidth, r.roomHeight}};
}

void Vst3View::RequestResize(int width, int height) {
    if (mFrame == nullptr || width <= 0 || height <= 0) return;
    ViewRect rect(0, 0, width, height);
    mFrame->resizeView(this, &rect);
}

void Vst3View::SetWebViewBounds(int width, int height) {
    if (mEditor) mEditor->Resize(Near(width * mScale), Near(height * mScale), mScale);
}

platform::WebViewBackend* Vst3View::WebView() {
    return mEditor ? mEditor->WebView() : nullptr;
}

void Vst3View::PumpEditor() {
    if (!mEditor || mEditorEnded || mPumping) return;
    mPumping = true;
    bool connected = false;
    {
        EditorUse use(*this);
        connected = mEditor->Pump();
    }
    mPumping = false;
    if (!mEditor || connected) return; // closed meanwhile, or still there
    // A helper that crashed or was ended is a page that closed; the plug-in plays on, and the
    // next tick starts a new helper in the same window.
    HLV_LOG("VST3: the editor ended (%s); the plug-in plays on", mEditor->EndReason().c_str());
    mEditorEnded = true;
    if (mSocketHandler != nullptr) mSocketHandler->Mute(); // unwatched at the next tick
    if (Halvora* plugin = mOwner->Plugin()) plugin->CloseEditor();
}

void Vst3View::OnSocketReadable() {
    if (mOwner == nullptr) return;
    UiLock lock(*this);
    PumpEditor();
}

void Vst3View::OnWindowEvents() {
    if (mOwner == nullptr) return;
    UiLock lock(*this);
    if (mWindow) mWindow->Pump();
}

void Vst3View::OnIdleTimer() {
    if (mOwner == nullptr) return;
    UiLock lock(*this);
    // The host window's new size first: the tick's sizing reads it.
    if (mWindow) mWindow->Pump();
    FollowWindow(SteadyMs());
    if (mEditorEnded && mEditor && mEditorUses == 0) {
        // Out of the socket's own callback, where a host may not expect its watch removed.
        Unwatch(mSocketHandler);
        mEditor.reset();
        mEditorEnded = false;
        RestartHelper();
    }
    PumpEditor();
    {
        EditorUse use(*this);
        if (Halvora* plugin = mOwner->Plugin()) plugin->OnTimer();
    }
    // What the tick queued for the page leaves now, not a tick later.
    PumpEditor();
    platform::ReapHelperProcesses();
}

} // namespace hlv::vst3
