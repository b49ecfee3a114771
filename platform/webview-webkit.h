// The editor's browser control on Linux: a WebKitGTK 4.1 web view. The page posts to the
// native side through window.webkit.messageHandlers.callback; script runs through
// webkit_web_view_evaluate_javascript without waiting for its result, the scripts of one turn of
// the main loop together. UI thread only.
#pragma once

#include "platform/webview.h"

#include <string>

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _GCancellable GCancellable;

namespace hlv::platform {

inline constexpr const char* kWebViewChannelName = "callback";

class WebKitWebViewBackend : public WebViewBackend {
  public:
    WebKitWebViewBackend();
    ~WebKitWebViewBackend() override;
    WebKitWebViewBackend(const WebKitWebViewBackend&) = delete;
    WebKitWebViewBackend& operator=(const WebKitWebViewBackend&) = delete;

    // The widget to put into a container; this object keeps its own reference until Close().
    GtkWidget* Widget() const;

    void SetMessageHandler(MessageHandler handler) override { mOnMessage = std::move(handler); }
    void SetLoadedHandler(LoadedHandler handler) override { mOnLoaded = std::move(handler); }
    void LoadHtml(std::string_view html) override;
    void EvaluateScript(std::string_view script) override;
    // The result arrives later on this thread; none after Close().
    void EvaluateScriptWithResult(std::string_view script, ScriptResultHandler done) override;
    // Stops delivering messages, removes the view from its container and drops it.
    void Close() override;
    // The page takes the pointer for gone until it moves again: hover styles, tooltips and what
    // the page draws on hover go, so that a picture of the view shows none of them. WebKit hands
    // the leave on shortly after the scripts already given; the page's root element matches
    // :hover until it has arrived.
    void DropHover();

    // Glue for the GObject signal callbacks.
    void DeliverMessage(std::string_view text);
    void DeliverLoaded();

  private:
    // Runs the scripts gathered so far as one.
    void FlushScripts();

    WebKitUserContentManager* mContent = nullptr;
    WebKitWebView* mView = nullptr;
    GCancellable* mCancel = nullptr; // cancelled by Close: pending script results are dropped
    MessageHandler mOnMessage;
    LoadedHandler mOnLoaded;
    std::string mPendingScripts; // guarded scripts not yet handed to the page
    unsigned mFlushSource = 0;   // the idle source that hands them over, while one is due
};

} // namespace hlv::platform
