// WebKitWebViewBackend; see webview-webkit.h.
#include "platform/webview-webkit.h"

#include "platform/gtk-look.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>

namespace hlv::platform {

namespace {

// A string message is handed over as it stands; anything else as its JSON text, as the page's
// host channel on Windows delivers posted objects.
void OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : jsc_value_to_json(value, 0);
    if (text == nullptr) return;
    static_cast<WebKitWebViewBackend*>(self)->DeliverMessage(text);
    g_free(text);
}

void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    if (event == WEBKIT_LOAD_FINISHED) static_cast<WebKitWebViewBackend*>(self)->DeliverLoaded();
}

// A script result as text: a string as it is, null and undefined as none, anything else as JSON.
std::optional<std::string> ValueText(JSCValue* value) {
    if (value == nullptr || jsc_value_is_undefined(value) || jsc_value_is_null(value)) return std::nullopt;
    gchar* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : jsc_value_to_json(value, 0);
    if (text == nullptr) return std::nullopt;
    std::string result(text);
    g_free(text);
    return result;
}

// WebKit takes a crossing's point for where the pointer went. When the pointer leaves the view
// for a window lying over it (a message box, a dialog, another program) or a grab takes it, the
// point is still inside the view, and the page kept its hover (tooltips, the signal-flow
// overlay, highlights) until the pointer came back. Such a leave is given a point outside.
gboolean OnLeave(GtkWidget* widget, GdkEventCrossing* event, gpointer) {
    if (event->detail == GDK_NOTIFY_INFERIOR) return GDK_EVENT_PROPAGATE;
    GtkAllocation area{};
    gtk_widget_get_allocation(widget, &area);
    if (event->x >= 0 && event->y >= 0 && event->x < area.width && event->y < area.height) {
        event->x_root -= event->x + 1;
        event->y_root -= event->y + 1;
        event->x = -1;
        event->y = -1;
    }
    return GDK_EVENT_PROPAGATE; // WebKit's own handler runs next, with the point outside
}

struct PendingScript {
    WebViewBackend::ScriptResultHandler done;
};

void OnScriptFinished(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<PendingScript> pending(static_cast<PendingScript*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    const bool cancelled = error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    std::optional<std::string> text;
    if (value != nullptr) {
        text = ValueText(value);
        g_object_unref(value);
    }
    if (error != nullptr) g_error_free(error);
    if (!cancelled && pending->done) pending->done(text);
}

} // namespace

WebKitWebViewBackend::WebKitWebViewBackend() {
    mContent = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler(mContent, kWebViewChannelName);
    g_signal_connect(mContent, "script-message-received::callback", G_CALLBACK(OnScriptMessage), this);
    mView = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(mContent));
    mCancel = g_cancellable_new();
    g_object_ref_sink(mView);
    g_signal_connect(mView, "load-changed", G_CALLBACK(OnLoadChanged), this);
    g_signal_connect(mView, "leave-notify-event", G_CALLBACK(OnLeave), this);
    webkit_web_view_set_zoom_level(mView, 1.0);
    // The editor is a light 2D page: painting it on the CPU costs little, while WebKit's GL
    // painting threads crash the page's process on software GL (Mesa's swrast under Xvfb, virtual
    // machines, hosts without a GPU driver), which leaves an empty editor.
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(mView),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // Until the page paints, the view shows the editor's chassis, not a white sheet.
    GdkRGBA chassis{};
    if (gdk_rgba_parse(&chassis, kEditorChassisColour)) webkit_web_view_set_background_color(mView, &chassis);
}

WebKitWebViewBackend::~WebKitWebViewBackend() {
    Close();
}

GtkWidget* WebKitWebViewBackend::Widget() const {
    return mView != nullptr ? GTK_WIDGET(mView) : nullptr;
}

void WebKitWebViewBackend::LoadHtml(std::string_view html) {
    if (mView == nullptr) return;
    FlushScripts(); // in the order they were given
    const std::string text(html); // the call needs a terminated string
    webkit_web_view_load_html(mView, text.c_str(), nullptr);
}

void WebKitWebViewBackend::EvaluateScript(std::string_view script) {
    if (mView == nullptr || script.empty()) return;
    // WebKit reports a throwing host script to the page's own error handlers, so a call that
    // arrives before the page defined its functions would count as a page error. Such a call
    // is dropped here; the page's handshake asks for its state again once it is ready. The
    // line feed ends a trailing line comment in the script.
    mPendingScripts.append("try{").append(script).append("\n}catch(e){}");
    // Scripts sent in one go (a tick's values, a restored state's 396 of them) run as one:
    // each call is a round trip to the page's process and a render of its own, which made a
    // restored state take half a second to show.
    if (mFlushSource == 0) {
        mFlushSource = g_idle_add_full(
            G_PRIORITY_HIGH_IDLE,
            [](gpointer self) -> gboolean {
                auto* backend = static_cast<WebKitWebViewBackend*>(self);
                backend->mFlushSource = 0;
                backend->FlushScripts();
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
    }
}

void WebKitWebViewBackend::FlushScripts() {
    if (mFlushSource != 0) {
        g_source_remove(mFlushSource);
        mFlushSource = 0;
    }
    if (mView == nullptr || mPendingScripts.empty()) return;
    const std::string scripts = std::move(mPendingScripts);
    mPendingScripts.clear();
    webkit_web_view_evaluate_javascript(mView, scripts.data(), static_cast<gssize>(scripts.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
}

void WebKitWebViewBackend::EvaluateScriptWithResult(std::string_view script, ScriptResultHandler done) {
    if (mView == nullptr) {
        if (done) done(std::nullopt);
        return;
    }
    FlushScripts(); // in the order they were given
    auto* pending = new PendingScript{std::move(done)};
    webkit_web_view_evaluate_javascript(mView, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        mCancel, OnScriptFinished, pending);
}

void WebKitWebViewBackend::Close() {
    mOnMessage = nullptr;
    mOnLoaded = nullptr;
    if (mFlushSource != 0) {
        g_source_remove(mFlushSource);
        mFlushSource = 0;
    }
    mPendingScripts.clear();
    if (mCancel != nullptr) {
        g_cancellable_cancel(mCancel);
        g_object_unref(mCancel);
        mCancel = nullptr;
    }
    if (mContent != nullptr) {
        g_signal_handlers_disconnect_by_data(mContent, this);
        webkit_user_content_manager_unregister_script_message_handler(mContent, kWebViewChannelName);
        g_object_unref(mContent);
        mContent = nullptr;
    }
    if (mView != nullptr) {
        g_signal_handlers_disconnect_by_data(mView, this);
        GtkWidget* widget = GTK_WIDGET(mView);
        if (GtkWidget* parent = gtk_widget_get_parent(widget))
            gtk_container_remove(GTK_CONTAINER(parent), widget);
        g_object_unref(mView);
        mView = nullptr;
    }
}

void WebKitWebViewBackend::DropHover() {
    GtkWidget* widget = Widget();
    GdkWindow* window = widget != nullptr ? gtk_widget_get_window(widget) : nullptr;
    if (window == nullptr) return;
    FlushScripts(); // the scripts given before stay before the leave
    // A leave as X gives when a window comes over the pointer; OnLeave moves it outside.
    GdkEvent* leave = gdk_event_new(GDK_LEAVE_NOTIFY);
    leave->crossing.window = GDK_WINDOW(g_object_ref(window));
    leave->crossing.send_event = TRUE;
    leave->crossing.time = GDK_CURRENT_TIME;
    leave->crossing.mode = GDK_CROSSING_NORMAL;
    leave->crossing.detail = GDK_NOTIFY_ANCESTOR;
    if (GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget)))
        gdk_event_set_device(leave, gdk_seat_get_pointer(seat));
    gtk_widget_event(widget, leave);
    gdk_event_free(leave);
}

void WebKitWebViewBackend::DeliverMessage(std::string_view text) {
    if (mOnMessage) mOnMessage(text);
}

void WebKitWebViewBackend::DeliverLoaded() {
    if (mOnLoaded) mOnLoaded();
}

} // namespace hlv::platform
