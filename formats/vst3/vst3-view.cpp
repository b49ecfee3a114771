// Vst3View; see vst3-view.h.
#include "formats/vst3/vst3-view.h"

#include "core/logger.h"
#include "formats/vst3/vst3-plugin.h"
#include "platform/helper-process.h"

#include <cmath>
#include <cstring>

namespace hlv::vst3 {

using namespace Steinberg;

namespace {
constexpr const char* kEditorHelperName = "halvora-editor";
int Near(double x) {
    return static_cast<int>(std::floor(x + 0.5));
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

class Vst3View::SocketHandler : public Callback<Linux::IEventHandler> {
public:
    explicit SocketHandler(Vst3View& view)
        : Callback(view, &Vst3View::OnSocketReadable, Linux::IEventHandler_iid) {}
    void PLUGIN_API onFDIsSet(Linux::FileDescriptor) override { Call(); }
};

Vst3View::Vst3View(Vst3Plugin& owner) : mOwner(&owner) {
    mOwner->addRef(); // the view may outlive the host's last reference to the object
}

Vst3View::~Vst3View() {
    if (mOwner != nullptr) {
        {
            std::lock_guard<std::recursive_mutex> lock(mOwner->UiMutex());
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
    std::lock_guard<std::recursive_mutex> lock(mOwner->UiMutex());
    Halvora* plugin = mOwner->Plugin();
    if (plugin == nullptr || parent == nullptr || isPlatformTypeSupported(type) != kResultTrue || mEditor)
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
    const kit::WindowSize size = plugin->EditorSize();
    std::string error;
    mEditor = platform::HelperEditor::Start(platform::ThisModuleFolder() / kEditorHelperName, mParent,
                                            Near(size.width * mScale), Near(size.height * mScale), mScale, error);
    if (!mEditor) {
        HLV_LOG("VST3: no editor (%s); the plug-in plays on", error.c_str());
        mRunLoop->release();
        mRunLoop = nullptr;
        mParent = 0;
        return kResultFalse;
    }
    HLV_LOG("VST3: editor helper %d started for window 0x%lx", static_cast<int>(mEditor->Pid()), mParent);
    mEditorEnded = false;
    mSocketHandler = new SocketHandler(*this);
    if (mRunLoop->registerEventHandler(mSocketHandler, mEditor->Fd()) != kResultOk) {
        // The idle timer reads the socket then.
        mSocketHandler->Forget();
        mSocketHandler->release();
        mSocketHandler = nullptr;
    }
    mIdleTimer = new Timer(*this);
    mRunLoop->registerTimer(mIdleTimer, kit::kIdleTimerMs);
    mOwner->ViewAttached(true);
    plugin->OpenEditor(this);
    return kResultOk;
}

tresult PLUGIN_API Vst3View::removed() {
    if (mOwner == nullptr) return kResultOk;
    std::lock_guard<std::recursive_mutex> lock(mOwner->UiMutex());
    Close();
    return kResultOk;
}

void Vst3View::StopWatchingSocket() {
    if (mSocketHandler == nullptr) return;
    if (mRunLoop != nullptr) mRunLoop->unregisterEventHandler(mSocketHandler);
    mSocketHandler->Forget();
    mSocketHandler->release();
    mSocketHandler = nullptr;
}

void Vst3View::Close() {
    StopWatchingSocket();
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
    // Closing the connection ends the helper; its windows leave the host's with it.
    if (!mPumping) mEditor.reset();
    mParent = 0;
    mEditorEnded = false;
}

void Vst3View::Detach() {
    Close();
}

tresult PLUGIN_API Vst3View::getSize(ViewRect* size) {
    if (size == nullptr || mOwner == nullptr) return kInvalidArgument;
    std::lock_guard<std::recursive_mutex> lock(mOwner->UiMutex());
    Halvora* plugin = mOwner->Plugin();
    if (plugin == nullptr) return kResultFalse;
    const kit::WindowSize s = plugin->EditorSize();
    *size = ViewRect(0, 0, s.width, s.height);
    return kResultOk;
}

tresult PLUGIN_API Vst3View::onSize(ViewRect* newSize) {
    if (newSize == nullptr || mOwner == nullptr) return kInvalidArgument;
    std::lock_guard<std::recursive_mutex> lock(mOwner->UiMutex());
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
    std::lock_guard<std::recursive_mutex> lock(mOwner->UiMutex());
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
    mScale = static_cast<double>(factor);
    return kResultOk;
}

kit::WindowSize Vst3View::ClientSize() const {
    int w = 0, h = 0;
    if (!mEditor || !mEditor->ParentSize(w, h)) return {};
    return {w, h};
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
    const bool connected = mEditor->Pump();
    mPumping = false;
    if (mParent == 0) {
        mEditor.reset(); // the view was removed while the messages ran
        return;
    }
    if (connected) return;
    // A helper that crashed or was ended is an editor that closed; the plug-in plays on, and
    // the next attach starts a new helper.
    HLV_LOG("VST3: the editor ended (%s); the plug-in plays on", mEditor->EndReason().c_str());
    mEditorEnded = true;
    if (Halvora* plugin = mOwner->Plugin()) plugin->CloseEditor();
}

void Vst3View::OnSocketReadable() {
    if (mOwner == nullptr) return;
    std::lock_guard<std::recursive_mutex> lock(mOwner->UiMutex());
    PumpEditor();
}

void Vst3View::OnIdleTimer() {
    if (mOwner == nullptr) return;
    std::lock_guard<std::recursive_mutex> lock(mOwner->UiMutex());
    if (mEditorEnded && mEditor) {
        // Out of the socket's own callback, where a host may not expect its watch removed.
        StopWatchingSocket();
        mEditor.reset();
    }
    PumpEditor();
    if (Halvora* plugin = mOwner->Plugin()) plugin->OnTimer();
    // What the tick queued for the page leaves now, not a tick later.
    PumpEditor();
    platform::ReapHelperProcesses();
}

} // namespace hlv::vst3
