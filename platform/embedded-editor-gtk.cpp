// The editor in a host's X11 window with GTK 3 and WebKitGTK; see embedded-editor-gtk.h.
// What a host with no GTK of its own needs: GTK started once without touching the process
// locale or the host's X error handling, the GtkPlug's window mapped by hand (hosts need not
// speak XEmbed), resizes through Xlib, GLib pumped from the host's timer, and X errors of a
// window the host already destroyed trapped.
#include "platform/embedded-editor-gtk.h"

#include "platform/clipboard-gtk.h"
#include "platform/file-dialogs-gtk.h"
#include "platform/gtk-look.h"
#include "platform/webview-webkit.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <webkit2/webkit2.h>
#include <X11/Xlib.h>

#include <cmath>

namespace hlv::platform {

namespace {

XErrorHandler gHostErrorHandler = nullptr;
XErrorHandler gGdkErrorHandler = nullptr;
XIOErrorHandler gHostIoErrorHandler = nullptr;
XIOErrorHandler gGdkIoErrorHandler = nullptr;

Display* GdkDisplayX() {
    GdkDisplay* display = gdk_display_get_default();
    return display != nullptr && GDK_IS_X11_DISPLAY(display) ? gdk_x11_display_get_xdisplay(display) : nullptr;
}

// Errors on GDK's connection go to GDK; the host's own go back to the host's handler.
int ForwardXError(Display* display, XErrorEvent* event) {
    if (display == GdkDisplayX()) return gGdkErrorHandler != nullptr ? gGdkErrorHandler(display, event) : 0;
    return gHostErrorHandler != nullptr ? gHostErrorHandler(display, event) : 0;
}

int ForwardXIoError(Display* display) {
    if (display == GdkDisplayX()) return gGdkIoErrorHandler != nullptr ? gGdkIoErrorHandler(display) : 0;
    return gHostIoErrorHandler != nullptr ? gHostIoErrorHandler(display) : 0;
}

class ErrorTrap {
public:
    ErrorTrap() : mDisplay(gdk_display_get_default()) {
        if (mDisplay != nullptr) gdk_x11_display_error_trap_push(mDisplay);
    }
    ~ErrorTrap() {
        if (mDisplay != nullptr) gdk_x11_display_error_trap_pop_ignored(mDisplay);
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

private:
    GdkDisplay* mDisplay;
};

class GtkEmbeddedEditor : public EmbeddedEditor {
public:
    GtkEmbeddedEditor(unsigned long parent, int width, int height, double zoom) : mParent(parent) {
        ErrorTrap trap;
        mPlug = gtk_plug_new(static_cast<Window>(parent));
        g_signal_connect(mPlug, "destroy", G_CALLBACK(OnDestroyed), this);
        gtk_widget_add_events(mPlug, GDK_BUTTON_PRESS_MASK);
        g_signal_connect(mPlug, "button-press-event", G_CALLBACK(OnButtonPress), this);
        mView = std::make_unique<WebKitWebViewBackend>();
        gtk_container_add(GTK_CONTAINER(mPlug), mView->Widget());
        gtk_widget_show_all(mPlug);
        // A host that does not speak XEmbed never maps the plug; it is mapped here.
        if (Display* x = GdkDisplayX(); x != nullptr && gtk_widget_get_window(mPlug) != nullptr) {
            XMapWindow(x, PlugWindow());
            XFlush(x);
        }
        Resize(width, height, zoom);
    }

    ~GtkEmbeddedEditor() override {
        ErrorTrap trap;
        if (mView) mView->Close();
        if (mPlug != nullptr) {
            g_signal_handlers_disconnect_by_data(mPlug, this);
            gtk_widget_destroy(mPlug);
            mPlug = nullptr;
        }
        if (Display* x = GdkDisplayX()) XSync(x, False);
    }

    WebViewBackend* WebView() override { return mView.get(); }

    void Resize(int width, int height, double zoom) override {
        if (mPlug == nullptr || width <= 0 || height <= 0) return;
        ErrorTrap trap;
        // A size request never shrinks and gtk_window_resize is ignored for a plug: the X
        // window is sized directly and GTK follows its configure event.
        if (Display* x = GdkDisplayX(); x != nullptr && gtk_widget_get_window(mPlug) != nullptr) {
            XResizeWindow(x, PlugWindow(), static_cast<unsigned>(width), static_cast<unsigned>(height));
            XFlush(x);
        }
        if (mView && mView->Widget() != nullptr && zoom > 0.0 && std::isfinite(zoom))
            webkit_web_view_set_zoom_level(WEBKIT_WEB_VIEW(mView->Widget()), zoom);
    }

    bool ParentSize(int& width, int& height) const override {
        Display* x = GdkDisplayX();
        if (x == nullptr) return false;
        ErrorTrap trap;
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(x, static_cast<Window>(mParent), &attributes) == 0) return false;
        width = attributes.width;
        height = attributes.height;
        return true;
    }

    FileDialogs* Dialogs() override { return &mDialogs; }
    Clipboard* TextClipboard() override { return &mClipboard; }
    // The plug is the editor's own GTK window; the host's window is named for the X side.
    NativeWindow DialogOwner() const override { return {mPlug, mParent}; }

private:
    Window PlugWindow() const { return gdk_x11_window_get_xid(gtk_widget_get_window(mPlug)); }

    // The host destroyed its window (and so the plug) before closing the editor.
    static void OnDestroyed(GtkWidget*, gpointer self) {
        auto* editor = static_cast<GtkEmbeddedEditor*>(self);
        if (editor->mView) editor->mView->Close();
        editor->mPlug = nullptr;
    }

    // Keys reach the page only while it has the focus; a click gives it.
    static gboolean OnButtonPress(GtkWidget* widget, GdkEventButton*, gpointer) {
        GdkWindow* window = gtk_widget_get_window(widget);
        Display* x = GdkDisplayX();
        if (window == nullptr || x == nullptr) return FALSE;
        ErrorTrap trap;
        gtk_window_present(GTK_WINDOW(widget));
        GdkEvent* focus = gdk_event_new(GDK_FOCUS_CHANGE);
        focus->focus_change.type = GDK_FOCUS_CHANGE;
        focus->focus_change.window = GDK_WINDOW(g_object_ref(window));
        focus->focus_change.in = TRUE;
        gtk_widget_send_focus_change(widget, focus);
        gdk_event_free(focus);
        XSetInputFocus(x, gdk_x11_window_get_xid(window), RevertToParent, CurrentTime);
        return FALSE;
    }

    unsigned long mParent;
    GtkWidget* mPlug = nullptr;
    std::unique_ptr<WebKitWebViewBackend> mView;
    GtkFileDialogs mDialogs;
    GtkTextClipboard mClipboard;
};

class GtkLibrary : public EmbeddedEditorLibrary {
public:
    std::unique_ptr<EmbeddedEditor> Open(unsigned long parent, int width, int height, double zoom,
                                         std::string& error) override {
        if (!Start(error)) return nullptr;
        if (parent == 0) {
            error = "no parent window";
            return nullptr;
        }
        return std::make_unique<GtkEmbeddedEditor>(parent, width, height, zoom);
    }

    void Pump() override {
        if (!mStarted || g_main_depth() > 0) return; // a GLib loop already runs: it does the work
        ErrorTrap trap;
        // One iteration per host tick is too few for WebKit; a cap keeps a busy page from
        // holding the host's thread.
        for (int i = 0; i < 256 && g_main_context_iteration(nullptr, FALSE); ++i) {
        }
    }

private:
    bool Start(std::string& error) {
        if (mStarted) return true;
        if (mFailed) {
            error = "GTK could not start earlier";
            return false;
        }
        // The host's number formatting must not become the user's locale.
        gtk_disable_setlocale();
        gHostErrorHandler = XSetErrorHandler(nullptr);
        XSetErrorHandler(gHostErrorHandler);
        gHostIoErrorHandler = XSetIOErrorHandler(nullptr);
        XSetIOErrorHandler(gHostIoErrorHandler);
        // A host whose GTK runs already keeps its own look; only our own GTK goes dark.
        const bool ownGtk = gdk_display_get_default() == nullptr;
        if (!gtk_init_check(nullptr, nullptr) || GdkDisplayX() == nullptr) {
            XSetErrorHandler(gHostErrorHandler);
            XSetIOErrorHandler(gHostIoErrorHandler);
            mFailed = true;
            error = "GTK could not open the X display";
            return false;
        }
        gGdkErrorHandler = XSetErrorHandler(ForwardXError);
        gGdkIoErrorHandler = XSetIOErrorHandler(ForwardXIoError);
        if (ownGtk) PreferDarkGtkTheme();
        mStarted = true;
        return true;
    }

    bool mStarted = false;
    bool mFailed = false;
};

} // namespace

EmbeddedEditorLibrary& GtkEmbeddedEditorLibrary() {
    static GtkLibrary library;
    return library;
}

} // namespace hlv::platform
