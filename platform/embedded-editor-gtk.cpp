// The editor in a host's X11 window with GTK 3 and WebKitGTK; see embedded-editor-gtk.h.
// What a host needs of it: the GtkPlug's window mapped by hand (hosts need not speak XEmbed),
// resizes through Xlib, the host window's sizes watched, X errors of a window the host already
// destroyed trapped or dropped, and dialogs over the host's own top-level window.
#include "platform/embedded-editor-gtk.h"

#include "platform/clipboard-gtk.h"
#include "platform/file-dialogs-gtk.h"
#include "platform/gdk-x11.h"
#include "platform/gtk-look.h"
#include "platform/webview-webkit.h"
#include "platform/x11-key-sink.h"
#include "platform/x11-viewability.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

// libX11's, declared in Xlibint.h, whose macros clash with the C++ library.
extern "C" Bool (*XESetWireToError(Display*, int, Bool (*)(Display*, XErrorEvent*, xError*)))(Display*, XErrorEvent*,
                                                                                                xError*);

namespace hlv::platform {

namespace {

// The dialogs' wait cursor goes on the editor's own windows: the host's windows and their
// cursors are the host's.
class PlugDialogs : public GtkFileDialogs {
  public:
    explicit PlugDialogs(GtkWidget* const& plug) : mPlug(plug) {}
    void SetBusyCursor(const NativeWindow&, bool busy) override {
        if (mPlug != nullptr) GtkFileDialogs::SetBusyCursor({mPlug, 0}, busy);
    }

  private:
    GtkWidget* const& mPlug;
};

// WebKit draws nothing before the page's first frame, which takes seconds on a busy machine: until
// then the plug shows the editor's chassis, as the plug-in's window did before it, not the dark
// theme's grey.
void PaintChassis(GtkWidget* plug) {
    GtkCssProvider* css = gtk_css_provider_new();
    const std::string rules = std::string("window { background-color: ") + kEditorChassisColour + "; }";
    gtk_css_provider_load_from_data(css, rules.c_str(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(plug), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
}

class GtkEmbeddedEditor;

// The editor whose windows the host may destroy under GDK's feet, and GDK's own X error handler.
GtkEmbeddedEditor* gHostedEditor = nullptr;
XErrorHandler gGdkErrorHandler = nullptr;
// The native windows of the last editor that ended: GDK's requests on them may still be answered
// after the editor and its windows are gone (GDK no longer knows them, or no editor is left).
std::array<unsigned long, 64> gEndedWindows{};
std::size_t gEndedWindowCount = 0;

int OnXError(Display* display, XErrorEvent* error);

// The XInput extension's request code: GDK sets the pointer's cursor through it on whatever
// window the pointer is over, and a window gone meanwhile answers BadWindow whoever owned it.
int gXInputOpcode = -1;

bool HostWindowGone(const XErrorEvent& error);

// Xlib asks the display's wire filter about an error before any handler: a GDK error trap puts
// GDK's handler in front of ours for its span, and that one ends the program for an error
// about a request made before the trap. Errors about windows the host destroyed are dropped
// here, whoever's handler is in front; the rest go on as before.
using WireToError = Bool (*)(Display*, XErrorEvent*, xError*);
Display* gFilteredDisplay = nullptr;
std::array<WireToError, 2> gWireBefore{}; // BadWindow's, BadDrawable's

Bool OnWireError(Display* display, XErrorEvent* error, xError* wire) {
    if (HostWindowGone(*error)) return False;
    const WireToError before = gWireBefore[error->error_code == BadWindow ? 0 : 1];
    return before != nullptr ? before(display, error, wire) : True;
}

// Puts the handler in front of whatever handler is in place (GDK's; a library that set its own
// and put back another than ours leaves ours out until this runs again).
void InstallXErrorHandler(Display* x) {
    const XErrorHandler previous = XSetErrorHandler(OnXError);
    if (previous != OnXError && previous != nullptr) gGdkErrorHandler = previous;
    int event = 0, error = 0;
    if (gXInputOpcode < 0 && x != nullptr && !XQueryExtension(x, "XInputExtension", &gXInputOpcode, &event, &error))
        gXInputOpcode = 0;
    if (x != nullptr && gFilteredDisplay != x) {
        gFilteredDisplay = x;
        gWireBefore[0] = XESetWireToError(x, BadWindow, OnWireError);
        gWireBefore[1] = XESetWireToError(x, BadDrawable, OnWireError);
    }
}

bool AmongEndedWindows(unsigned long id) {
    return std::find(gEndedWindows.begin(), gEndedWindows.begin() + static_cast<std::ptrdiff_t>(gEndedWindowCount), id) !=
           gEndedWindows.begin() + static_cast<std::ptrdiff_t>(gEndedWindowCount);
}

class GtkEmbeddedEditor : public EmbeddedEditor {
  public:
    GtkEmbeddedEditor(unsigned long parent, int width, int height, double zoom)
        : mParent(parent), mDialogs(mPlug), mKeys(parent) {
        // Over GDK's, which GTK's start put in place.
        InstallXErrorHandler(GdkDisplayX());
        gHostedEditor = this;
        ErrorTrap trap;
        if (Display* x = GdkDisplayX()) mTopLevel = X11TopLevelOf(x, parent);
        mPlug = gtk_plug_new(static_cast<Window>(parent));
        g_signal_connect(mPlug, "destroy", G_CALLBACK(OnDestroyed), this);
        PaintChassis(mPlug);
        mView = std::make_unique<WebKitWebViewBackend>();
        // On the view itself, ahead of the page: a click the page takes never reaches the plug.
        g_signal_connect(mView->Widget(), "button-press-event", G_CALLBACK(OnButtonPress), this);
        gtk_container_add(GTK_CONTAINER(mPlug), mView->Widget());
        gtk_widget_show_all(mPlug);
        if (gtk_widget_get_window(mPlug) != nullptr) mPlugXid = PlugWindow();
        RememberWindows();
        // A host that does not speak XEmbed never maps the plug; it is mapped here.
        if (Display* x = GdkDisplayX(); x != nullptr && gtk_widget_get_window(mPlug) != nullptr) {
            XMapWindow(x, PlugWindow());
            XFlush(x);
        }
        Resize(width, height, zoom);
        // A host window that cannot be seen gets a page that knows it: WebKit stops drawing and
        // the page tells the plug-in, which stops sending what only the display needs.
        mViewability =
            std::make_unique<X11ViewabilityWatch>(parent, [this](bool viewable) { ShowView(viewable); });
        ShowView(mViewability->Viewable());
    }

    ~GtkEmbeddedEditor() override {
        ErrorTrap trap;
        mViewability.reset();
        WatchParent(nullptr, nullptr);
        if (mParentWindow != nullptr) {
            gdk_window_remove_filter(mParentWindow, OnParentEvent, this);
            g_object_unref(mParentWindow);
        }
        InstallXErrorHandler(GdkDisplayX());
        if (mView) mView->Close();
        RememberWindows();
        gEndedWindowCount = std::min(mWindows.size(), gEndedWindows.size());
        std::copy_n(mWindows.begin(), gEndedWindowCount, gEndedWindows.begin());
        if (mPlug != nullptr) {
            g_signal_handlers_disconnect_by_data(mPlug, this);
            gtk_widget_destroy(mPlug);
            mPlug = nullptr;
        }
        if (Display* x = GdkDisplayX()) XSync(x, False);
        if (gHostedEditor == this) gHostedEditor = nullptr;
    }

    // True when X window `id` is the host's window or one of the editor's windows inside it,
    // which go with the host's window whenever the host (or the plug-in) destroys it: GDK sends
    // its own requests on them (the pointer's cursor as it leaves the editor, say) and learns
    // only from the next events that they are gone.
    bool InHostWindow(unsigned long id) const {
        if (id == mParent) return true;
        if (std::find(mWindows.begin(), mWindows.end(), id) != mWindows.end()) return true;
        if (mPlugXid == 0) return false;
        if (id == mPlugXid) return true;
        // Only GDK's own tables are read: no X request may be made inside an error handler.
        GdkDisplay* display = gdk_display_get_default();
        GdkWindow* window = gdk_x11_window_lookup_for_display(display, static_cast<Window>(id));
        GdkWindow* plug = gdk_x11_window_lookup_for_display(display, static_cast<Window>(mPlugXid));
        return window != nullptr && plug != nullptr && gdk_window_get_toplevel(window) == plug;
    }

    bool Embedded() const { return mPlug != nullptr && gtk_widget_get_window(mPlug) != nullptr; }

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
    KeySink* HostKeys() override { return &mKeys; }
    // Dialogs stand over the host's window as the window manager knows it: a transient of an
    // embedded window would be placed anywhere.
    NativeWindow DialogOwner() const override { return {nullptr, mTopLevel != 0 ? mTopLevel : mParent}; }

    void WatchParent(SizeHandler onSize, GoneHandler onGone) override {
        mOnSize = std::move(onSize);
        mOnGone = std::move(onGone);
        if (!mOnSize && !mOnGone) return;
        if (mParentWindow == nullptr) {
            GdkDisplay* display = gdk_display_get_default();
            if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return;
            ErrorTrap trap;
            mParentWindow = gdk_x11_window_foreign_new_for_display(display, mParent);
            if (mParentWindow == nullptr) return;
            // Structure events of the host's window reach this connection; the host's own
            // selection on it is its own.
            gdk_window_set_events(
                mParentWindow,
                static_cast<GdkEventMask>(gdk_window_get_events(mParentWindow) | GDK_STRUCTURE_MASK));
            gdk_window_add_filter(mParentWindow, OnParentEvent, this);
        }
        if (mOnSize && ParentSize(mLastWidth, mLastHeight)) mOnSize(mLastWidth, mLastHeight);
    }

  private:
    Window PlugWindow() const { return gdk_x11_window_get_xid(gtk_widget_get_window(mPlug)); }

    // Unmapped, the view reports the page hidden; its size stays, so showing it again is at once.
    void ShowView(bool shown) {
        if (mView && mView->Widget() != nullptr) gtk_widget_set_child_visible(mView->Widget(), shown);
    }

    static GdkFilterReturn OnParentEvent(GdkXEvent* raw, GdkEvent*, gpointer self) {
        auto* editor = static_cast<GtkEmbeddedEditor*>(self);
        const XEvent* event = static_cast<const XEvent*>(raw);
        if (event->xany.window != static_cast<Window>(editor->mParent)) return GDK_FILTER_CONTINUE;
        if (event->type == ConfigureNotify) {
            const int w = event->xconfigure.width, h = event->xconfigure.height;
            if ((w != editor->mLastWidth || h != editor->mLastHeight) && w > 0 && h > 0) {
                editor->mLastWidth = w;
                editor->mLastHeight = h;
                if (editor->mOnSize) editor->mOnSize(w, h);
            }
        } else if (event->type == DestroyNotify && editor->mOnGone) {
            auto gone = editor->mOnGone;
            gone();
        }
        return GDK_FILTER_CONTINUE;
    }

    // The host destroyed its window (and so the plug) before closing the editor.
    // Notes the native windows inside the plug while GDK still knows them: after the plug's end,
    // GDK's tables no longer lead from them to it.
    void RememberWindows() {
        for (const unsigned long id : {mParent, mPlugXid})
            if (id != 0 && std::find(mWindows.begin(), mWindows.end(), id) == mWindows.end()) mWindows.push_back(id);
        if (mPlug == nullptr) return;
        std::vector<GdkWindow*> open{gtk_widget_get_window(mPlug)};
        while (!open.empty()) {
            GdkWindow* window = open.back();
            open.pop_back();
            if (window == nullptr) continue;
            if (gdk_window_has_native(window)) {
                const unsigned long id = gdk_x11_window_get_xid(window);
                if (std::find(mWindows.begin(), mWindows.end(), id) == mWindows.end()) mWindows.push_back(id);
            }
            GList* children = gdk_window_peek_children(window);
            for (GList* c = children; c != nullptr; c = c->next) open.push_back(static_cast<GdkWindow*>(c->data));
        }
    }

    static void OnDestroyed(GtkWidget*, gpointer self) {
        auto* editor = static_cast<GtkEmbeddedEditor*>(self);
        InstallXErrorHandler(GdkDisplayX());
        editor->RememberWindows();
        if (editor->mView) editor->mView->Close();
        editor->mPlug = nullptr;
    }

    // Keys reach the page only while it has the focus; a click gives it, and the X input focus
    // with it, in every host. A host that speaks XEmbed (a GtkSocket) would hand the page only
    // the keys its own shortcuts leave (Ardour binds letters, digits, Return and the arrows), so
    // typing into a field would trigger the host instead; the page sees every key first and
    // passes on those it does not use. A host that does not speak XEmbed never passes the focus.
    // The time is the server's: a focus the host's toolkit sets for the same click (answering
    // the window manager) carries the click's time and cannot take the keys back.
    static gboolean OnButtonPress(GtkWidget*, GdkEventButton*, gpointer self) {
        auto* editor = static_cast<GtkEmbeddedEditor*>(self);
        GtkWidget* plug = editor->mPlug;
        GdkWindow* window = plug != nullptr ? gtk_widget_get_window(plug) : nullptr;
        Display* x = GdkDisplayX();
        if (window == nullptr || x == nullptr) return FALSE;
        ErrorTrap trap;
        gtk_window_present(GTK_WINDOW(plug));
        GdkEvent* focus = gdk_event_new(GDK_FOCUS_CHANGE);
        focus->focus_change.type = GDK_FOCUS_CHANGE;
        focus->focus_change.window = GDK_WINDOW(g_object_ref(window));
        focus->focus_change.in = TRUE;
        gtk_widget_send_focus_change(plug, focus);
        gdk_event_free(focus);
        XSetInputFocus(x, gdk_x11_window_get_xid(window), RevertToParent, CurrentTime);
        return FALSE;
    }

    unsigned long mParent;
    unsigned long mPlugXid = 0; // kept past the plug: errors about it may come after it is gone
    std::vector<unsigned long> mWindows; // the plug's native windows, likewise
    unsigned long mTopLevel = 0;
    GtkWidget* mPlug = nullptr;
    std::unique_ptr<WebKitWebViewBackend> mView;
    PlugDialogs mDialogs;
    GtkTextClipboard mClipboard;
    X11KeySink mKeys;
    GdkWindow* mParentWindow = nullptr; // the host's window, for its structure events
    SizeHandler mOnSize;
    GoneHandler mOnGone;
    int mLastWidth = 0, mLastHeight = 0;
    std::unique_ptr<X11ViewabilityWatch> mViewability; // of the host's window
};

// An error that says a window of the host's, or of the editor's inside it, no longer exists
// is the host having destroyed it meanwhile, as it may at any time (at every close in some
// hosts, with requests of GDK's on their way): not the program's fault, and no reason to end
// it. Every other error, and one about any other window, is GDK's as before.
bool HostWindowGone(const XErrorEvent& error) {
    if ((error.error_code == BadWindow || error.error_code == BadDrawable) &&
        ((gHostedEditor != nullptr && gHostedEditor->InHostWindow(error.resourceid)) ||
         AmongEndedWindows(error.resourceid)))
        return true;
    return error.error_code == BadWindow && gXInputOpcode > 0 && error.request_code == gXInputOpcode;
}

int OnXError(Display* display, XErrorEvent* error) {
    if (HostWindowGone(*error)) return 0;
    return gGdkErrorHandler != nullptr ? gGdkErrorHandler(display, error) : 0;
}

} // namespace

std::unique_ptr<EmbeddedEditor> NewGtkEmbeddedEditor(unsigned long parent, int width, int height, double zoom,
                                                     std::string& error) {
    if (parent == 0) {
        error = "no parent window";
        return nullptr;
    }
    if (GdkDisplayX() == nullptr) {
        error = "GTK has no X display";
        return nullptr;
    }
    {
        // A window id the host never had, or one it destroyed already.
        ErrorTrap trap;
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(GdkDisplayX(), static_cast<Window>(parent), &attributes) == 0) {
            error = "the host's window " + std::to_string(parent) + " does not exist";
            return nullptr;
        }
    }
    auto editor = std::make_unique<GtkEmbeddedEditor>(parent, width, height, zoom);
    if (!editor->Embedded()) {
        error = "the editor could not be placed in the host's window";
        return nullptr;
    }
    return editor;
}

} // namespace hlv::platform
