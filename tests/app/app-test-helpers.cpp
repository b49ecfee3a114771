// Integration-test helpers; see app-test-helpers.h.
#include "tests/app/app-test-helpers.h"

#include <gtk/gtk.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>
#include <unordered_set>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

// Leak-sanitizer runs: what the desktop libraries keep for the whole process is not ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libjavascriptcoregtk-4.1.so\nleak:libwebkit2gtk-4.1.so\n"
           "leak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libgio-2.0.so\nleak:libdbus-1.so\n"
           "leak:libgtk-3.so\nleak:libgdk-3.so\nleak:libpango-1.0.so\nleak:libpangoft2-1.0.so\n"
           "leak:libcairo.so\nleak:libharfbuzz.so\nleak:libgdk_pixbuf-2.0.so\n";
}

namespace hlv::test {

Xvfb::Xvfb(const std::string& screen) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    // Xvfb picks a free display itself and writes its number to descriptor 3 once it is ready.
    // With the test servers of other programs starting beside it on a loaded machine, finding one
    // can take it more than ten seconds. -noreset: by default the server resets when its last
    // client leaves and drops every connection still being set up then, so a program starting
    // while the previous one (or a test's own probe) closes its connection failed to open the
    // display.
    mPid = SpawnWithFds({"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
                        {}, fds[1]);
    ::close(fds[1]);
    std::string number;
    char c = 0;
    pollfd p{fds[0], POLLIN, 0};
    while (mPid > 0 && ::poll(&p, 1, 60000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(fds[0]);
    if (!number.empty()) mDisplay = ":" + number;
}

Xvfb::~Xvfb() {
    Stop(mPid, SIGTERM);
}

namespace {

// A window can vanish between listing it and asking for its name while the application starts
// or closes; Xlib's default handler would end the test process on that BadWindow (and leave its
// X server and application running). Such a window simply does not match.
int IgnoreXError(::Display*, XErrorEvent*) {
    return 0;
}

::Display* OpenDisplay(const std::string& display) {
    XSetErrorHandler(IgnoreXError);
    return XOpenDisplay(display.c_str());
}

// Calls `take` with each window titled `title` below w (w included) until it returns true.
bool VisitNamed(::Display* d, Window w, const std::string& title, const std::function<bool(Window)>& take) {
    char* name = nullptr;
    if (XFetchName(d, w, &name) != 0 && name != nullptr) {
        const bool match = title == name;
        XFree(name);
        if (match && take(w)) return true;
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    bool done = false;
    if (XQueryTree(d, w, &root, &parent, &children, &count) != 0) {
        for (unsigned i = 0; i < count && !done; ++i)
            done = VisitNamed(d, children[i], title, take);
        if (children != nullptr) XFree(children);
    }
    return done;
}

Window FindNamed(::Display* d, Window w, const std::string& title) {
    Window found = 0;
    VisitNamed(d, w, title, [&](Window named) {
        found = named;
        return true;
    });
    return found;
}

} // namespace

bool ResizeXWindowBy(const std::string& display, const std::string& title, int dw, int dh) {
    ::Display* d = OpenDisplay(display);
    if (d == nullptr) return false;
    const Window w = FindNamed(d, DefaultRootWindow(d), title);
    XWindowAttributes a{};
    if (w != 0 && XGetWindowAttributes(d, w, &a) != 0) {
        XResizeWindow(d, w, static_cast<unsigned>(a.width + dw), static_cast<unsigned>(a.height + dh));
    }
    XSync(d, False);
    XCloseDisplay(d);
    return w != 0;
}

bool XWindowExists(const std::string& display, const std::string& title) {
    ::Display* d = OpenDisplay(display);
    if (d == nullptr) return false;
    const bool found = FindNamed(d, DefaultRootWindow(d), title) != 0;
    XCloseDisplay(d);
    return found;
}

int XWindowCount(const std::string& display, const std::string& title) {
    ::Display* d = OpenDisplay(display);
    if (d == nullptr) return 0;
    int count = 0;
    VisitNamed(d, DefaultRootWindow(d), title, [&](Window) {
        ++count;
        return false;
    });
    XCloseDisplay(d);
    return count;
}

bool PressCtrlKey(const std::string& display, const char* keysym) {
    ::Display* d = OpenDisplay(display);
    if (d == nullptr) return false;
    const KeyCode ctrl = XKeysymToKeycode(d, XStringToKeysym("Control_L"));
    const KeyCode key = XKeysymToKeycode(d, XStringToKeysym(keysym));
    XTestFakeKeyEvent(d, ctrl, True, 0);
    XTestFakeKeyEvent(d, key, True, 0);
    XTestFakeKeyEvent(d, key, False, 0);
    XTestFakeKeyEvent(d, ctrl, False, 0);
    XSync(d, False);
    XCloseDisplay(d);
    return ctrl != 0 && key != 0;
}

bool RunMainLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const guint wake = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    while (!done() && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, TRUE);
    g_source_remove(wake);
    return done();
}

const Xvfb* GtkDisplay() {
    static const auto x = std::make_unique<Xvfb>();
    static const bool ok = [] {
        if (!x->Ok()) return false;
        ::setenv("DISPLAY", x->Display().c_str(), 1);
        ::unsetenv("WAYLAND_DISPLAY");
        ::setenv("GDK_BACKEND", "x11", 1);
        ::setenv("GSETTINGS_BACKEND", "memory", 1); // a file chooser's settings stay in the test
        return static_cast<bool>(gtk_init_check(nullptr, nullptr));
    }();
    return ok ? x.get() : nullptr;
}

bool TypeKeys(const std::string& display, const std::vector<std::string>& keysyms) {
    ::Display* d = OpenDisplay(display);
    if (d == nullptr) return false;
    bool all = true;
    for (const auto& name : keysyms) {
        const KeyCode key = XKeysymToKeycode(d, XStringToKeysym(name.c_str()));
        all = all && key != 0;
        if (key == 0) continue;
        XTestFakeKeyEvent(d, key, True, 0);
        XTestFakeKeyEvent(d, key, False, 0);
    }
    XSync(d, False);
    XCloseDisplay(d);
    return all;
}

std::pair<int, int> PngSize(const std::filesystem::path& path) {
    const std::string bytes = ReadText(path);
    if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
    const auto be32 = [&bytes](std::size_t at) {
        return static_cast<int>(
            static_cast<unsigned char>(bytes[at]) << 24 | static_cast<unsigned char>(bytes[at + 1]) << 16 |
            static_cast<unsigned char>(bytes[at + 2]) << 8 | static_cast<unsigned char>(bytes[at + 3]));
    };
    return {be32(16), be32(20)};
}

std::size_t PngColours(const std::filesystem::path& path) {
    GdkPixbuf* picture = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
    if (picture == nullptr) return 0;
    const int w = gdk_pixbuf_get_width(picture);
    const int h = gdk_pixbuf_get_height(picture);
    const int channels = gdk_pixbuf_get_n_channels(picture);
    const int stride = gdk_pixbuf_get_rowstride(picture);
    const guchar* pixels = gdk_pixbuf_read_pixels(picture);
    std::unordered_set<std::uint32_t> colours;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const guchar* p = pixels + static_cast<std::ptrdiff_t>(y) * stride + x * channels;
            colours.insert(static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2]);
        }
    }
    g_object_unref(picture);
    return colours.size();
}

} // namespace hlv::test
