// RunApplication; see application.h.
#include "app/application.h"

#include "app/app-actions.h"
#include "app/app-host.h"
#include "app/app-options.h"
#include "app/crash-handler.h"
#include "app/glib-idle-timer.h"
#include "app/main-window.h"
#include "app/screenshot.h"
#include "app/terminate-signals.h"
#include "editor/window-state.h"
#include "core/files.h"
#include "core/logger.h"
#include "platform/folders.h"
#include "platform/gtk-look.h"
#include "platform/single-instance.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

namespace hlv {

namespace {

constexpr int kRaiseRequestTimeoutMs = 3000; // the first copy may still be starting up
// A later start's picture waits, in the first copy, for the editor's first render (at most the
// screenshot limit) and then for a frame: the start waits that long and this much more.
constexpr int kScreenshotAnswerMarginMs = 30000;

struct RequestContext {
    platform::SingleInstance* instance;
    MainWindow* window;
};

gboolean OnInstanceRequest(gint, GIOCondition, gpointer data) {
    auto* context = static_cast<RequestContext*>(data);
    std::string trouble;
    std::vector<platform::InstanceRequest> requests = context->instance->TakeRequests(trouble);
    if (!trouble.empty()) HLV_LOG("SingleInstance: %s", trouble.c_str());
    if (context->window == nullptr) return G_SOURCE_CONTINUE;
    for (platform::InstanceRequest& request : requests) {
        if (request.GetKind() == platform::InstanceRequest::Kind::kRaise) {
            context->window->Present();
        } else if (request.GetKind() == platform::InstanceRequest::Kind::kScreenshot) {
            // The start that asked waits on the connection for the answer.
            auto waiting = std::make_shared<platform::InstanceRequest>(std::move(request));
            const std::filesystem::path target = waiting->Path();
            context->window->TakeScreenshotCommand(
                {target, [waiting](bool written, const std::string& why) { waiting->Answer(written, why); }});
        }
    }
    return G_SOURCE_CONTINUE;
}

// A second start asked for a picture: the running copy takes it, and this start's exit code
// says whether the file was written.
int ScreenshotByRunningCopy(const AppIdentity& identity, const std::filesystem::path& folder,
                            const std::filesystem::path& target) {
    std::string error;
    const int answerMs = ScreenshotLimitMs(std::getenv(kScreenshotLimitVariable)) + kScreenshotAnswerMarginMs;
    // The running copy opens the path in its own process: /dev/stdout there is its own output.
    std::filesystem::path shared;
    if (platform::ResolveForAnotherProcess(target, shared, error) &&
        platform::SingleInstance::SendScreenshotRequest(folder, identity.instanceName, shared,
                                                        kRaiseRequestTimeoutMs, answerMs, error)) {
        std::fprintf(stderr, "%s runs already; it wrote the screenshot %s.\n", identity.caption.c_str(),
                     target.c_str());
        return 0;
    }
    std::fprintf(stderr, "%s runs already; screenshot %s not written: %s\n", identity.caption.c_str(),
                 target.c_str(), error.c_str());
    return 1;
}

} // namespace

std::filesystem::path InstanceFolder(const std::string& folderName) {
    const auto runtime = platform::GetEnv("XDG_RUNTIME_DIR");
    if (runtime && !runtime->empty() && std::filesystem::path(*runtime).is_absolute()) {
        return std::filesystem::path(*runtime) / "halvora";
    }
    return platform::UserDataFolder() / folderName;
}

int RunApplication(int argc, char** argv, PluginVariant variant) {
    const AppIdentity identity = AppIdentity::For(variant);
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const AppOptions options = ParseCommandLine(args);

    // The picture's file is tried before anything starts, as it will be written: a target that
    // cannot be written (a missing or read-only folder, a FIFO) fails now, not after the start-up
    // and the page's first render. An absolute path, so that a running copy asked to write it
    // writes the same file.
    std::filesystem::path target;
    if (!options.screenshotPath.empty()) {
        std::error_code ec;
        target = std::filesystem::absolute(options.screenshotPath, ec);
        std::string reason;
        if (ec || !CheckScreenshotTarget(target, reason)) {
            std::fprintf(stderr, "%s: screenshot %s not written: %s\n", identity.caption.c_str(),
                         options.screenshotPath.c_str(), ec ? ec.message().c_str() : reason.c_str());
            return 1;
        }
    }

    // One copy per variant. The lock is taken, not looked for, so two copies started together
    // cannot both find it free.
    platform::SingleInstance instance;
    std::string error;
    const auto folder = InstanceFolder(identity.folderName);
    const auto role = instance.Acquire(folder, identity.instanceName, error);
    if (role == platform::SingleInstance::Role::kOther) {
        // Nothing goes to the log here: opening it would set the running copy's log aside.
        if (!target.empty()) return ScreenshotByRunningCopy(identity, folder, target);
        if (platform::SingleInstance::SendRaiseRequest(folder, identity.instanceName, kRaiseRequestTimeoutMs,
                                                       error)) {
            std::fprintf(stderr, "%s runs already; its window is brought forward.\n",
                         identity.caption.c_str());
        } else {
            std::fprintf(stderr, "%s runs already, but did not answer (%s).\n", identity.caption.c_str(),
                         error.c_str());
        }
        return 0;
    }
    if (!error.empty()) HLV_LOG("SingleInstance: %s", error.c_str());

    InstallCrashHandler();

    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr,
                     "%s: cannot open a display. The application needs a graphical session "
                     "(DISPLAY or WAYLAND_DISPLAY); start it from the desktop, or under xvfb-run.\n",
                     identity.caption.c_str());
        HLV_LOG("main: no display; exiting");
        return 1;
    }
    // The menu bar, the Preferences dialog and the file choosers beside the dark editor.
    platform::PreferDarkGtkTheme();

    try {
        GlibIdleTimerFactory timers;
        auto host = CreateAppHost(identity, &timers, options.noIo);
        if (options.noIo)
            HLV_LOG("main: no audio or MIDI devices (%s)",
                    options.screenshotPath.empty() ? "--no-io" : "--screenshot");
        host->Initialise();
        host->ApplyAudioSettings();

        std::unique_ptr<WindowStateKeeper> keeper;
        if (variant == PluginVariant::kInstrument) {
            keeper = std::make_unique<WindowStateKeeper>(SettingsFolder() / kWindowStateFileName);
            keeper->Load(DefaultScreenSize());
        }
        auto window = std::make_unique<MainWindow>(*host, keeper.get(), target.string());
        RequestContext requests{&instance, window.get()};
        guint requestSource = 0;
        if (instance.WatchFd() >= 0) {
            requestSource = g_unix_fd_add(instance.WatchFd(), G_IO_IN, OnInstanceRequest, &requests);
        }
        MainWindow* commandTarget = window.get();
        auto actions = std::make_unique<AppActions>(
            identity.applicationId,
            std::vector<std::pair<std::string, AppActions::Command>>{
                {"about", [commandTarget] { commandTarget->ShowAbout(); }},
                {"help", [commandTarget] { commandTarget->ShowHelp(); }},
                {"screenshot", [commandTarget] { commandTarget->TakeScreenshotCommand(); }}});
        bool closedBySignal = false;
        {
            // While the loop runs, SIGTERM and SIGINT close the window as Quit does.
            TerminateSignals terminate([&] {
                closedBySignal = window->Window() != nullptr;
                window->Destroy();
            });
            window->Show();
            gtk_main();
        }
        actions.reset(); // no command reaches the window once it is closed

        if (requestSource != 0) g_source_remove(requestSource);
        int code = window->ExitCode();
        if (closedBySignal && !options.screenshotPath.empty()) {
            // Ended before the picture was taken: the caller learns it has none.
            std::fprintf(stderr, "%s: screenshot %s not written: the program was told to end first\n",
                         identity.caption.c_str(), options.screenshotPath.c_str());
            code = 1;
        }
        window.reset();
        host.reset(); // stops audio and MIDI, then deletes the plug-in
        instance.Release();
        HLV_LOG("main: exit %d", code);
        return code;
    } catch (const std::exception& e) {
        HLV_LOG("main: %s", e.what());
        std::fprintf(stderr, "%s: %s\n", identity.caption.c_str(), e.what());
        return 1;
    }
}

} // namespace hlv
