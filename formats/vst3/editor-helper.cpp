// halvora-editor: the editor helper of the VST3 bundles, beside each bundle's module in
// Contents/x86_64-linux/. The plug-in starts it when the host attaches the editor view; it runs
// GTK 3 and the WebKitGTK page in its own process, embeds them in the host's X11 window and
// serves them to the plug-in over the connection on descriptor 3. It ends when that connection
// closes (the view was removed, the instance destroyed, or the host died) or the host destroys
// its window, so no editor outlives its host and no crash of the editor reaches the host.
//   halvora-editor --parent <xid> --width <px> --height <px> --zoom <scale> --host-pid <pid>
#include "platform/editor-channel.h"
#include "platform/editor-messages.h"
#include "platform/editor-server.h"
#include "platform/embedded-editor-gtk.h"
#include "platform/gtk-look.h"
#include "platform/helper-process.h"
#include "platform/webview-webkit.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

using hlv::platform::kHelperChannelFd;

struct Options {
    unsigned long parent = 0;
    int width = 0, height = 0;
    double zoom = 1.0;
    long hostPid = 0;
};

bool ParseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const char* value = argv[i + 1];
        char* end = nullptr;
        if (name == "--parent") {
            o.parent = std::strtoul(value, &end, 10);
        } else if (name == "--width") {
            o.width = static_cast<int>(std::strtol(value, &end, 10));
        } else if (name == "--height") {
            o.height = static_cast<int>(std::strtol(value, &end, 10));
        } else if (name == "--zoom") {
            o.zoom = std::strtod(value, &end); // written by to_chars: a point, whatever the locale
        } else if (name == "--host-pid") {
            o.hostPid = std::strtol(value, &end, 10);
        } else {
            continue;
        }
        if (end == value || *end != '\0') return false;
    }
    return o.parent != 0 && o.width > 0 && o.height > 0 && o.zoom > 0.0;
}

// The connection is all that is left to talk to: the reason goes there, and to stderr.
[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "halvora-editor: %s\n", why.c_str());
    hlv::platform::ChannelSocket socket(kHelperChannelFd);
    socket.Send(hlv::platform::MessageWriter(hlv::platform::Kind(hlv::platform::EditorMessage::kFailed))
                    .Bytes(why)
                    .Finish());
    _exit(1);
}

// Ends the helper at once: the X server removes its windows from the host's, and WebKit's
// processes end with their connections. A text copied in the editor stays with a clipboard
// manager when the desktop runs one.
[[noreturn]] void Finish() {
    if (gdk_display_get_default() != nullptr) gtk_clipboard_store(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    _exit(0);
}

struct Loop {
    hlv::platform::EditorServer* server = nullptr;
    guint writeWatch = 0;
    guint dialogTick = 0; // while a dialog is open
};

gboolean OnWritable(gint, GIOCondition, gpointer data) {
    auto* loop = static_cast<Loop*>(data);
    if (!loop->server->Flush()) Finish();
    if (loop->server->HasBacklog()) return G_SOURCE_CONTINUE;
    loop->writeWatch = 0;
    return G_SOURCE_REMOVE;
}

gboolean OnReadable(gint, GIOCondition, gpointer data) {
    auto* loop = static_cast<Loop*>(data);
    if (!loop->server->Pump()) Finish();
    return G_SOURCE_CONTINUE;
}

// A page whose process ended (a crash, WebKit's memory limit) would leave a still picture of the
// editor that answers nothing: the helper ends with the reason, and the plug-in starts a new one
// under its restart limit.
void OnPageProcessEnded(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    const std::string why = std::string("the page's process ended (") +
                            (reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "crashed"
                             : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "memory limit"
                                                                                  : "ended") +
                            ")";
    std::fprintf(stderr, "halvora-editor: %s\n", why.c_str());
    auto* loop = static_cast<Loop*>(data);
    loop->server->ReportFailure(why);
    loop->server->Flush();
    _exit(1);
}

// Runs in a dialog's own loop too: the plug-in hears that its dialog is open, not hung.
gboolean OnDialogTick(gpointer data) {
    static_cast<Loop*>(data)->server->SayDialogOpen();
    return G_SOURCE_CONTINUE;
}

} // namespace

int main(int argc, char** argv) {
    // Only the connection is kept of what the starting process left open.
    ::close_range(kHelperChannelFd + 1, ~0u, 0);
    if (::fcntl(kHelperChannelFd, F_GETFD) < 0) {
        std::fprintf(stderr,
                     "halvora-editor: started without its connection (a plug-in starts this program)\n");
        return 2;
    }
    ::fcntl(kHelperChannelFd, F_SETFD, FD_CLOEXEC);
    Options options;
    if (!ParseOptions(argc, argv, options)) Fail("bad arguments");
    // The host's end of the process ends this one too, also when it dies before the socket is
    // read again; a host that died before this line is noticed by its pid.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (options.hostPid > 0 && ::getppid() != static_cast<pid_t>(options.hostPid)) _exit(0);
    std::signal(SIGPIPE, SIG_IGN);

    // The host's window is an X11 window, whatever session the desktop runs.
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(&argc, &argv)) Fail("GTK could not open the X display");
    // The helper's GTK is our own: its dialogs take the instrument's dark look.
    hlv::platform::PreferDarkGtkTheme();
    std::string error;
    auto editor = hlv::platform::NewGtkEmbeddedEditor(options.parent, options.width, options.height,
                                                      options.zoom, error);
    if (!editor) Fail(error);

    hlv::platform::EditorServer server(kHelperChannelFd, *editor);
    Loop loop;
    loop.server = &server;
    server.OnBacklog([&loop] {
        if (loop.writeWatch == 0)
            loop.writeWatch = g_unix_fd_add(kHelperChannelFd, G_IO_OUT, OnWritable, &loop);
    });
    server.OnEnd([] { Finish(); });
    g_unix_fd_add(kHelperChannelFd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), OnReadable,
                  &loop);
    if (auto* page = dynamic_cast<hlv::platform::WebKitWebViewBackend*>(editor->WebView());
        page != nullptr && page->Widget() != nullptr)
        g_signal_connect(page->Widget(), "web-process-terminated", G_CALLBACK(OnPageProcessEnded), &loop);
    server.OnDialog([&loop](bool open) {
        if (open && loop.dialogTick == 0) {
            loop.dialogTick = g_timeout_add(hlv::platform::kDialogOpenEveryMs, OnDialogTick, &loop);
        } else if (!open && loop.dialogTick != 0) {
            g_source_remove(loop.dialogTick);
            loop.dialogTick = 0;
        }
    });
    // What arrived before the loop started (the page, the first sizes) is read now.
    if (!server.Pump()) Finish();
    gtk_main();
    Finish();
}
