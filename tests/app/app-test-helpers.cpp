// Integration-test helpers; see app-test-helpers.h.
#include "tests/app/app-test-helpers.h"

#include <gtk/gtk.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

extern char** environ;

// Leak-sanitizer runs: what the desktop libraries keep for the whole process is not ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libjavascriptcoregtk-4.1.so\nleak:libwebkit2gtk-4.1.so\n"
           "leak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libgio-2.0.so\nleak:libdbus-1.so\n"
           "leak:libgtk-3.so\nleak:libgdk-3.so\nleak:libpango-1.0.so\nleak:libpangoft2-1.0.so\n"
           "leak:libcairo.so\nleak:libharfbuzz.so\nleak:libgdk_pixbuf-2.0.so\n";
}

namespace hlv::test {

namespace {

std::vector<std::string> BuildEnv(const EnvOverrides& env) {
    std::vector<std::string> out;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string key = entry.substr(0, entry.find('='));
        if (env.count(key) == 0) out.push_back(entry);
    }
    for (const auto& [key, value] : env) {
        if (!value.empty()) out.push_back(key + "=" + value);
    }
    return out;
}

pid_t SpawnWith(const std::vector<std::string>& argv, const EnvOverrides& env, int outFd, int extraFd) {
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const auto envStrings = BuildEnv(env);
    std::vector<char*> envp;
    for (const auto& e : envStrings)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, outFd, 1);
        posix_spawn_file_actions_adddup2(&actions, outFd, 2);
    }
    if (extraFd >= 0) posix_spawn_file_actions_adddup2(&actions, extraFd, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP); // a test's Ctrl+C does not hit it twice
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return rc == 0 ? pid : -1;
}

int CodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

} // namespace

pid_t Spawn(const std::vector<std::string>& argv, const EnvOverrides& env,
            const std::filesystem::path& output) {
    int fd = -1;
    if (!output.empty()) fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const pid_t pid = SpawnWith(argv, env, fd, -1);
    if (fd >= 0) ::close(fd);
    return pid;
}

int WaitExit(pid_t pid, int timeoutMs) {
    if (pid <= 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) return CodeOf(status);
        if (r < 0) return -1;
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool Running(pid_t pid) {
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, WNOHANG) == 0;
}

int Stop(pid_t pid, int signal, int timeoutMs) {
    if (pid <= 0) return -1;
    ::kill(pid, signal);
    return WaitExit(pid, timeoutMs);
}

std::string RunCapture(const std::vector<std::string>& argv, const EnvOverrides& env, int timeoutMs,
                       int* exitCode) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return {};
    const pid_t pid = SpawnWith(argv, env, fds[1], -1);
    ::close(fds[1]);
    std::string out;
    char buf[4096];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    const int code = WaitExit(pid, 2000);
    if (exitCode != nullptr) *exitCode = code;
    return out;
}

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

Xvfb::Xvfb() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    // Xvfb picks a free display itself and writes its number to descriptor 3 once it is ready.
    mPid = SpawnWith({"Xvfb", "-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"}, {}, -1,
                     fds[1]);
    ::close(fds[1]);
    std::string number;
    char c = 0;
    pollfd p{fds[0], POLLIN, 0};
    while (mPid > 0 && ::poll(&p, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(fds[0]);
    if (!number.empty()) mDisplay = ":" + number;
}

Xvfb::~Xvfb() {
    Stop(mPid, SIGTERM);
}

JackServer::JackServer(std::string name) : mName(std::move(name)) {
    mPid = Spawn({"jackd", "--no-realtime", "-t", "5000", "-n", mName, "-d", "dummy", "-r", "48000", "-p", "256"}, Env(),
                 std::filesystem::temp_directory_path() / (mName + "-jackd.log"));
    mOk = WaitFor(
        [this] {
            int code = -1;
            RunCapture({"jack_lsp"}, Env(), 3000, &code);
            return code == 0;
        },
        10000);
}

JackServer::~JackServer() {
    Stop(mPid, SIGTERM);
    std::error_code ec;
    std::filesystem::remove(std::filesystem::temp_directory_path() / (mName + "-jackd.log"), ec);
}

std::string JackServer::Log() const {
    return ReadText(std::filesystem::temp_directory_path() / (mName + "-jackd.log"));
}

EnvOverrides JackServer::Env() const {
    return {{"JACK_DEFAULT_SERVER", mName}, {"JACK_NO_START_SERVER", "1"}};
}

std::string JackServer::Ports(const std::vector<std::string>& flags) const {
    std::vector<std::string> argv{"jack_lsp"};
    argv.insert(argv.end(), flags.begin(), flags.end());
    return RunCapture(argv, Env(), 5000);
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

Window FindNamed(::Display* d, Window w, const std::string& title) {
    char* name = nullptr;
    if (XFetchName(d, w, &name) != 0 && name != nullptr) {
        const bool match = title == name;
        XFree(name);
        if (match) return w;
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &count) != 0) {
        for (unsigned i = 0; i < count && found == 0; ++i)
            found = FindNamed(d, children[i], title);
        if (children != nullptr) XFree(children);
    }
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

} // namespace hlv::test
