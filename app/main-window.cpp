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

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace hlv {

namespace {

constexpr guint kTickMs = 20;             // window-state poll and save, MIDI output flush
constexpr guint kScreenshotDelayMs = 500; // after the page's first full render
constexpr guint kCoverLimitMs = 15000;     // a page that never shows its splash comes into view anyway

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

// A message box that leaves the main loop running (a command sent over the bus returns at
// once); it closes itself on any answer, and Yes opens the file `openOnYes` names.
GtkWidget* ShowMessageBox(GtkWidget* parent, GtkMessageType type, GtkButtonsType buttons,
                          const std::string& caption, const std::string& text, std::string openOnYes = {}) {
    GtkWidget* box = gtk_message_dialog_new(parent != nullptr ? GTK_WINDOW(parent) : nullptr,
                                            GTK_DIALOG_DESTROY_WITH_PARENT, type, buttons, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(box), caption.c_str());
    auto* uri = openOnYes.empty() ? nullptr : g_filename_to_uri(openOnYes.c_str(), nullptr, nullptr);
    g_signal_connect_data(
        box, "response",
        G_CALLBACK(+[](GtkDialog* dialog, gint response, gpointer data) {
            if (response == GTK_RESPONSE_YES && data != nullptr) {
                GError* error = nullptr;
                if (!g_app_info_launch_default_for_uri(static_cast<const char*>(data), nullptr, &error)) {
                    HLV_LOG("Screenshot: opening %s failed (%s)", static_cast<const char*>(data),
                            error != nullptr ? error->message : "no reason given");
                }
                if (error != nullptr) g_error_free(error);
            }
            gtk_widget_destroy(GTK_WIDGET(dialog));
        }),
        uri, +[](gpointer data, GClosure*) { g_free(data); }, static_cast<GConnectFlags>(0));
    gtk_widget_show(box);
    return box;
}

void OnLoadChangedCb(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    if (event == WEBKIT_LOAD_FINISHED) static_cast<MainWindow*>(self)->OnPageLoaded();
}

// The page sets window.__hlvRendered once its first full render (panels with their values) has
// been painted; two frames after load can be before that.
constexpr const char* kAwaitPaintScript =
    "return await new Promise(r => { const check = () => window.__hlvRendered ? r(true) : setTimeout(check, 20);"
    " check(); });";

// Two frames after the page's first script: the page's own loading splash is on screen.
constexpr const char* kAwaitFirstFrameScript =
    "return await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(() => r(true))));";

// Ends a call of one of the scripts above; false when it was cancelled (the window may be gone).
bool FinishScript(GObject* view, GAsyncResult* result) {
    GError* error = nullptr;
    JSCValue* value =
        webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (value != nullptr) g_object_unref(value);
    const bool cancelled = error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    if (error != nullptr) g_error_free(error);
    return !cancelled;
}

void OnFirstFrameCb(GObject* view, GAsyncResult* result, gpointer self) {
    if (FinishScript(view, result)) static_cast<MainWindow*>(self)->RemoveLoadingCover("the page shows its splash");
}

gboolean OnCoverLimitCb(gpointer self) {
    static_cast<MainWindow*>(self)->RemoveLoadingCover("the page did not show in time");
    return G_SOURCE_REMOVE;
}

// What the window shows from its first frame until the page shows its own splash: the same
// logo, the chassis colour and a running spinner, so a slow start is seen to be one.
GtkWidget* MakeLoadingCover() {
    GtkCssProvider* css = gtk_css_provider_new();
    const std::string rules = std::string("#hlv-loading { background-color: ") + platform::kEditorChassisColour +
                              "; color: #eef3f5; } #hlv-loading label { color: #eef3f5; }";
    gtk_css_provider_load_from_data(css, rules.c_str(), -1, nullptr);
    GtkWidget* cover = gtk_event_box_new();
    gtk_widget_set_name(cover, "hlv-loading");
    gtk_style_context_add_provider(gtk_widget_get_style_context(cover), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 14);
    gtk_widget_set_halign(column, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(column, GTK_ALIGN_CENTER);
    GtkWidget* logo = gtk_label_new(nullptr);
    gtk_label_set_markup(GTK_LABEL(logo), "<span size=\"xx-large\" weight=\"heavy\" letter_spacing=\"8000\">HALVORA</span>");
    GtkWidget* spinner = gtk_spinner_new();
    gtk_spinner_start(GTK_SPINNER(spinner));
    GtkWidget* text = gtk_label_new("Loading\xE2\x80\xA6");
    for (GtkWidget* w : {logo, spinner, text}) {
        gtk_style_context_add_provider(gtk_widget_get_style_context(w), GTK_STYLE_PROVIDER(css),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        gtk_box_pack_start(GTK_BOX(column), w, FALSE, FALSE, 0);
    }
    gtk_container_add(GTK_CONTAINER(cover), column);
    g_object_unref(css);
    return cover;
}

void OnPaintedCb(GObject* view, GAsyncResult* result, gpointer self) {
    if (FinishScript(view, result)) static_cast<MainWindow*>(self)->OnPagePainted();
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

    // The loading cover lies over the view (which must stay mapped to load and paint) until the
    // page's own splash is on screen.
    GtkWidget* overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(overlay), view);
    mCover = MakeLoadingCover();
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
    return LogicalFromPhysical({static_cast<int>(area.width * s), static_cast<int>(area.height * s)}, s);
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
    if (mKeeper != nullptr) mKeeper->RecordPendingEditorSize(*logical);
}

bool MainWindow::ResizeForEditor(int width, int height) {
    if (mWindow == nullptr || !mWebView) return false;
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
    if (mCover != nullptr) {
        webkit_web_view_call_async_javascript_function(WEBKIT_WEB_VIEW(mWebView->Widget()), kAwaitFirstFrameScript, -1,
                                                       nullptr, nullptr, nullptr, mCancel, OnFirstFrameCb, this);
    }
    if (mScreenshotPath.empty() || mScreenshotSource == 0) return;
    webkit_web_view_call_async_javascript_function(WEBKIT_WEB_VIEW(mWebView->Widget()), kAwaitPaintScript, -1,
                                                   nullptr, nullptr, nullptr, mCancel, OnPaintedCb, this);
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

void MainWindow::OnPagePainted() {
    if (mScreenshotPath.empty() || mScreenshotSource == 0) return;
    g_source_remove(mScreenshotSource);
    mScreenshotSource = g_timeout_add(kScreenshotDelayMs, OnScreenshotCb, this);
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
    // One box at a time: a command sent again (or a thousand times) brings it forward.
    if (mAboutBox != nullptr) {
        HLV_LOG("WindowCommand: About (brought forward)");
        gtk_window_present(GTK_WINDOW(mAboutBox));
        return;
    }
    HLV_LOG("WindowCommand: About");
    mAboutBox = ShowMessageBox(mWindow, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, mHost.Identity().caption, notice);
    g_signal_connect(mAboutBox, "destroy", G_CALLBACK(gtk_widget_destroyed), &mAboutBox);
}

void MainWindow::ShowHelp() {
    if (mWindow == nullptr) return;
    HLV_LOG("WindowCommand: Help");
    ShowMessageBox(mWindow, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, mHost.Identity().caption, "See the manual");
}

void MainWindow::TakeScreenshotCommand() {
    if (mWindow == nullptr) return;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::vector<unsigned char> png;
    std::filesystem::path path = ScreenshotCommandPath(g_get_tmp_dir(), mHost.Identity().caption, local);
    std::string error;
    if (EncodeWindowPng(mWebView ? mWebView->Widget() : nullptr, png, error) &&
        WriteScreenshotCommandPng(g_get_tmp_dir(), mHost.Identity().caption, local, png, path, error)) {
        HLV_LOG("WindowCommand: Screenshot wrote %s", PathToUtf8(path).c_str());
        ShowMessageBox(mWindow, GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO, "Screenshot Saved",
                       "Screenshot saved to:\n" + PathToUtf8(path) + "\n\nOpen it?", path.string());
    } else {
        HLV_LOG("WindowCommand: Screenshot FAILED %s: %s", PathToUtf8(path).c_str(), error.c_str());
        ShowMessageBox(mWindow, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "Error", "Failed to save screenshot");
    }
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
    mTickSource = mScreenshotSource = mCoverLimitSource = 0;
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
