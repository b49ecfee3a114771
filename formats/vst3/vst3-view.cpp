// Vst3View; see vst3-view.h.
#include "formats/vst3/vst3-view.h"

#include "core/logger.h"
#include "formats/vst3/vst3-plugin.h"

#include <cmath>
#include <cstring>

namespace hlv::vst3 {

using namespace Steinberg;

namespace {
constexpr Linux::TimerInterval kPumpMs = 16; // GLib needs turns more often than the idle tick
int Near(double x) {
    return static_cast<int>(std::floor(x + 0.5));
}
} // namespace

// A run-loop timer that calls back into the view.
class Vst3View::Timer : public Linux::ITimerHandler {
public:
    Timer(Vst3View& view, bool idle) : mView(&view), mIdle(idle) {}
    tresult PLUGIN_API queryInterface(const TUID queried, void** obj) override {
        return AnswerQuery<Linux::ITimerHandler>(this, queried, {Linux::ITimerHandler_iid}, obj);
    }
    HLV_VST3_REFCOUNTED
    void PLUGIN_API onTimer() override {
        if (mView == nullptr) return;
        if (mIdle) {
            mView->OnIdleTimer();
        } else {
            mView->OnPumpTimer();
        }
    }
    void Forget() { mView = nullptr; }

private:
    Vst3View* mView;
    bool mIdle;
    RefCount mRefs;
};

Vst3View::Vst3View(Vst3Plugin& owner, platform::EmbeddedEditorLibrary& library)
    : mOwner(&owner), mLibrary(library) {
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
    // The page lives on the host's run loop; a host without one cannot show it.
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
    mEditor = mLibrary.Open(mParent, Near(size.width * mScale), Near(size.height * mScale), mScale, error);
    if (!mEditor) {
        HLV_LOG("VST3: no editor (%s); the plug-in plays on", error.c_str());
        mRunLoop->release();
        mRunLoop = nullptr;
        mParent = 0;
        return kResultFalse;
    }
    mIdleTimer = new Timer(*this, true);
    mPumpTimer = new Timer(*this, false);
    mRunLoop->registerTimer(mIdleTimer, kit::kIdleTimerMs);
    mRunLoop->registerTimer(mPumpTimer, kPumpMs);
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

void Vst3View::Close() {
    if (mRunLoop != nullptr) {
        for (Timer* timer : {mIdleTimer, mPumpTimer}) {
            if (timer == nullptr) continue;
            mRunLoop->unregisterTimer(timer);
            timer->Forget();
            timer->release();
        }
        mIdleTimer = mPumpTimer = nullptr;
        mRunLoop->release();
        mRunLoop = nullptr;
    }
    if (mOwner != nullptr) {
        if (Halvora* plugin = mOwner->Plugin()) plugin->CloseEditor();
        mOwner->ViewAttached(false);
    }
    mEditor.reset();
    mParent = 0;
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

void Vst3View::OnIdleTimer() {
    if (mOwner == nullptr) return;
    std::lock_guard<std::recursive_mutex> lock(mOwner->UiMutex());
    if (Halvora* plugin = mOwner->Plugin()) plugin->OnTimer();
}

void Vst3View::OnPumpTimer() {
    if (mOwner == nullptr) return;
    std::lock_guard<std::recursive_mutex> lock(mOwner->UiMutex());
    mLibrary.Pump();
}

} // namespace hlv::vst3
