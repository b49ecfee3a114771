// MainWindow; see main-window.h.
#include "app/main-window.h"

#include "app/app-options.h"
#include "app/preferences-dialog.h"
#include "app/screenshot.h"
#include "core/files.h"
#include "core/logger.h"
#include "platform/gtk-look.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace hlv {

namespace {

constexpr guint kTickMs = 20;             // window-state poll and save, MIDI output flush
constexpr guint kScreenshotDelayMs = 500; // after the page's first full render
// A page whose script never runs shows its own failure box after 12 s; this is for a page that
// hangs or a web process that never answers.
constexpr guint kCoverLimitMs = 60000;
// How long one turn of the main loop writes the Screenshot command's files.
constexpr gint64 kWriteTurnUs = 10000;

void OnAllocate(GtkWidget*, GdkRectangle* area, gpointer self) {
    static_cast<MainWindow*>(self)->OnClientResized(area->width, area->height);
}

gboolean OnTickCb(gpointer self) {
    static_cast<MainWindow*>(self)->OnTick();
    return G_SOURCE_CONTINUE;
}

gboolean OnScreenshotCb(gpointer self) {
    static_cast<MainWindow*>(self)->TakeScreenshotAndClose();
    return G_SOURCE_REMOVE;
}

gboolean OnScreenshotLimitCb(gpointer self) {
    static_cast<MainWindow*>(self)->OnScreenshotLimit();
    return G_SOURCE_REMOVE;
}

void OnLoadChangedCb(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    if (event == WEBKIT_LOAD_FINISHED) static_cast<MainWindow*>(self)->OnPageLoaded();
}

// The page sets window.__hlvRendered once its first full render (panels with their values) has
// been painted, and window.__hlvBootFailed when it shows its own failure instead; "drawn" or
// "failed" then. Polled with a timer: animation frames may wait while the page is covered.
constexpr const char* kAwaitShownScript =
    "return await new Promise(r => { const check = () => window.__hlvRendered ? r('drawn')"
    " : window.__hlvBootFailed ? r('failed') : setTimeout(check, 20); check(); });";

// Two frames after the call: what the page holds now has been painted, and its update has
// reached the view before this answer (the web process sends both in order). Before them, the
// hover drop given just before (WebKit hands it on after this script has started) has reached
// the page, unless the pointer keeps moving over it for 30 frames.
constexpr const char* kAwaitFrameScript =
    "const frame = () => new Promise(r => requestAnimationFrame(r));"
    "for (let k = 0; k < 30 && document.documentElement.matches(':hover'); k++) await frame();"
    "await frame(); await frame(); return true;";

// Ends a call of one of the scripts above: its text result, or none when it failed or was
// cancelled (the window may be gone); `cancelled` tells which.
std::optional<std::string> FinishScript(GObject* view, GAsyncResult* result, bool& cancelled) {
    GError* error = nullptr;
    JSCValue* value =
        webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
    std::optional<std::string> text;
    if (value != nullptr) {
        if (jsc_value_is_string(value)) {
            char* chars = jsc_value_to_string(value);
            text = chars;
            g_free(chars);
        } else {
            text = "";
        }
        g_object_unref(value);
    }
    cancelled = error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    if (error != nullptr) g_error_free(error);
    return text;
}

void OnShownCb(GObject* view, GAsyncResult* result, gpointer self) {
    bool cancelled = false;
    const auto shown = FinishScript(view, result, cancelled);
    if (!cancelled) static_cast<MainWindow*>(self)->OnPageShown(shown == std::optional<std::string>("drawn"));
}

void OnCommandFrameCb(GObject* view, GAsyncResult* result, gpointer self) {
    bool cancelled = false;
    const auto done = FinishScript(view, result, cancelled);
    if (!cancelled) static_cast<MainWindow*>(self)->TakeCommandScreenshot(done.has_value());
}

gboolean OnCoverLimitCb(gpointer self) {
    static_cast<MainWindow*>(self)->RemoveLoadingCover("the page did not show in time");
    return G_SOURCE_REMOVE;
}

gboolean OnCommandLimitCb(gpointer self) {
    static_cast<MainWindow*>(self)->OnCommandScreenshotLimit();
    return G_SOURCE_REMOVE;
}

gboolean OnWriteScreenshotCb(gpointer self) {
    return static_cast<MainWindow*>(self)->WriteCommandScreenshots() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

void OnWebProcessTerminatedCb(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
    static_cast<MainWindow*>(self)->RemoveLoadingCover("the page's process ended");
}

// The running bar of the loading picture: a trough 180 x 3 with an amber segment of 40 % of it
// that runs across once every 1.1 s, eased in and out, as on the page's splash.
gboolean DrawLoadingBar(GtkWidget* bar, cairo_t* cr, gpointer) {
    const double w = gtk_widget_get_allocated_width(bar);
    const double h = gtk_widget_get_allocated_height(bar);
    const auto pill = [cr, h](double x, double width) {
        const double r = std::min(h / 2, 2.0);
        cairo_new_sub_path(cr);
        cairo_arc(cr, x + width - r, r, r, -G_PI / 2, 0);
        cairo_arc(cr, x + width - r, h - r, r, 0, G_PI / 2);
        cairo_arc(cr, x + r, h - r, r, G_PI / 2, G_PI);
        cairo_arc(cr, x + r, r, r, G_PI, 3 * G_PI / 2);
        cairo_close_path(cr);
    };
    pill(0, w);
    cairo_set_source_rgba(cr, 12 / 255.0, 16 / 255.0, 19 / 255.0, 0.45);
    cairo_fill_preserve(cr);
    cairo_clip(cr);
    GdkFrameClock* clock = gtk_widget_get_frame_clock(bar);
    const double t = clock != nullptr
                         ? std::fmod(static_cast<double>(gdk_frame_clock_get_frame_time(clock)) / 1.1e6, 1.0)
                         : 0.0;
    const double eased = t < 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
    pill((-0.4 + 1.4 * eased) * w, 0.4 * w);
    cairo_set_source_rgb(cr, 1.0, 181 / 255.0, 71 / 255.0); // #ffb547
    cairo_fill(cr);
    return TRUE;
}

// What the window shows from its first frame until the page has drawn the editor: the page's own
// splash as GTK draws it (the chassis gradient, the spaced logo, the running bar, the loading
// line), so a start shows one loading picture until the editor is there.
GtkWidget* MakeLoadingCover(const char* loadingText) {
    GtkCssProvider* css = gtk_css_provider_new();
    const std::string rules = std::string("#hlv-loading { background-image: linear-gradient(180deg, ") +
                              platform::kEditorChassisColour + " 0%, #47555c 100%); }";
    gtk_css_provider_load_from_data(css, rules.c_str(), -1, nullptr);
    GtkWidget* cover = gtk_event_box_new();
    gtk_widget_set_name(cover, "hlv-loading");
    gtk_style_context_add_provider(gtk_widget_get_style_context(cover), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 14);
    gtk_widget_set_halign(column, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(column, GTK_ALIGN_CENTER);
    // 26 px, weight 800, letters 0.32 em apart; the line at 13 px (Pango sizes are 1/1024 pt).
    GtkWidget* logo = gtk_label_new(nullptr);
    gtk_label_set_markup(GTK_LABEL(logo), "<span font_family=\"Noto Sans, sans-serif\" size=\"19968\" "
                                          "weight=\"800\" letter_spacing=\"6390\" foreground=\"#eef3f5\">"
                                          "HALVORA</span>");
    GtkWidget* bar = gtk_drawing_area_new();
    gtk_widget_set_size_request(bar, 180, 3);
    gtk_widget_set_halign(bar, GTK_ALIGN_CENTER);
    g_signal_connect(bar, "draw", G_CALLBACK(DrawLoadingBar), nullptr);
    gtk_widget_add_tick_callback(
        bar, +[](GtkWidget* w, GdkFrameClock*, gpointer) -> gboolean {
            gtk_widget_queue_draw(w);
            return G_SOURCE_CONTINUE;
        },
        nullptr, nullptr);
    GtkWidget* text = gtk_label_new(nullptr);
    gchar* line = g_markup_printf_escaped(
        "<span font_family=\"Noto Sans, Noto Sans CJK JP, sans-serif\" size=\"9984\" foreground=\"#dfe6ea\">%s</span>",
        loadingText);
    gtk_label_set_markup(GTK_LABEL(text), line);
    g_free(line);
    for (GtkWidget* w : {logo, bar, text}) gtk_box_pack_start(GTK_BOX(column), w, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(cover), column);
    return cover;
}

// The loading line in the language of the editor's preferences ("lang", seeded from the locale).
const char* LoadingText(const std::string& prefsJson) {
    const auto prefs = nlohmann::json::parse(prefsJson, nullptr, false);
    const bool japanese = prefs.is_object() && prefs.value("lang", "") == "ja";
    return japanese ? "\xE8\xAA\xAD\xE3\x81\xBF\xE8\xBE\xBC\xE3\x81\xBF\xE4\xB8\xAD\xE2\x80\xA6" /* 読み込み中… */
                    : "Loading\xE2\x80\xA6";
}

void OnDestroyCb(GtkWidget*, gpointer self) {
    static_cast<MainWindow*>(self)->OnDestroyed();
}

void OnPreferencesCb(GtkMenuItem*, gpointer self) {
    static_cast<MainWindow*>(self)->ShowPreferences();
}

void OnQuitCb(GtkMenuItem*, gpointer self) {
    static_cast<MainWindow*>(self)->Destroy();
}

} // namespace

kit::WindowSize DefaultScreenSize() {
    GdkScreen* screen = gdk_screen_get_default();
    GdkWindow* root = screen != nullptr ? gdk_screen_get_root_window(screen) : nullptr;
    if (root == nullptr) return {};
    return {gdk_window_get_width(root), gdk_window_get_height(root)};
}

MainWindow::MainWindow(AppHost& host, WindowStateKeeper* keeper, std::string screenshotPath)
    : mHost(host), mKeeper(keeper), mScreenshotPath(std::move(screenshotPath)) {
    const auto& identity = host.Identity();
    mWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // The variant's own name: "Halvora" or "Halvora FX".
    gtk_window_set_title(GTK_WINDOW(mWindow), identity.caption.c_str());
    gtk_window_set_role(GTK_WINDOW(mWindow), identity.instanceName.c_str());
    g_signal_connect(mWindow, "destroy", G_CALLBACK(OnDestroyCb), this);

    GtkAccelGroup* accel = gtk_accel_group_new();
    gtk_window_add_accel_group(GTK_WINDOW(mWindow), accel);
    mMenuBar = gtk_menu_bar_new();
    GtkWidget* fileMenu = gtk_menu_new();
    gtk_menu_set_accel_group(GTK_MENU(fileMenu), accel);
    GtkWidget* fileItem = gtk_menu_item_new_with_mnemonic("_File");
    GtkWidget* prefsItem = gtk_menu_item_new_with_mnemonic("_Preferences\xE2\x80\xA6"); // the page's menus' ellipsis
    gtk_widget_add_accelerator(prefsItem, "activate", accel, GDK_KEY_comma, GDK_CONTROL_MASK,
                               GTK_ACCEL_VISIBLE);
    GtkWidget* quitItem = gtk_menu_item_new_with_mnemonic("_Quit");
    g_signal_connect(prefsItem, "activate", G_CALLBACK(OnPreferencesCb), this);
    g_signal_connect(quitItem, "activate", G_CALLBACK(OnQuitCb), this);
    gtk_menu_shell_append(GTK_MENU_SHELL(fileMenu), prefsItem);
    gtk_menu_shell_append(GTK_MENU_SHELL(fileMenu), quitItem);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(fileItem), fileMenu);
    gtk_menu_shell_append(GTK_MENU_SHELL(mMenuBar), fileItem);
    g_object_unref(accel);

    // The editor's limits are the client area's limits; GTK sizes are logical pixels, so on a
    // scaled screen the window's physical limits grow with the scale.
    const auto limits = host.Plugin().Limits();
    const Size editor = mKeeper != nullptr
                            ? mKeeper->EditorSize()
                            : Size{host.Plugin().Config().editorWidth, host.Plugin().Config().editorHeight};
    mWebView = std::make_unique<platform::WebKitWebViewBackend>();
    GtkWidget* view = mWebView->Widget();
    mMinSize = {limits.minWidth, limits.minHeight};
    gtk_widget_set_size_request(view, limits.minWidth, limits.minHeight);
    gtk_widget_set_hexpand(view, TRUE);
    gtk_widget_set_vexpand(view, TRUE);
    g_signal_connect(view, "size-allocate", G_CALLBACK(OnAllocate), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChangedCb), this);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(OnWebProcessTerminatedCb), this);
    // A window that only takes its picture and closes shows the editor, not what the pointer
    // rests on: its view takes no pointer crossing or motion. Dropping hover alone is not enough
    // there, as the cover going brings X's enter for the view after the drop.
    if (!mScreenshotPath.empty()) {
        for (const char* signal : {"enter-notify-event", "motion-notify-event"})
            g_signal_connect(view, signal, G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean { return TRUE; }),
                             nullptr);
    }

    // The loading cover lies over the view (which must stay mapped to load and paint) until the
    // page's own splash is on screen.
    GtkWidget* overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(overlay), view);
    mCover = MakeLoadingCover(LoadingText(host.Plugin().UiPrefs().Json()));
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), mCover);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(box), mMenuBar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), overlay, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(mWindow), box);

    int menuHeight = 0;
    gtk_widget_show_all(mMenuBar);
    gtk_widget_get_preferred_height(mMenuBar, nullptr, &menuHeight);
    gtk_window_set_default_size(GTK_WINDOW(mWindow), editor.first, editor.second + menuHeight);
    if (limits.minWidth == limits.maxWidth && limits.minHeight == limits.maxHeight) {
        gtk_window_set_resizable(GTK_WINDOW(mWindow), FALSE); // the effect's editor has one size
    }
    gtk_window_set_position(GTK_WINDOW(mWindow), GTK_WIN_POS_CENTER);

    host.SetResizeHandler([this](int w, int h) { return ResizeForEditor(w, h); });
    // Attaching hands the view to the plug-in, which loads the editor page into it.
    host.Plugin().AttachWebView(mWebView.get(), {{mWindow, 0}, &mDialogs, &mClipboard});
    mEditorOpen = true;
    HLV_LOG("OpenWindow: hwnd=%p, editor=%dx%d, result=%p", static_cast<void*>(mWindow), editor.first,
            editor.second, static_cast<void*>(view));
    mTickSource = g_timeout_add(kTickMs, OnTickCb, this);
}

MainWindow::~MainWindow() {
    Destroy();
}

void MainWindow::Show() {
    gtk_widget_show_all(mWindow);
    mShownAt = g_get_monotonic_time();
    // A page that never paints still comes into view (with its own error box) in the end.
    mCoverLimitSource = g_timeout_add(kCoverLimitMs, OnCoverLimitCb, this);
    if (!mScreenshotPath.empty()) {
        mScreenshotLimitMs = ScreenshotLimitMs(std::getenv(kScreenshotLimitVariable));
        mScreenshotSource = g_timeout_add(static_cast<guint>(mScreenshotLimitMs), OnScreenshotLimitCb, this);
    }
}

void MainWindow::Present() {
    if (mWindow == nullptr) return;
    gtk_window_present(GTK_WINDOW(mWindow));
    HLV_LOG("SingleInstance: brought the window forward for a second start");
}

double MainWindow::Scale() const {
    return mWindow != nullptr ? static_cast<double>(gtk_widget_get_scale_factor(mWindow)) : 1.0;
}

std::optional<Size> MainWindow::ClientLogicalSize() const {
    if (!mWebView || mWebView->Widget() == nullptr) return std::nullopt;
    GtkAllocation area{};
    gtk_widget_get_allocation(mWebView->Widget(), &area);
    const double s = Scale();
    const auto logical =
        LogicalFromPhysical({static_cast<int>(area.width * s), static_cast<int>(area.height * s)}, s);
    if (!logical) return std::nullopt;
    return Kept(*logical);
}

Size MainWindow::Kept(Size logical) const {
    // The window at the size it was given stands for the size asked for, which the screen may
    // have brought down: nobody chose the smaller one.
    if (mKeeper != nullptr && logical == mKeeper->EditorSize()) return mKeeper->WantedSize();
    return WithinScreen(logical);
}

Size MainWindow::WithinScreen(Size logical) const {
    // GTK's pixels are the editor's logical pixels.
    const kit::WindowSize screen = DefaultScreenSize();
    if (screen.width > 0) logical.first = std::min(logical.first, screen.width);
    if (screen.height > 0) logical.second = std::min(logical.second, screen.height);
    return logical;
}

void MainWindow::OnClientResized(int width, int height) {
    if (!mEditorOpen) return;
    const double s = Scale();
    const int pw = static_cast<int>(width * s), ph = static_cast<int>(height * s);
    mHost.Plugin().OnParentWindowResize(pw, ph);
    const auto logical = LogicalFromPhysical({pw, ph}, s);
    if (!logical) {
        HLV_LOG("OnParentWindowResize: ignoring empty client=%dx%d", pw, ph);
        return;
    }
    HLV_LOG("OnParentWindowResize: arg=%dx%d, client=%dx%d phys, logical=%dx%d (DPI %.2f)", pw, ph, pw, ph,
            logical->first, logical->second, s);
    if (mKeeper != nullptr) mKeeper->RecordPendingEditorSize(Kept(*logical));
}

bool MainWindow::ResizeForEditor(int width, int height) {
    if (mWindow == nullptr || !mWebView) return false;
    // No larger than the screen (the minimum holds on a smaller one).
    const auto l = mHost.Plugin().Limits();
    kit::ClampToLimits(width, height,
                       kit::WithinScreen({l.minWidth, l.maxWidth, l.minHeight, l.maxHeight}, DefaultScreenSize()));
    const Size current = mKeeper != nullptr ? mKeeper->EditorSize() : Size{width, height};
    HLV_LOG("OnMessage[ResizeEditor APP]: logical=%dx%d, current=%dx%d", width, height, current.first,
            current.second);
    if (mKeeper == nullptr || Size{width, height} == current) return true;
    mKeeper->SetEditorSize({width, height});
    // The window grows by what the client area lacks; GTK sizes are logical pixels.
    GtkAllocation view{};
    gtk_widget_get_allocation(mWebView->Widget(), &view);
    int ww = 0, wh = 0;
    gtk_window_get_size(GTK_WINDOW(mWindow), &ww, &wh);
    gtk_window_resize(GTK_WINDOW(mWindow), ww + (width - view.width), wh + (height - view.height));
    mKeeper->StartEditorSizeWatch();
    mKeeper->PollEditorSize([this] { return ClientLogicalSize(); });
    return true;
}

void MainWindow::OnTick() {
    mHost.FlushMidiOutput();
    // The page's expanded tone view raises the editor's minimum height.
    const auto limits = mHost.Plugin().Limits();
    if (mWebView && mWebView->Widget() != nullptr &&
        (limits.minWidth != mMinSize.first || limits.minHeight != mMinSize.second)) {
        mMinSize = {limits.minWidth, limits.minHeight};
        gtk_widget_set_size_request(mWebView->Widget(), mMinSize.first, mMinSize.second);
    }
    if (mKeeper == nullptr) return;
    mKeeper->PollEditorSize([this] { return ClientLogicalSize(); });
    mKeeper->SaveWindowState(false);
}

void MainWindow::OnPageLoaded() {
    if (!mWebView) return;
    if (mCancel == nullptr) mCancel = g_cancellable_new();
    webkit_web_view_call_async_javascript_function(WEBKIT_WEB_VIEW(mWebView->Widget()), kAwaitShownScript, -1, nullptr,
                                                   nullptr, nullptr, mCancel, OnShownCb, this);
}

void MainWindow::OnPageShown(bool drawn) {
    mPageShown = drawn ? PageShown::kDrawn : PageShown::kFailed;
    RemoveLoadingCover(drawn ? "the page is drawn" : "the page shows its failure");
    if (drawn && !mScreenshotPath.empty() && mScreenshotSource != 0) {
        // The picture shows the editor, not what the pointer happens to rest on.
        if (mWebView) mWebView->DropHover();
        g_source_remove(mScreenshotSource);
        mScreenshotSource = g_timeout_add(kScreenshotDelayMs, OnScreenshotCb, this);
    }
    if (!mCommandsWaiting.empty()) AwaitFrameForCommand();
}

void MainWindow::RemoveLoadingCover(const char* why) {
    if (mCoverLimitSource != 0) g_source_remove(mCoverLimitSource);
    mCoverLimitSource = 0;
    // Logged also when the cover went before (the page showed after the time limit).
    HLV_LOG("LoadingCover: %s (%lld ms after the window was shown)%s", why,
            static_cast<long long>((g_get_monotonic_time() - mShownAt) / 1000),
            mCover != nullptr ? "; cover removed" : "");
    if (mCover == nullptr) return;
    gtk_widget_destroy(mCover);
    mCover = nullptr;
}

void MainWindow::TakeScreenshotAndClose() {
    mScreenshotSource = 0;
    std::string error;
    if (CaptureWindowPng(mWebView ? mWebView->Widget() : nullptr, mScreenshotPath, error)) {
        HLV_LOG("Screenshot: wrote %s", mScreenshotPath.c_str());
    } else {
        // Reported, unlike a silent success: scripts that ask for a picture learn it failed.
        HLV_LOG("Screenshot: FAILED %s: %s", mScreenshotPath.c_str(), error.c_str());
        std::fprintf(stderr, "Halvora: screenshot %s failed: %s\n", mScreenshotPath.c_str(), error.c_str());
        mExitCode = 1;
    }
    Destroy();
}

void MainWindow::OnScreenshotLimit() {
    mScreenshotSource = 0;
    // A picture of a page that never rendered is a blank window: nothing is written.
    HLV_LOG("Screenshot: FAILED %s: the page did not finish its first render within %d ms",
            mScreenshotPath.c_str(), mScreenshotLimitMs);
    std::fprintf(stderr,
                 "Halvora: screenshot %s not written: the editor page did not finish its first render within "
                 "%d ms.\n",
                 mScreenshotPath.c_str(), mScreenshotLimitMs);
    mExitCode = 1;
    Destroy();
}

void MainWindow::ShowAbout() {
    if (mWindow == nullptr) return;
    const auto& config = mHost.Plugin().Config();
    const int version = config.vendorVersion;
    const std::string notice = mHost.Identity().caption + " " + std::to_string(version >> 16) + "." +
                               std::to_string((version >> 8) & 0xFF) + "." + std::to_string(version & 0xFF) +
                               "\n(c) " + config.makerName + "\nBuilt " + __DATE__;
    const bool shown = mAboutBox.Show(mWindow, MessageBoxSlot::Kind::kInfo, mHost.Identity().caption, notice);
    HLV_LOG("WindowCommand: About%s", shown ? "" : " (brought forward)");
}

void MainWindow::ShowHelp() {
    if (mWindow == nullptr) return;
    const bool shown =
        mHelpBox.Show(mWindow, MessageBoxSlot::Kind::kInfo, mHost.Identity().caption, "See the manual");
    HLV_LOG("WindowCommand: Help%s", shown ? "" : " (brought forward)");
}

void MainWindow::TakeScreenshotCommand(ScreenshotCommand command) {
    if (mWindow == nullptr) {
        if (command.done) command.done(false, "the window is closed");
        return;
    }
    const std::string target = command.target.empty() ? "" : " to " + PathToUtf8(command.target);
    mCommandsWaiting.push_back(std::move(command));
    // Commands sent while one waits are answered by the same frame, each with a file of its own.
    if (mCommandsWaiting.size() > 1) {
        HLV_LOG("WindowCommand: Screenshot%s (with %zu waiting for the editor)", target.c_str(),
                mCommandsWaiting.size() - 1);
        return;
    }
    if (mPageShown == PageShown::kNotYet) {
        // Not the loading picture: the editor once it is drawn, or a box saying it never was.
        const int limitMs = ScreenshotLimitMs(std::getenv(kScreenshotLimitVariable));
        HLV_LOG("WindowCommand: Screenshot%s waits for the editor's first render (at most %d ms)",
                target.c_str(), limitMs);
        mCommandLimitSource = g_timeout_add(static_cast<guint>(limitMs), OnCommandLimitCb, this);
        return;
    }
    if (!target.empty()) HLV_LOG("WindowCommand: Screenshot%s", target.c_str());
    AwaitFrameForCommand();
}

void MainWindow::AwaitFrameForCommand() {
    if (mCommandLimitSource != 0) g_source_remove(mCommandLimitSource);
    mCommandLimitSource = 0;
    if (mPageShown != PageShown::kDrawn || !mWebView) {
        FailCommandScreenshot("the editor page did not start");
        return;
    }
    if (mCancel == nullptr) mCancel = g_cancellable_new();
    mWebView->DropHover(); // gone from the frame awaited below
    webkit_web_view_call_async_javascript_function(WEBKIT_WEB_VIEW(mWebView->Widget()), kAwaitFrameScript, -1, nullptr,
                                                   nullptr, nullptr, mCancel, OnCommandFrameCb, this);
}

void MainWindow::OnCommandScreenshotLimit() {
    mCommandLimitSource = 0;
    FailCommandScreenshot("the editor did not finish its first render in time");
}

void MainWindow::FailCommandScreenshot(const std::string& why) {
    auto commands = std::move(mCommandsWaiting);
    mCommandsWaiting.clear();
    HLV_LOG("WindowCommand: Screenshot FAILED: %s", why.c_str());
    bool boxed = false;
    for (auto& command : commands) {
        if (command.done) command.done(false, why);
        boxed = boxed || command.target.empty();
    }
    if (boxed && mWindow != nullptr)
        mFailedBox.Show(mWindow, MessageBoxSlot::Kind::kError, "Error", "Failed to save screenshot");
}

void MainWindow::TakeCommandScreenshot(bool framePainted) {
    if (mWindow == nullptr || mCommandsWaiting.empty()) return;
    if (!framePainted) {
        FailCommandScreenshot("the editor did not paint a frame");
        return;
    }
    auto png = std::make_shared<std::vector<unsigned char>>();
    std::string error;
    if (!EncodeWindowPng(mWebView ? mWebView->Widget() : nullptr, *png, error)) {
        FailCommandScreenshot(error);
        return;
    }
    const std::time_t now = std::time(nullptr);
    for (auto& command : mCommandsWaiting)
        mScreenshotsToWrite.push_back({png, now, std::move(command)});
    mCommandsWaiting.clear();
    // Below the bus's calls and the window's drawing: those go on while the files are written.
    if (mWriteSource == 0) mWriteSource = g_idle_add(OnWriteScreenshotCb, this);
}

bool MainWindow::WriteCommandScreenshots() {
    if (mWindow == nullptr) {
        mWriteSource = 0;
        return false;
    }
    // A few milliseconds of files per turn; the boxes name the last of them.
    const gint64 until = g_get_monotonic_time() + kWriteTurnUs;
    std::filesystem::path saved;
    bool failed = false;
    while (!mScreenshotsToWrite.empty() && g_get_monotonic_time() < until) {
        PendingScreenshot shot = std::move(mScreenshotsToWrite.front());
        mScreenshotsToWrite.pop_front();
        std::string error;
        if (!shot.command.target.empty()) {
            // A later start's file, which it checked before asking: as in screenshot mode, a
            // regular file only.
            const bool written = WritePngFile(shot.command.target, *shot.png, false, error);
            HLV_LOG("WindowCommand: Screenshot %s %s%s%s", written ? "wrote" : "FAILED",
                    PathToUtf8(shot.command.target).c_str(), written ? "" : ": ", error.c_str());
            if (shot.command.done) shot.command.done(written, error);
            continue;
        }
        if (shot.takenAt != mCopySecond) {
            mCopySecond = shot.takenAt;
            mNextCopy = 1;
        }
        std::tm local{};
        localtime_r(&shot.takenAt, &local);
        std::filesystem::path path;
        if (WriteScreenshotCommandPng(g_get_tmp_dir(), mHost.Identity().caption, local, *shot.png, mNextCopy,
                                      path, error)) {
            HLV_LOG("WindowCommand: Screenshot wrote %s", PathToUtf8(path).c_str());
            saved = path;
        } else {
            HLV_LOG("WindowCommand: Screenshot FAILED %s: %s", PathToUtf8(path).c_str(), error.c_str());
            failed = true;
        }
    }
    if (!saved.empty()) {
        mSavedBox.Show(mWindow, MessageBoxSlot::Kind::kOpenQuestion, "Screenshot Saved",
                       "Screenshot saved to:\n" + PathToUtf8(saved) + "\n\nOpen it?", saved.string());
    }
    if (failed) mFailedBox.Show(mWindow, MessageBoxSlot::Kind::kError, "Error", "Failed to save screenshot");
    if (!mScreenshotsToWrite.empty()) return true;
    mWriteSource = 0;
    return false;
}

void MainWindow::ShowPreferences() {
    if (RunPreferencesDialog(GTK_WINDOW(mWindow), mHost)) mHost.SaveSettings();
    // The shell's MIDI ports carry the MKS-80's frames while the link's own are closed: the
    // page learns whether that route is there now.
    if (mEditorOpen) mHost.Plugin().Link().SendMidiPortList();
}

void MainWindow::CloseEditor() {
    if (!mEditorOpen) return;
    mEditorOpen = false;
    if (mKeeper != nullptr) mKeeper->OnEditorClose(ClientLogicalSize());
    mHost.Plugin().DetachWebView();
    mHost.SetResizeHandler(nullptr);
    if (mWebView) mWebView->Close();
}

void MainWindow::OnDestroyed() {
    if (mDestroyed) return;
    mDestroyed = true;
    CloseEditor();
    if (mTickSource != 0) g_source_remove(mTickSource);
    if (mScreenshotSource != 0) g_source_remove(mScreenshotSource);
    if (mCoverLimitSource != 0) g_source_remove(mCoverLimitSource);
    if (mCommandLimitSource != 0) g_source_remove(mCommandLimitSource);
    if (mWriteSource != 0) g_source_remove(mWriteSource);
    mTickSource = mScreenshotSource = mCoverLimitSource = mCommandLimitSource = mWriteSource = 0;
    // A later start waiting for its picture learns it will not come.
    for (auto& command : mCommandsWaiting)
        if (command.done) command.done(false, "the application closed first");
    for (auto& shot : mScreenshotsToWrite)
        if (shot.command.done) shot.command.done(false, "the application closed first");
    mCommandsWaiting.clear();
    mScreenshotsToWrite.clear();
    mCover = nullptr; // destroyed with the window
    if (mCancel != nullptr) {
        g_cancellable_cancel(mCancel);
        g_object_unref(mCancel);
        mCancel = nullptr;
    }
    mWindow = nullptr;
    gtk_main_quit();
}

void MainWindow::Destroy() {
    if (mWindow != nullptr && !mDestroyed) {
        CloseEditor(); // while the window still has its size
        gtk_widget_destroy(mWindow);
    }
}

} // namespace hlv
