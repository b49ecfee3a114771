// The standalone application's main window: a GTK window titled with the variant's name, with a
// "File" menu (Preferences… Ctrl+comma, Quit) and the editor's web view as its client area, under
// a loading cover (the page's splash, drawn by GTK) until the page has drawn the editor. It sizes
// itself from the editor size, keeps the editor size up to date while the user resizes, answers
// the page's resize requests, and in screenshot mode writes the PNG and closes. About, Help and
// Screenshot are commands other programs send (AppActions); no menu offers them. A later start
// of the program can have the Screenshot command write to a file it names.
#pragma once

#include "app/app-host.h"
#include "app/message-box.h"
#include "editor/window-state.h"
#include "platform/clipboard-gtk.h"
#include "platform/file-dialogs-gtk.h"
#include "platform/webview-webkit.h"

#include <ctime>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef struct _GCancellable GCancellable;

namespace hlv {

// The default screen's size in GTK's pixels; zeros when there is none.
kit::WindowSize DefaultScreenSize();

class MainWindow {
  public:
    // `keeper` may be null (the effect variant keeps no window state).
    MainWindow(AppHost& host, WindowStateKeeper* keeper, std::string screenshotPath);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    void Show();
    // Brings the window to the front (a second start asked for it).
    void Present();
    // Closes the editor and the window; the main loop ends.
    void Destroy();
    // The program's exit code: 1 when screenshot mode could not write its picture, or the page
    // never finished its first render within the limit.
    int ExitCode() const { return mExitCode; }

    GtkWidget* Window() const { return mWindow; }
    // The window's DPI scale (device pixels per logical pixel).
    double Scale() const;
    // A page request for a new editor size (logical pixels, already clamped).
    bool ResizeForEditor(int width, int height);

    // Glue for GTK callbacks.
    void OnClientResized(int width, int height);
    void OnTick();
    void OnPageLoaded();
    // The page has drawn the editor (its first full render), or shows its own failure instead.
    void OnPageShown(bool drawn);
    // The cover goes: the page is there, or it never came.
    void RemoveLoadingCover(const char* why);
    bool LoadingCoverShown() const { return mCover != nullptr; }
    void TakeScreenshotAndClose();
    void OnScreenshotLimit();
    // A Screenshot command: to the temporary folder under a fresh name (a box says where), or to
    // the file a later start named (`done` answers it, no box).
    struct ScreenshotCommand {
        std::filesystem::path target; // empty: the temporary folder
        std::function<void(bool written, const std::string& why)> done;
    };

    // The window commands: the product notice, the help pointer, and a PNG of the editor (each
    // answered by a message box that does not block the caller; one box of each kind at a
    // time, brought forward by the next command). The picture waits for the editor's first full
    // render and a frame painted after the command, which every command that arrives meanwhile
    // shares; each of them still gets a file of its own. When the render does not come within
    // the screenshot limit, the box says it failed.
    void ShowAbout();
    void ShowHelp();
    void TakeScreenshotCommand(ScreenshotCommand command = {});
    void TakeCommandScreenshot(bool framePainted);
    void OnCommandScreenshotLimit();
    // Writes captured pictures to their files for one turn of the main loop; false when none
    // is left.
    bool WriteCommandScreenshots();
    void ShowPreferences();
    void OnDestroyed();

  private:
    enum class PageShown { kNotYet, kDrawn, kFailed };

    // The client's logical size as kept for the next start (see Kept).
    std::optional<Size> ClientLogicalSize() const;
    // A logical client size as kept: the size the editor was asked to be when the window has
    // the size it was given for it, else the size within the screen.
    Size Kept(Size logical) const;
    Size WithinScreen(Size logical) const;
    void CloseEditor();
    void AwaitFrameForCommand();
    void FailCommandScreenshot(const std::string& why);

    // A captured picture waiting for its file: pictures are written a few at a time, one turn
    // of the main loop after another, so the application answers other calls while many are
    // written.
    struct PendingScreenshot {
        std::shared_ptr<const std::vector<unsigned char>> png;
        std::time_t takenAt;
        ScreenshotCommand command;
    };

    AppHost& mHost;
    WindowStateKeeper* mKeeper;
    std::string mScreenshotPath;
    GtkWidget* mWindow = nullptr;
    GtkWidget* mMenuBar = nullptr;
    std::unique_ptr<platform::WebKitWebViewBackend> mWebView;
    platform::GtkFileDialogs mDialogs; // the editor's file dialogs, modal to this window
    platform::GtkTextClipboard mClipboard;
    unsigned mTickSource = 0;
    unsigned mScreenshotSource = 0;
    int mScreenshotLimitMs = 0;
    unsigned mCoverLimitSource = 0;
    GtkWidget* mCover = nullptr; // the loading cover, until the page has drawn the editor
    MessageBoxSlot mAboutBox;
    MessageBoxSlot mHelpBox;
    MessageBoxSlot mSavedBox; // "Screenshot Saved", naming the latest picture
    MessageBoxSlot mFailedBox;
    PageShown mPageShown = PageShown::kNotYet;
    std::vector<ScreenshotCommand>
        mCommandsWaiting;             // Screenshot commands waiting for the editor or its frame
    unsigned mCommandLimitSource = 0; // their time limit while the editor is not drawn yet
    std::deque<PendingScreenshot> mScreenshotsToWrite;
    unsigned mWriteSource = 0;
    std::time_t mCopySecond = 0; // the second the temporary folder's names were last counted in
    int mNextCopy = 1;           // the count the next picture of that second tries first
    long long mShownAt = 0;      // monotonic microseconds
    GCancellable* mCancel = nullptr; // the waits for the page (its first render, a frame)
    Size mMinSize{0, 0};             // the editor limits the client area was last given
    bool mEditorOpen = false;
    bool mDestroyed = false;
    int mExitCode = 0;
};

} // namespace hlv
