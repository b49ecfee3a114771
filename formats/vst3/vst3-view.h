// The editor view: IPlugView for embedding in a host's X11 window, with content scaling. It is
// the kit's host window (client size, scale, resize request); the page runs in the editor helper
// program (halvora-editor, beside the module), which embeds itself in a window of the view's own
// inside the host's and talks to the view over a socket. Nothing of GTK or WebKit enters the
// host's process. A helper that ends while the view is attached is started again in the same
// window (a few times a minute at most; beyond that the window says so until the host shows it
// again). A window the host keeps hidden for a while gives its editor's memory back: the helper
// ends, and a new one starts when the window is shown. Ticks, the socket's messages and the
// window's events come from the host's run loop while the view is attached.
#pragma once

#include "formats/vst3/vst3-sdk.h"
#include "kit/host-window.h"
#include "platform/helper-editor.h"
#include "platform/helper-process.h"
#include "platform/host-child-window.h"

#include <cstdint>
#include <memory>

namespace hlv::vst3 {

class Vst3Plugin;

class Vst3View : public Steinberg::IPlugView, public Steinberg::IPlugViewContentScaleSupport, public kit::HostWindow {
public:
    explicit Vst3View(Vst3Plugin& owner);
    ~Vst3View() override;
    Vst3View(const Vst3View&) = delete;
    Vst3View& operator=(const Vst3View&) = delete;

    // FUnknown
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID queried, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return mRefs.AddRef(); }
    Steinberg::uint32 PLUGIN_API release() override;

    // IPlugView
    Steinberg::tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API removed() override;
    Steinberg::tresult PLUGIN_API onWheel(float) override { return Steinberg::kResultFalse; }
    Steinberg::tresult PLUGIN_API onKeyDown(Steinberg::char16, Steinberg::int16, Steinberg::int16) override {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API onKeyUp(Steinberg::char16, Steinberg::int16, Steinberg::int16) override {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API getSize(Steinberg::ViewRect* size) override;
    Steinberg::tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) override;
    Steinberg::tresult PLUGIN_API onFocus(Steinberg::TBool) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API setFrame(Steinberg::IPlugFrame* frame) override;
    Steinberg::tresult PLUGIN_API canResize() override;
    Steinberg::tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect* rect) override;

    // IPlugViewContentScaleSupport
    Steinberg::tresult PLUGIN_API setContentScaleFactor(ScaleFactor factor) override;

    // kit::HostWindow
    kit::WindowSize ClientSize() const override;
    double Scale() const override { return mScale; }
    void RequestResize(int width, int height) override;
    kit::ScreenRoom Screen() const override;
    void SetWebViewBounds(int width, int height) override;
    platform::WebViewBackend* WebView() override;
    const void* NativeHandle() const override { return reinterpret_cast<const void*>(mParent); }
    platform::NativeWindow DialogOwner() const override {
        return mEditor ? mEditor->DialogOwner() : platform::NativeWindow{};
    }
    platform::FileDialogs* Dialogs() override { return mEditor ? mEditor->Dialogs() : nullptr; }
    platform::Clipboard* TextClipboard() override { return mEditor ? mEditor->TextClipboard() : nullptr; }
    platform::KeySink* HostKeySink() override { return mEditor ? mEditor->HostKeys() : nullptr; }

    // The host's run loop (UI thread): the idle timer, the helper's socket turning readable, and
    // the view's window's X connection.
    void OnIdleTimer();
    void OnSocketReadable();
    void OnWindowEvents();

    // The owner is going away (terminate): the editor closes now.
    void Detach();

private:
    template <typename Interface>
    class Callback;
    class Timer;
    class FdHandler;
    class UiLock;
    class EditorUse;
    void Close();
    // Starts a helper in the view's window and watches its socket.
    bool StartHelper(std::string& error);
    // After a helper ended: a new one in the same window, while the window lives and the limit
    // allows.
    void RestartHelper();
    // Reads the helper's messages; a connection that ended closes the page until the restart.
    void PumpEditor();
    FdHandler* Watch(int fd, void (Vst3View::*call)());
    void Unwatch(FdHandler*& handler);

    // The editor and the window's visibility (vst3-view-shown.cpp). Why no helper runs while the
    // view is attached:
    enum class Closed {
        kNo,
        kTooManyEnds, // the restart limit: a notice in the window until the host shows it again
        kWhileHidden, // hidden longer than HiddenEditorLifeMs: ended to give its memory back
    };
    // Each tick, after the window's events: a window shown again starts a closed editor; one
    // hidden long enough ends its helper.
    void FollowWindow(std::int64_t nowMs);
    // The restart limit ran out after `ends` ends: the window says so.
    void StayClosed(int ends);
    void EndHiddenEditor();
    void StartShownAgain();

    Vst3Plugin* mOwner;
    RefCount mRefs;
    Steinberg::IPlugFrame* mFrame = nullptr;
    Steinberg::Linux::IRunLoop* mRunLoop = nullptr;
    Timer* mIdleTimer = nullptr;
    FdHandler* mSocketHandler = nullptr;
    FdHandler* mWindowHandler = nullptr;
    unsigned long mParent = 0;
    double mScale = 1.0;
    std::unique_ptr<platform::HostChildWindow> mWindow;
    std::unique_ptr<platform::HelperEditor> mEditor;
    platform::RestartLimit mRestarts;
    int mEditorUses = 0;       // calls under way that may use the editor: it is dropped after them
    bool mPumping = false;     // inside PumpEditor
    bool mEditorEnded = false; // the helper ended while the view is attached
    Closed mClosed = Closed::kNo;
    std::int64_t mHiddenSinceMs = -1; // steady clock ms when the window was first seen hidden; -1 while shown
    unsigned mHidings = 0;            // the window's count of hidings when last looked at
    bool mHiddenSinceClosed = false;  // hidden since the editor closed: showing it starts one
};

} // namespace hlv::vst3
