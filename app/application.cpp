// RunApplication; see application.h.
#include "app/application.h"

#include "app/app-actions.h"
#include "app/app-host.h"
#include "app/app-options.h"
#include "app/crash-handler.h"
#include "app/glib-idle-timer.h"
#include "app/main-window.h"
#include "editor/window-state.h"
#include "core/files.h"
#include "core/logger.h"
#include "platform/folders.h"
#include "platform/gtk-look.h"
#include "platform/single-instance.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

namespace hlv {

namespace {

constexpr int kRaiseRequestTimeoutMs = 3000; // the first copy may still be starting up

struct RaiseContext {
    platform::SingleInstance* instance;
    MainWindow* window;
};

// SIGTERM and SIGINT close the window as Quit does, so the window state is saved. Caught from
// the start; handled once the main loop runs (the window exists by then).
gboolean OnTerminateSignal(gpointer data) {
    if (auto* window = *static_cast<MainWindow**>(data)) window->Destroy();
    return G_SOURCE_CONTINUE;
}

gboolean OnRaiseRequest(gint, GIOCondition, gpointer data) {
    auto* context = static_cast<RaiseContext*>(data);
    if (context->instance->AcceptRaiseRequest() && context->window != nullptr) context->window->Present();
    return G_SOURCE_CONTINUE;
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

    // One copy per variant. The lock is taken, not looked for, so two copies started together
    // cannot both find it free.
    platform::SingleInstance instance;
    std::string error;
    const auto folder = InstanceFolder(identity.folderName);
    const auto role = instance.Acquire(folder, identity.instanceName, error);
    if (role == platform::SingleInstance::Role::kOther) {
        // Nothing goes to the log here: opening it would set the running copy's log aside.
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

    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const AppOptions options = ParseCommandLine(args);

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

    MainWindow* signalTarget = nullptr;
    const guint termSource = g_unix_signal_add(SIGTERM, OnTerminateSignal, &signalTarget);
    const guint intSource = g_unix_signal_add(SIGINT, OnTerminateSignal, &signalTarget);
    const auto removeSignals = [&] {
        g_source_remove(termSource);
        g_source_remove(intSource);
    };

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
            keeper->Load();
        }
        auto window = std::make_unique<MainWindow>(*host, keeper.get(), options.screenshotPath);
        RaiseContext raise{&instance, window.get()};
        guint raiseSource = 0;
        if (instance.ListenFd() >= 0) {
            raiseSource = g_unix_fd_add(instance.ListenFd(), G_IO_IN, OnRaiseRequest, &raise);
        }
        signalTarget = window.get();
        MainWindow* commandTarget = window.get();
        auto actions = std::make_unique<AppActions>(
            identity.applicationId,
            std::vector<std::pair<std::string, AppActions::Command>>{
                {"about", [commandTarget] { commandTarget->ShowAbout(); }},
                {"help", [commandTarget] { commandTarget->ShowHelp(); }},
                {"screenshot", [commandTarget] { commandTarget->TakeScreenshotCommand(); }}});
        window->Show();
        gtk_main();
        actions.reset(); // no command reaches the window once it is closed

        signalTarget = nullptr;
        removeSignals();
        if (raiseSource != 0) g_source_remove(raiseSource);
        const int code = window->ExitCode();
        window.reset();
        host.reset(); // stops audio and MIDI, then deletes the plug-in
        instance.Release();
        HLV_LOG("main: exit %d", code);
        return code;
    } catch (const std::exception& e) {
        signalTarget = nullptr;
        removeSignals();
        HLV_LOG("main: %s", e.what());
        std::fprintf(stderr, "%s: %s\n", identity.caption.c_str(), e.what());
        return 1;
    }
}

} // namespace hlv
